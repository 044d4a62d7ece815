// A block of a text, and how its lines are sorted: bytes in; runs of plain
// lines, pieces, their classes and the rule's notes out.
//
// A block is read from its source a part at a time, each part marked while
// it is in the cache (its line ends, the bytes DOS text mode reads otherwise
// than they stand, lead bytes, the bytes the rule names; see byte_scan.h),
// and the lines from the first line start in the block to its last LF are
// sorted there: runs of plain lines are summed from the marks without being
// walked, and every other line is cut into pieces as text mode cuts them
// (CR dropped, at most 511 bytes, the text ending at its first NUL) and
// looked at by the rule. The bytes before the first line start (the end of a
// line begun in the block before) and after the last LF (the start of one
// that goes on in the next block) are left to the reader, which puts them
// through text mode one by one with put_through. Nothing here knows of
// threads: a block is sorted on whatever thread calls prepare(), with
// bitmaps of that thread's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/byte_scan.h"
#include "common/text/read_rule.h"
#include "common/text/text_source.h"

namespace text_mode {

inline constexpr std::size_t piece_max = 511;

// Text mode one byte at a time: bytes go into `piece` until one completes
// it (its LF, or its 511th byte); CR bytes are dropped. True when a piece
// is complete; false when the bytes ran out first, the piece so far kept.
// The caller never passes a Ctrl-Z, which ends the text before it.
bool put_through(const char*& p, const char* end, std::string& piece);

// The text of a piece, which ends at its first NUL byte.
inline std::string_view text_of(std::string_view piece) { return piece.substr(0, piece.find('\0')); }

}  // namespace text_mode

// What a block's lines come to: runs of lines counted whole, and pieces
// handed out one by one.
struct block_event {
  enum kind : uint32_t {
    run,        // `lines` lines from `at`, each a piece as it stands or with CR LF
    in_block,   // the piece is the block's bytes at `at`
    assembled,  // the piece is put together in the block's `assembled` text
    cr_lf,      // the block's bytes at `at`, their last a CR that stands for LF
  };
  uint32_t at;
  uint32_t bytes;  // of the run's pieces, or of the piece's text
  uint32_t chars;
  // The kind in bits 0-1; bit 2 for a piece to be handed out on its own,
  // whatever its class; from bit 3, a run's lines, or a piece's class as the
  // rule gave it, plus one (0: not looked at).
  uint32_t what;
  uint32_t notes;  // where a piece's notes begin in the block's `notes`, plus one (0: none)

  static constexpr uint32_t alone = 4;
  static constexpr unsigned shift = 3;

  static block_event piece(std::size_t at, std::size_t bytes, std::size_t chars, kind k, int cls,
                     bool on_its_own, std::size_t notes) {
    return {static_cast<uint32_t>(at), static_cast<uint32_t>(bytes), static_cast<uint32_t>(chars),
            k | (on_its_own ? alone : 0) | static_cast<uint32_t>(cls + 1) << shift,
            static_cast<uint32_t>(notes)};
  }
  kind type() const { return static_cast<kind>(what & 3); }
  int piece_class() const { return static_cast<int>(what >> shift) - 1; }
  bool ordinary() const { return (what & alone) == 0 && (what >> shift) == 1; }
  uint32_t lines() const { return what >> shift; }
};

// A block of a text: its bytes, their marks and what its lines come to.
//
// The lines from the first line start in the block to its last LF are
// sorted here, on whatever thread reads the block. The bytes before the
// first line start (the end of a line begun in the block before) and after
// the last LF (the start of a line that goes on in the next block) are left
// to the reader, which puts them through text mode one by one.// A block of a text: its bytes, their marks and what its lines come to.
class text_block {
 public:
  explicit text_block(std::size_t capacity);

  // The bytes a block of `block_bytes` is read in at a time.
  static std::size_t read_part(std::size_t block_bytes);

  char* data() { return mem.get() + front; }
  const char* data() const { return mem.get() + front; }

  // Reads block `index` (blocks of `block_bytes`) from `source` and sorts
  // its lines under `rule`. The block has room for the bytes the source puts
  // out for it, read a part at a time (its capacity for a part of
  // read_part(block_bytes), as many times as the parts of a block).
  void prepare(text_source& source, int64_t index, std::size_t block_bytes, const read_rule& rule);

  // Sorts the block's lines again, marked again, under `rule` (which makes
  // no digest): every event, for a reader that does not take up the digest
  // the block was sorted for.
  void sort_again(const read_rule& rule);

  const std::size_t capacity;

  // The text of piece `e`: the block's bytes, those put together, or a
  // line's bytes with its CR LF made an LF in `scratch` (of piece_max
  // bytes).
  std::string_view piece_text(const block_event& e, char* scratch) const {
    const char* const bytes = mem.get() + front + e.at;
    switch (e.type()) {
      case block_event::assembled:
        return std::string_view(assembled).substr(e.at, e.bytes);
      case block_event::cr_lf:
        std::memcpy(scratch, bytes, e.bytes - 1);
        scratch[e.bytes - 1] = '\n';
        return std::string_view(scratch, e.bytes);
      default:
        return std::string_view(bytes, e.bytes);
    }
  }

  // The first line of run `e` as the piece text mode makes of it, its CR
  // LF made an LF in `scratch` (of piece_max bytes) when it ends in one;
  // `e` is left with the lines after it. `chars`: the piece's characters,
  // when they are counted.
  std::string_view split_run(block_event& e, char* scratch, bool count_chars,
                             std::size_t& chars) const;

  std::size_t end = 0;        // the bytes read
  std::size_t stop = 0;       // where the text ends in them: the first Ctrl-Z, else end
  std::size_t head_end = 0;   // the bytes before it run on from the block before
  std::size_t tail_from = 0;  // the bytes from it run on into the next block
  bool ends_text = false;     // no block follows: the text ended, or reading failed
  int error = 0;
  std::vector<block_event> events;
  std::string assembled;  // pieces put together byte by byte
  // The rule's notes on the pieces, one after another (piece_notes::append),
  // and those of a piece (its event's `notes`).
  std::vector<uint64_t> notes;
  piece_notes notes_of(const block_event& e) const { return piece_notes::at(notes.data() + e.notes - 1); }
  // The rule's digest of the block, when it has a digester; else none, or
  // one that stands for nothing.
  std::unique_ptr<block_digest> digest;

 private:
  // A block keeps a word in front of its bytes, read by the marks as the
  // byte before the first, and room behind them for the rest of the last
  // word and what marking reads beyond it.
  static constexpr std::size_t front = 64;
  static constexpr std::size_t behind = 3 * 64;
  static constexpr std::size_t piece_max = text_mode::piece_max;

  std::unique_ptr<char[]> mem;
  // The block's marks while it is sorted: the bitmaps the rule it is read
  // under needs (no first bytes where no characters are counted).
  block_marks marks;

  // The thread's bitmaps for the block's marks under `rule`; after
  // marking `words` words, the spare words after them cleared.
  void take_marks(const read_rule& rule);
  void end_marks(std::size_t words);
  void sort_lines(std::size_t from, std::size_t to, const read_rule& rule);
  // An event made, and a piece's text: to the digest being made, and kept
  // when it asks.
  void add_event(const block_event& e, std::string_view piece = {}) {
    if (!digesting_ || digesting_->take(*this, e, events.size(), piece)) events.push_back(e);
  }
  block_digest* digesting_ = nullptr;
  void take_line(std::size_t at, std::size_t lf, const read_rule& rule);
  void add_to_run(std::size_t at, std::size_t lines, std::size_t bytes, std::size_t chars);
  // Adds a piece, found in the block at `at` or put together elsewhere
  // (none), of class `cls`, or as the rule classifies it.
  static constexpr std::size_t none = ~std::size_t{0};
  static constexpr int not_looked = -1;
  // A piece of a line that ends in CR LF, the CR in the block standing for
  // the LF of `text`, is `cr_lf`.
  void add_piece(std::string_view text, std::size_t chars, const read_rule& rule,
                 std::size_t at = none, int cls = not_looked, bool cr_lf = false);

  block_event pending_{};  // the run being summed
  bool alone_next_ = false;  // the next piece is to be handed out on its own
  char scratch_[piece_max];
};
