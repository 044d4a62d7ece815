// Reading one home-party log and scoring its messages.
//
// A log is read as DOS text (CR dropped, Ctrl-Z ends it, pieces of at most
// 511 bytes, each piece one line with its newline kept). A header line is
// recognised by fixed columns, counted in bytes from 0: a digit in column 0,
// "[" in 5, "/" in 8, a blank in 22 and an ASCII letter in 23; every other
// line is a body line. A message is its header line and the body lines after
// it, and it is scored when the next header line or the end of the log closes
// it. Lines before a log's first header count as the first message's body; a
// message with no body line reuses the line count, byte count and average of
// the message closed before it in the same log (0 for the log's first).
//
// The hit test of a closed message looks for the header text parsed last in
// the poster's handle: for a message closed by the next header that is the
// next header's text, for the log's last message its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text/text_reader.h"
#include "homeparty/pelzo.h"

// Scans the log log_name[i]: its messages are credited to hp_tab, whose
// first n records are in use, and the new n is returned; a new poster is
// added as record n, the table growing as needed. Sets log_mes, updates
// min_sno and max_sno, and with -x prints one line per message. Ends the run
// when the log cannot be opened (a directory cannot) or read to its end. The
// two logs after it in log_name are read ahead meanwhile.
int get_ftag(pelzo_run& r, std::size_t i, int id_count, int n);

// True when `line` is a header line.
bool is_head_line(std::string_view line);

// 1 for a header line, else 0: the closer look of the reader at the lines
// that begin like one: a digit, "[" in column 5, "/" in column 8 and a blank
// in column 22.
int head_class(std::string_view line);

// What a header line gives by itself, without the poster table or the ID
// list: the reading threads read it ahead, so that the scan only looks its
// poster up. The ID is held as its bytes (1 to 8), with its id_index::hash;
// text_bytes_in is the ends_set of head_text (poster_index.h), which tells
// the hit test of most handles that they do not contain it.
struct head_fields {
  uint64_t id_hash = 0;
  uint64_t text_bytes_in = 0;
  int32_t last_time = 0;
  uint16_t sno = 0;
  uint16_t text_at = 0, text_bytes = 0;  // head_text in the line
  uint8_t id_bytes = 0;
  uint8_t number_points = 0;  // what the number earns (see mes_point)
  char id[8] = {};

  std::string_view id_text() const { return {id, id_bytes}; }
};

// The head_fields of a header line, noted on the reading threads for
// parse_head to take up.
bool take_head_notes(std::string_view line, int cls, piece_notes& notes);

inline constexpr read_rule home_lines = {
    [] {
      using c = line_rule;
      line_rule r;
      r.tests[0] = {{c::at(0, '0', '9'), c::at(5, '['), c::at(8, '/'), c::at(22, ' ')}, 4};
      r.count = 1;
      return r;
    }(),
    head_class, take_head_notes, false};

// A block of a log read through on its reading thread: after the block's
// first header line, which the scan reads itself, each header line and the
// body lines before it, counted as the scan counts them. Nothing in it
// depends on what came before the block: the scan takes it up in place of
// the block's events from there on, adding the body it has counted so far
// to the first header's. What scoring a message needs that the block alone
// decides is worked out here, so that the scan only looks its poster up and
// credits it: the points of every message the block's headers after the
// first close, the lowest and highest number.
struct home_digest final : block_digest {
  // A header line as the scan takes it up at every message, in 32 bytes;
  // the rest is in `more`, which the scan seldom reads.
  struct head {
    uint64_t id_hash = 0;
    uint64_t text_bytes_in = 0;  // the ends_set of its head text
    char id[8] = {};
    int32_t last_time = 0;
    uint16_t sno = 0;
    uint8_t id_bytes = 0;
    // The points of the message the header closes, the one the header
    // before it opened; for heads[0], which closes the scan's, nothing.
    // With `carried` added, the number's points alone: that message has no
    // body line, nor has any before it back to heads[0], so its shape is
    // the scan's, as it stands after heads[0].
    uint8_t point = 0;

    std::string_view id_text() const { return {id, id_bytes}; }
  };
  static constexpr uint8_t carried = 0x80;
  struct head_more {
    uint32_t text_at = 0;  // its head text, in the block or in `texts`
    uint8_t text_bytes = 0;
    bool in_texts = false;
    int16_t ave = 0;  // the body average of the message it closes, unless carried
  };
  std::vector<head> heads;
  std::vector<head_more> more;  // one for each of heads
  std::string texts;  // the head texts of lines put together byte by byte
  uint64_t first_lines = 0, first_bytes = 0;  // the body before heads[0]
  uint64_t tail_lines = 0, tail_bytes = 0;    // the body after the last header
  // The last body with lines of the messages heads[1] on close, if any:
  // its average and what its shape earns, for the messages after it.
  bool has_body = false;
  int16_t body_ave = 0;
  uint8_t body_shape = 0;
  // The lowest number that is not 0 (0xFFFF for none) and the highest.
  uint16_t min_sno = 0xFFFF, max_sno = 0;
  const char* block_text = nullptr;  // the block's bytes
  uint8_t open_points = 0;  // while it is filled: the last header's number points

  std::string_view text_of(std::size_t i) const {
    const head_more& m = more[i];
    return {(m.in_texts ? texts.data() : block_text) + m.text_at, m.text_bytes};
  }

  bool take(const text_block& b, const block_event& e, std::size_t index,
            std::string_view piece) override;
  void end(const text_block& b) override;
  std::size_t bytes_held() const override;
};

// The digester of home-party blocks; one serves every run.
const block_digester& home_digester();

// Fills _ddd (sno, id, handle, last_time) and head_text from a line that
// is_head_line accepts.
// The ID is the 8 bytes of columns 23-30, fewer when the line ends sooner,
// and not trimmed; head_text is the text from column 37 to the line end, cut
// at 39 bytes without splitting a two-byte character. No field keeps the
// newline. `noted` is what take_head_notes found in the line, when the
// reader has them.
void parse_head(const pelzo_run& r, std::string_view line, int id_count, po_rec& _ddd,
                std::string& head_text, const head_fields* noted = nullptr);

// The average line length of a body, B / L truncated toward zero and taken as
// a signed 16-bit value; 0 for no lines.
int16_t body_average(int64_t bytes, int64_t lines);

// The points of a message (0 to 25): by its number, by its line count and by
// the average length of its lines in bytes.
int mes_point(uint16_t sno, int64_t lines, int64_t bytes);

// The bonus (0 to 5) of a poster's message posted `next - previous` seconds
// after the poster's previous one; the difference is signed 32-bit.
int repost_bonus(int32_t previous, int32_t next);
