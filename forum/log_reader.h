// Reading a forum log: line kinds, the two header forms, body counting.
//
// The driver hands every line (a piece of at most 511 bytes, its newline kept)
// to line_type, body_count and get_header, in that order, so a header line
// first finishes the message before it and is then parsed as the next one.
// Columns count bytes from 0; a column test on a line too short for it does
// not match. The line end is never part of a parsed field. When a line
// finishes a complete message with a body, body_count hands it to the scorer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/text/text_reader.h"
#include "forum/korvanel.h"
#include "forum/poster_runs.h"

struct message_sim;

// Line kinds.
enum : int {
  kind_ordinary = 0,
  kind_short_header = 3,  // forum header, three-digit numbers
  kind_mix_header = 4,
  kind_long_header = 5,  // forum header, five-digit numbers
  kind_date = 6,
  kind_separator = 7,
  kind_end = 8,
};

// What a line is to the reader whatever its state: line_type without the
// state. Any line of class 0 changes nothing but the body counts, so a run
// of them is taken whole.
enum : int {
  class_ordinary = 0,
  class_slash = 1,  // an ordinary line that clears mix_flag
  class_short_header = 2,
  class_long_header = 3,
  class_mix_header = 4,
  class_date = 5,
  class_separator = 6,
  class_end_mark = 7,  // ends a message that is complete
};
int line_class(std::string_view line);

// line_type for a line whose class is known.
template <class Run>
int line_type_of(Run& r, int line_class);

// A field of a line as where it lies in it: the line is at hand when the
// field is taken up.
struct span {
  uint16_t at = 0, bytes = 0;
  static span of(std::string_view text, std::string_view field) {
    if (field.empty()) return {};  // an empty field may lie nowhere in the line
    return {static_cast<uint16_t>(field.data() - text.data()), static_cast<uint16_t>(field.size())};
  }
  std::string_view in(std::string_view text) const { return text.substr(at, bytes); }
};

// A forum header as get_forum takes it.
struct forum_header {
  uint16_t sno = 0, no2 = 0;
  int16_t keta = 0;
  bool stars = false;  // the ID is "********": no header at all
  span id, handle, title;
};

// A date line's forum number and time.
struct date_fields {
  int16_t forum = 0;
  int32_t time = 0;
};

// A mix header as get_mix takes it: the words found between its blanks.
struct mix_header {
  uint16_t number = 0;
  span id;  // at most mix_id_max bytes
  span time;
  char ydd[8] = {};
  uint8_t ydd_bytes = 0;
  int32_t seconds = 0;  // p_time
};

// What a header line, a date line or a mix header gives, read from the line
// alone, for the reader to take up later: the reading threads read these
// lines ahead (see forum_lines). The notes are a forum_header, a
// date_fields or a mix_header, as the line's class says; get_header hands
// each to the reader of its line.
bool take_line_notes(std::string_view line, int line_class, piece_notes& notes);

// One log line through the reader: line_type, body_count, get_header, then
// xm follows the digit length unless /Mirt fixed it. `chars` is the line's
// character count, `cls` its class (-1: not known) and `notes` what
// take_line_notes found in it (null: nothing) when the caller has them.
template <class Run>
void take_line(Run& r, std::string_view line, std::size_t chars, int cls = -1,
               const piece_notes* notes = nullptr);
void take_line(korvanel_run& r, std::string_view line);

// How a forum log is read: a line may be more than an ordinary body line
// only when it begins with three digits and "/" in column 3 or 5, looks like
// a date line, a separator or an end line by its first columns, or holds
// "番," (a mix header does); of those, line_class tells. Characters are
// counted for the body.
inline constexpr line_rule forum_line_tests = [] {
  using c = line_rule;
  line_rule r;
  r.tests[0] = {{c::at(0, '0', '9'), c::at(1, '0', '9'), c::at(2, '0', '9'), c::at(3, '/')}, 4};
  r.tests[1] = {{c::at(0, '0', '9'), c::at(1, '0', '9'), c::at(2, '0', '9'), c::at(5, '/')}, 4};
  r.tests[2] = {{c::at(0, '('), c::at(3, ')'), c::at(9, '/'), c::at(12, '/')}, 4};
  r.tests[3] = {{c::at(0, '-'), c::at(9, '-')}, 2};
  r.tests[4] = {{c::at(0, '='), c::at(9, '=')}, 2};
  r.count = 5;
  // "番," in CP932, as bytes: this header is also read by code compiled with
  // other literals.
  r.anywhere[0] = '\x94';
  r.anywhere[1] = '\xD4';
  r.anywhere[2] = ',';
  r.anywhere_bytes = 3;
  return r;
}();
// line_class for the reader, which also hands out the line after a
// separator on its own: a mix message's title, which the reader looks at.
int forum_line_class(std::string_view line);
inline constexpr read_rule forum_lines = {forum_line_tests, forum_line_class, take_line_notes, true};

// Whether the next line must come one by one although it may be plain: the
// first body line of a mix message holds its title.
template <class Run>
bool wants_next_line_whole(const Run& r) {
  return r.hd.tr == 3 && r.hd.mix_flag == 1 && r.hd.line_count == 0;
}

// A run of plain lines through the reader: counted as body lines when a
// header is complete.
template <class Run>
void take_plain_lines(Run& r, std::size_t lines, std::size_t chars);

// The end of a log: a message that is still complete is finished and scored
// whatever its body (the scorer skips an empty one).
void end_of_log(korvanel_run& r);

int line_type(korvanel_run& r, std::string_view line);
void body_count(korvanel_run& r, std::string_view line, int kind);
template <class Run>
void body_count(Run& r, std::string_view line, int kind, std::size_t chars);
template <class Run>
void get_header(Run& r, std::string_view line, int kind, const piece_notes* notes = nullptr);

// Each reads its line, or takes what take_line_notes noted of it when given.
template <class Run>
void get_forum(Run& r, std::string_view line, const forum_header* noted = nullptr);
template <class Run>
void get_mix(Run& r, std::string_view line, const mix_header* noted = nullptr);
template <class Run>
void get_date(Run& r, std::string_view line, const date_fields* noted = nullptr);

// YY/MM/DD from a month abbreviation ("Jan".."Dec", else month digits 00),
// a day and a four-digit year text, put together in `ydd`.
std::string_view make_ydd(std::string_view month, int32_t day, std::string_view year, char (&ydd)[8]);

// Hands the finished message to the scorer the options choose.
void score_message(korvanel_run& r);

// --- Blocks read whole on the reading threads -----------------------------
//
// Most of a message's work depends on nothing before it: its header's
// fields, its date, its price. A block of a large log is therefore read
// through on the reading thread too, by the same line reader as the run's,
// from a state of its own (no header), and what each message it finishes
// comes to is kept: its number, ID, handle, time and price. Once the block's
// reader has finished its first message, its state depends on nothing
// before the block any more, as a rule: from there on it is the run's
// state, if the run's reader comes to the same state at the same event. The
// run's reader reads the block's first lines itself, up to that event, and
// when its state is then the same, in every field, it takes up the messages
// kept in place of the rest of the block's events, and the block's reader's
// state at their end; when it is not (a header whose date line comes in the
// next block, say), it reads the block's events one by one, as ever. Either
// way every message is credited in order, from the same state, by the same
// reader, so the run comes to the same bytes.
//
// Blocks are read so only where no option traces the reading or prints as
// it reads (-x1, -x2, -fx, /hask) and runs of plain lines are taken whole.

// The line reader's state.
struct reader_state {
  message_header hd;
  int xm = 0;
  bool operator==(const reader_state&) const = default;
};

struct forum_digest;

// The line reader over a block, for its digest: the run's options and
// reader state, and the messages it finishes.
struct message_sim {
  const options& opt;
  const run_flags& flags;
  console& con;  // never written to: no option that traces the reading is set
  message_header hd;
  int xm = 0;
  bool lines = false;  // the options print a line for each message
  bool utf8_lines = false;  // and the console writes them in UTF-8
  uint64_t finished = 0;  // messages finished, whether kept or not
  forum_digest* keep = nullptr;  // where they are kept, from the digest's start on
  // A header's title is looked at only where the state is kept: until then
  // hd.p_title is that of the header piece title_piece of the block, when
  // title_later says so (title_noted: the piece just taken is that header).
  bool title_later = false;
  bool title_noted = false;
  block_event title_piece{};
};
void score_message(message_sim& r);

// A message's line kept for later, after its count of messages, in a text
// that holds it at `at`.
struct kept_line {
  uint32_t at = 0;
  uint16_t bytes = 0;
  int16_t keta = 0;
  bool made = false;  // in the console's character set (console::out_made_room)
};

// What a block comes to, from its event at_event on, read as the block's
// events are made.
struct forum_digest final : block_digest {
  reader_state at;     // the state of the block's reader at at_event
  reader_state after;  // and after the block's last event
  // The messages finished, priced as p2po prices them, for the tally (see
  // poster_runs.h): their runs by poster, their count, the sum of their
  // points modulo 2^32, and the first of the highest points.
  poster_runs posters;
  std::size_t count = 0;
  uint32_t point_sum = 0;
  struct best_message {
    short_text<15> id;
    short_text<23> handle;
    uint16_t sno = 0;
    int32_t time = 0;
    int32_t point = 0;
  } best;
  // Where the options print lines, each message's line after its count of
  // messages (put_line_tail), in `texts`: where the line begins with its
  // count, in the console's character set (converted for one that writes
  // UTF-8).
  using line = kept_line;
  std::vector<line> lines;
  // The lines' texts are its first texts_end bytes. It only grows, so that
  // its bytes are set to zero once, not for every line.
  std::string texts;
  std::size_t texts_end = 0;
  char* texts_room(std::size_t bytes) {
    if (texts.size() < texts_end + bytes) texts.resize(texts_end + bytes + 1024);
    return texts.data() + texts_end;
  }

  // A message finished, into the above.
  void keep(const tally_message& m);

  // The block's reader while the block is sorted.
  std::optional<message_sim> sim;
  char scratch[text_mode::piece_max];

  bool take(const text_block& b, const block_event& e, std::size_t index,
            std::string_view piece) override;
  void end(const text_block& b) override;
  // Puts the title the block's reader put off in its state.
  void take_title(const text_block& b);
  std::size_t bytes_held() const override;
};

// The digester of the forum's blocks, for a run whose options (and /Mirt's
// level) are set: null where the options trace or print as the log is read.
std::unique_ptr<block_digester> forum_digester_for(const korvanel_run& r);

// Takes up a block's digest when the run's reader state is its state at its
// event: credits its messages, and puts the run's reader in its state
// after them. False, with nothing changed, when the states differ.
bool take_digest(korvanel_run& r, const forum_digest& d);
