#include "common/text/text_block.h"

#include <cstring>

#include "common/charset/sjis.h"

namespace {


// The bytes a block is read in at a time: as many as stay in the cache with
// their marks while they are marked.
constexpr std::size_t default_read_part = 64 * 1024;

constexpr std::size_t words_of(std::size_t bytes) { return (bytes + 63) / 64; }

// The first LF at or after `from`, or `end` when none comes before it.
std::size_t next_lf(const uint64_t* line_ends, std::size_t from, std::size_t end) {
  std::size_t w = from / 64;
  uint64_t bits = line_ends[w] & (~uint64_t{0} << (from % 64));
  while (!bits) {
    if (64 * ++w >= end) return end;
    bits = line_ends[w];
  }
  const std::size_t at = 64 * w + static_cast<std::size_t>(__builtin_ctzll(bits));
  return at < end ? at : end;
}

// The last LF before `end`, or npos.
std::size_t last_lf(const uint64_t* line_ends, std::size_t end) {
  if (end == 0) return std::string::npos;
  std::size_t w = (end - 1) / 64;
  const unsigned used = static_cast<unsigned>((end - 1) % 64) + 1;
  uint64_t bits = line_ends[w] & (used == 64 ? ~uint64_t{0} : (uint64_t{1} << used) - 1);
  while (!bits) {
    if (w == 0) return std::string::npos;
    bits = line_ends[--w];
  }
  return 64 * w + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
}

// Whether any of the `len` bits (at least one) from bit `from` of a bitmap is
// set: a line's marks, most often in one word or two, looked at in place.
[[gnu::always_inline]] inline bool any_in_range(const uint64_t* words, std::size_t from, std::size_t len) {
  std::size_t w = from / 64;
  const std::size_t last = (from + len - 1) / 64;
  const uint64_t head = ~uint64_t{0} << (from % 64);
  const uint64_t tail = ~uint64_t{0} >> (63 - (from + len - 1) % 64);
  if (w == last) return (words[w] & head & tail) != 0;
  if (words[w] & head) return true;
  while (++w < last)
    if (words[w]) return true;
  return (words[last] & tail) != 0;
}

using text_mode::put_through;
using text_mode::text_of;

}  // namespace

bool text_mode::put_through(const char*& p, const char* end, std::string& piece) {
  while (p < end) {
    const char c = *p++;
    if (c == '\r') continue;
    piece += c;
    if (c == '\n' || piece.size() == piece_max) return true;
  }
  return false;
}

text_block::text_block(std::size_t capacity)
    : capacity(capacity), mem(new char[front + capacity + behind]) {
  std::memset(mem.get(), '\n', front);
}

std::size_t text_block::read_part(std::size_t block_bytes) {
  return block_bytes % default_read_part == 0 ? default_read_part : block_bytes;
}

// The bitmaps of the block a thread is marking: the thread's own, used for
// one block after another, so that they stay in its cache.
class mark_space {
 public:
  block_marks for_words(std::size_t words) {
    const std::size_t n = words + 2;  // a word to spare after the last, for scans that read two
    if (n > per_map_) {
      mem_.reset(new uint64_t[4 * n]);
      per_map_ = n;
    }
    uint64_t* m = mem_.get();
    return {m, m + per_map_, m + 2 * per_map_, m + 3 * per_map_};
  }

 private:
  std::unique_ptr<uint64_t[]> mem_;
  std::size_t per_map_ = 0;
};

thread_local mark_space thread_marks;

void text_block::prepare(text_source& source, int64_t index, std::size_t block_bytes,
                                const read_rule& rule) {
  char* const bytes = data();
  take_marks(rule);
  // The block is read a part at a time, and each part marked while it is
  // still in the cache; a word is marked once the bytes its marks look at
  // ahead of it are read.
  const std::size_t part = read_part(block_bytes);
  const int64_t parts = static_cast<int64_t>(block_bytes / part);
  std::size_t got = 0, marked = 0;
  uint64_t second_next = 0;
  bool ctrl_z = false, last = false;
  error = 0;
  for (int64_t k = 0; k < parts && !last; ++k) {
    const text_source::block b = source.read_block(index * parts + k, part, bytes + got);
    got += b.bytes;
    last = b.last;
    error = b.error;
    constexpr std::size_t ahead = 64 + line_rule::column_max;
    const std::size_t ready = last || got <= ahead ? marked : (got - ahead) / 64;
    if (ready > marked) {
      bool z = false;
      second_next = mark_words(bytes, marked, ready, rule.aside, marks, second_next, z);
      ctrl_z |= z;
      marked = ready;
    }
  }
  end = got;
  std::memset(bytes + end, 0, behind);
  const std::size_t words = words_of(end);
  if (words > marked) {
    bool z = false;
    mark_words(bytes, marked, words, rule.aside, marks, second_next, z);
    ctrl_z |= z;
  }
  end_marks(words);
  stop = end;
  if (ctrl_z) stop = static_cast<std::size_t>(static_cast<const char*>(std::memchr(bytes, 0x1A, end)) - bytes);
  ends_text = last || stop < end;

  const std::size_t first_lf = next_lf(marks.line_ends, 0, stop);
  if (first_lf == stop) {  // no line ends here
    head_end = tail_from = index == 0 ? 0 : stop;
  } else {
    head_end = index == 0 ? 0 : first_lf + 1;
    tail_from = last_lf(marks.line_ends, stop) + 1;
  }
  events.clear();
  assembled.clear();
  notes.clear();
  digesting_ = nullptr;
  if (rule.digester) {
    rule.digester->start(*this, digest);
    digesting_ = digest.get();
  } else if (digest) {
    digest->at_event = block_digest::none;
  }
  if (head_end < tail_from) sort_lines(head_end, tail_from, rule);
  if (digesting_) digesting_->end(*this);
  digesting_ = nullptr;
}

void text_block::take_marks(const read_rule& rule) {
  marks = thread_marks.for_words(words_of(capacity));
  if (!rule.count_chars) marks.firsts = nullptr;  // no characters counted, no first bytes marked
}

void text_block::end_marks(std::size_t words) {
  // A word to spare after the last, for the bit scans that read two words.
  for (uint64_t* a : {marks.line_ends, marks.text_mode, marks.aside, marks.firsts})
    if (a) a[words] = a[words + 1] = 0;
}

void text_block::sort_again(const read_rule& rule) {
  const std::size_t words = words_of(end);
  take_marks(rule);
  bool z = false;
  mark_words(data(), 0, words, rule.aside, marks, 0, z);
  end_marks(words);
  events.clear();
  assembled.clear();
  notes.clear();
  if (digest) digest->at_event = block_digest::none;
  if (head_end < tail_from) sort_lines(head_end, tail_from, rule);
}

std::string_view text_block::split_run(block_event& e, char* scratch, bool count_chars,
                                       std::size_t& chars) const {
  const char* const bytes = mem.get() + front;
  const std::size_t at = e.at;
  const std::size_t lf = static_cast<std::size_t>(
      static_cast<const char*>(std::memchr(bytes + at, '\n', end - at)) - bytes);
  const bool cr_lf = lf > at && bytes[lf - 1] == '\r';
  const std::size_t n = lf - at - (cr_lf ? 1 : 0);  // the bytes before the line end
  std::string_view piece(bytes + at, n + 1);
  if (cr_lf) {
    std::memcpy(scratch, bytes + at, n);
    scratch[n] = '\n';
    piece = std::string_view(scratch, n + 1);
  }
  chars = count_chars ? sjis_char_count(piece.substr(0, n)) + 1 : 0;
  e.at = static_cast<uint32_t>(lf + 1);
  e.bytes -= static_cast<uint32_t>(n + 1);
  e.chars -= static_cast<uint32_t>(chars);
  e.what -= 1u << block_event::shift;
  return piece;
}

// Runs of plain lines are found from the marks, a word at a time; each line
// that stops a run is looked at on its own.
void text_block::sort_lines(std::size_t from, std::size_t to, const read_rule& rule) {
  pending_ = {};
  alone_next_ = false;
  std::size_t at = from;
  while (at < to) {
    if (alone_next_) {
      const std::size_t lf = next_lf(marks.line_ends, at, to);
      take_line(at, lf, rule);
      at = lf + 1;
      continue;
    }
    // A line whose first byte is set aside (a test of the rule passed
    // there: a header after a header, say) stops a run before it begins.
    const bool first_aside = (marks.aside[at / 64] >> (at % 64)) & 1;
    const plain_run run = first_aside ? plain_run{at} : scan_plain_run(marks, at, to, piece_max - 1);
    if (run.lines) {
      const std::size_t run_bytes = run.to - at - run.crlfs;
      add_to_run(at, run.lines, run_bytes, rule.count_chars ? run_bytes - run.firsts : 0);
      at = run.to;
    }
    if (at >= to) break;
    const std::size_t lf = next_lf(marks.line_ends, at, to);
    take_line(at, lf, rule);
    at = lf + 1;
  }
  if (pending_.lines()) add_event(pending_);
}

void text_block::add_to_run(std::size_t at, std::size_t lines, std::size_t bytes,
                                   std::size_t chars) {
  if (!pending_.lines()) pending_ = {static_cast<uint32_t>(at), 0, 0, block_event::run, 0};
  pending_.bytes += static_cast<uint32_t>(bytes);
  pending_.chars += static_cast<uint32_t>(chars);
  pending_.what += static_cast<uint32_t>(lines) << block_event::shift;
}

void text_block::add_piece(std::string_view text, std::size_t chars, const read_rule& rule,
                                  std::size_t at, int cls, bool cr_lf) {
  if (cls == not_looked && rule.classify) cls = rule.classify(text);
  // This piece is on its own when the one before asked for it; it may ask
  // for the one after.
  const bool on_its_own = alone_next_;
  alone_next_ = cls != not_looked && (cls & read_rule::alone_next) != 0;
  if (cls != not_looked) cls &= ~read_rule::alone_next;
  if (pending_.lines()) {
    add_event(pending_);
    pending_ = {};
  }
  block_event::kind kind = cr_lf ? block_event::cr_lf : block_event::in_block;
  if (at == none) {
    kind = block_event::assembled;
    at = assembled.size();
    assembled += text;
  }
  std::size_t noted = 0;
  if (cls > 0 && rule.note) {
    piece_notes n;
    if (rule.note(text, cls, n)) {
      noted = notes.size() + 1;
      n.append(notes);
    }
  }
  add_event(block_event::piece(at, text.size(), chars, kind, cls, on_its_own, noted), text);
}

// The line from `at` to its LF. One of at most 510 bytes before its line
// end, read as it stands, is a piece of its own, counted in the run when it
// has no byte the rule names or the rule finds it ordinary; a longer one is
// cut in pieces of 511 bytes; one that text mode reads otherwise than it
// stands is put together byte by byte, in `assembled`; a piece that ends in
// CR LF is the block's bytes, its CR read as the LF.
[[gnu::flatten]] void text_block::take_line(std::size_t at, std::size_t lf, const read_rule& rule) {
  const char* const bytes = data();
  const bool cr_lf = lf > at && bytes[lf - 1] == '\r';
  const std::size_t text_end = cr_lf ? lf - 1 : lf;  // the line's bytes before its line end
  const bool counting = rule.count_chars;
  if (text_end > at && any_in_range(marks.text_mode, at, text_end - at)) {
    const char* p = bytes + at;
    std::string piece;
    while (put_through(p, bytes + lf + 1, piece)) {
      const std::string_view text = text_of(piece);
      add_piece(text, counting ? sjis_char_count(text) : 0, rule);
      piece.clear();
    }
    return;
  }
  const std::size_t text_bytes = text_end - at;
  if (text_bytes < piece_max) {
    const std::size_t chars = counting ? text_bytes + 1 - bits_in_range(marks.firsts, at, text_bytes) : 0;
    // Long for the scan, but no more, or set aside by its bytes and found
    // ordinary: it stays in the run, unless it is to be on its own.
    if (!alone_next_ && !any_in_range(marks.aside, at, lf + 1 - at)) {
      add_to_run(at, 1, text_bytes + 1, chars);
      return;
    }
    if (cr_lf) {
      std::memcpy(scratch_, bytes + at, text_bytes);
      scratch_[text_bytes] = '\n';
    }
    const std::string_view text(cr_lf ? scratch_ : bytes + at, text_bytes + 1);
    const int cls = rule.classify ? rule.classify(text) : not_looked;
    if (cls == 0 && !alone_next_) {
      add_to_run(at, 1, text_bytes + 1, chars);
      return;
    }
    add_piece(text, chars, rule, at, cls, cr_lf);
    return;
  }
  // Pieces of 511 bytes; the first begins where the line does, so its
  // characters come from the marks, the others are counted on their own.
  std::size_t from = at;
  for (; text_end - from >= piece_max; from += piece_max) {
    const std::string_view piece(bytes + from, piece_max);
    const std::size_t chars = !counting      ? 0
                              : from == at ? piece_max - bits_in_range(marks.firsts, from, piece_max)
                                           : sjis_char_count(piece);
    add_piece(piece, chars, rule, from);
  }
  const std::size_t n = text_end - from;
  std::memcpy(scratch_, bytes + from, n);
  scratch_[n] = '\n';
  const std::string_view last(scratch_, n + 1);
  add_piece(last, counting ? sjis_char_count(last.substr(0, n)) + 1 : 0, rule, from, not_looked,
            cr_lf);
}
