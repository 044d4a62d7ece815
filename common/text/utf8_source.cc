#include "common/text/utf8_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "common/charset/ascii_words.h"
#include "common/charset/cp932.h"
#include "common/charset/detect.h"
#include "common/charset/euc_jp.h"
#include "common/charset/iso2022jp.h"
#include "common/charset/utf16.h"

namespace {

constexpr std::size_t char_max = 4;  // bytes of the longest UTF-8 character

bool continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// The bytes a character needs that begins with byte `b` (1 for a byte that
// begins none).
std::size_t needs(char b) {
  const auto u = static_cast<unsigned char>(b);
  if (u >= 0xC2 && u <= 0xDF) return 2;
  if (u >= 0xE0 && u <= 0xEF) return 3;
  if (u >= 0xF0 && u <= 0xF4) return 4;
  return 1;
}

// A file read as it comes, whose first bytes were read already to tell its
// character set: those are handed out first.
class stream {
 public:
  // `got` is what the read of the head, of `wanted` bytes, came to.
  stream(os::file f, std::string head, os::file::result got, std::size_t wanted)
      : file_(std::move(f)), head_(std::move(head)), head_error_(got.error),
        ended_(got.bytes < wanted || got.error != 0) {}

  // Fills `to` unless the file ends or fails first, as os::file::read does.
  os::file::result read(char* to, std::size_t size) {
    os::file::result r;
    r.bytes = std::min(size, head_.size() - taken_);
    std::memcpy(to, head_.data() + taken_, r.bytes);
    taken_ += r.bytes;
    if (r.bytes == size) return r;
    if (ended_) {  // a terminal that gave its end once is not asked again
      r.error = std::exchange(head_error_, 0);
      return r;
    }
    const os::file::result more = file_.read(to + r.bytes, size - r.bytes);
    r.bytes += more.bytes;
    r.error = more.error;
    if (r.bytes < size || r.error) ended_ = true;
    return r;
  }

  void skip_head(std::size_t bytes) { taken_ = std::min(head_.size(), taken_ + bytes); }

 private:
  os::file file_;
  std::string head_;
  std::size_t taken_ = 0;
  int head_error_;
  bool ended_;
};

// A CP932 file that is not regular, as it comes.
class cp932_stream_source final : public text_source {
 public:
  explicit cp932_stream_source(stream s) : stream_(std::move(s)) {}
  bool positional() const override { return false; }
  block read_block(int64_t, std::size_t block_bytes, char* to) override {
    const os::file::result r = stream_.read(to, block_bytes);
    return {r.bytes, r.bytes < block_bytes || r.error != 0, r.error};
  }

 private:
  stream stream_;
};

// A UTF-8 file that is not regular, converted as it comes. A character the
// bytes of one read end in before it is finished waits for the next read.
class utf8_stream_source final : public text_source {
 public:
  explicit utf8_stream_source(stream s) : stream_(std::move(s)) {}
  bool positional() const override { return false; }
  std::size_t capacity(std::size_t block_bytes) const override {
    return 2 * (block_bytes + char_max);
  }

  block read_block(int64_t, std::size_t block_bytes, char* to) override {
    raw_.resize(char_max + block_bytes);
    const std::size_t carried = carried_;
    const os::file::result r = stream_.read(raw_.data() + carried, block_bytes);
    const std::size_t size = carried + r.bytes;
    const bool last = r.bytes < block_bytes || r.error != 0;
    std::size_t begin_before = size;
    if (!last) {
      for (std::size_t k = 1; k < char_max && k <= size; ++k) {
        if (continuation(raw_[size - k])) continue;
        if (needs(raw_[size - k]) > k) begin_before = size - k;
        break;
      }
    }
    const utf8_converted c = utf8_to_cp932(raw_.data(), begin_before, size, to);
    carried_ = size - c.read;
    std::memmove(raw_.data(), raw_.data() + c.read, carried_);
    return {c.written, last, r.error};
  }

 private:
  stream stream_;
  std::vector<char> raw_;
  std::size_t carried_ = 0;
};

// A file in another character set that is read in order, converted as it
// comes by `Convert` (a conversion of the shape encoding.h tells, which may
// keep a state from one block to the next). What the bytes of one read end
// in before it is finished waits for the next read.
template <class Convert>
class converted_stream_source final : public text_source {
 public:
  converted_stream_source(stream s, Convert convert, std::size_t char_max, int64_t size_hint)
      : stream_(std::move(s)), convert_(std::move(convert)), char_max_(char_max),
        size_hint_(size_hint) {}
  bool positional() const override { return false; }
  int64_t size_hint() const override { return size_hint_; }
  std::size_t capacity(std::size_t block_bytes) const override {
    return 2 * (block_bytes + char_max_);
  }

  block read_block(int64_t, std::size_t block_bytes, char* to) override {
    raw_.resize(char_max_ + block_bytes);
    const os::file::result r = stream_.read(raw_.data() + carried_, block_bytes);
    const std::size_t size = carried_ + r.bytes;
    const bool last = r.bytes < block_bytes || r.error != 0;
    const std::size_t begin_before = last ? size : size - std::min(size, char_max_ - 1);
    const cp932_converted c = convert_(raw_.data(), begin_before, size, to);
    carried_ = size - c.read;
    std::memmove(raw_.data(), raw_.data() + c.read, carried_);
    return {c.written, last, r.error};
  }

 private:
  stream stream_;
  Convert convert_;
  std::size_t char_max_;
  int64_t size_hint_;
  std::vector<char> raw_;
  std::size_t carried_ = 0;
};

template <class Convert>
std::unique_ptr<text_source> converted_stream(stream s, Convert convert, std::size_t char_max,
                                              int64_t size_hint) {
  return std::make_unique<converted_stream_source<Convert>>(std::move(s), std::move(convert),
                                                            char_max, size_hint);
}

// EUC-JP's block conversion, of its overloads.
constexpr cp932_converted (*euc_jp_blocks)(const char*, std::size_t, std::size_t, char*) =
    euc_jp_to_cp932;

// ISO-2022-JP's conversion with the shift state it keeps.
struct iso2022jp_blocks {
  std::unique_ptr<iso2022jp_to_cp932> state = std::make_unique<iso2022jp_to_cp932>();
  cp932_converted operator()(const char* in, std::size_t begin_before, std::size_t size,
                             char* out) {
    return state->convert(in, begin_before, size, out);
  }
};

// The one character set of `may_hold` other than CP932, for a file that
// cannot be CP932 and reads as none of its others.
text_encoding first_other(text_charsets may_hold) {
  const std::pair<text_charsets, text_encoding> order[] = {
      {text_charsets::utf8, text_encoding::utf8},
      {text_charsets::utf16le, text_encoding::utf16le},
      {text_charsets::utf16be, text_encoding::utf16be},
      {text_charsets::euc_jp, text_encoding::euc_jp},
      {text_charsets::iso2022jp, text_encoding::iso2022jp}};
  for (const auto& [c, e] : order)
    if (allows(may_hold, c)) return e;
  return text_encoding::cp932;
}

int others_in(text_charsets may_hold) {
  int n = 0;
  for (text_charsets c : {text_charsets::utf8, text_charsets::utf16le, text_charsets::utf16be,
                          text_charsets::euc_jp, text_charsets::iso2022jp})
    n += allows(may_hold, c);
  return n;
}

std::size_t bom_of(text_encoding e, std::string_view head) {
  const std::string_view bom = e == text_encoding::utf8      ? utf8_bom
                               : e == text_encoding::utf16le ? utf16le_bom
                               : e == text_encoding::utf16be ? utf16be_bom
                                                             : std::string_view();
  return !bom.empty() && head.starts_with(bom) ? bom.size() : 0;
}

}  // namespace

std::unique_ptr<text_source> text_source_for(os::file f, text_charsets may_hold) {
  const bool cp932 = allows(may_hold, text_charsets::cp932);
  const int others = others_in(may_hold);
  // A file that can only be CP932 is read as it stands.
  if (others == 0) return std::make_unique<file_source>(std::move(f));
  // Of one that can be several, the bytes that tell; of one that can only be
  // one other, those of a byte-order mark. Of a regular file no more than it
  // holds: most logs are smaller.
  const std::size_t wanted = cp932 || others > 1 ? detect_head_bytes : utf8_bom.size();
  const std::size_t want =
      f.regular() ? static_cast<std::size_t>(std::min<int64_t>(f.size(), wanted)) : wanted;
  std::string head(want, '\0');
  const os::file::result got =
      f.regular() ? f.read_at(0, head.data(), head.size()) : f.read(head.data(), head.size());
  head.resize(got.bytes);
  const bool cut = f.regular() ? f.size() > static_cast<int64_t>(got.bytes)
                               : got.bytes == wanted && got.error == 0;
  detected d = detect_encoding(head, cut, encodings_of(may_hold), rule_of(may_hold));
  if (d.encoding == text_encoding::cp932 && !cp932) {
    d.encoding = first_other(may_hold);
    d.bom_bytes = bom_of(d.encoding, head);
  }
  const int64_t size = f.regular() ? f.size() : -1;
  if (f.regular()) {
    if (d.encoding == text_encoding::cp932) return std::make_unique<file_source>(std::move(f));
    if (d.encoding == text_encoding::iso2022jp)
      return std::make_unique<iso2022jp_source>(std::move(f));
    return std::make_unique<converted_source>(std::move(f), d.encoding, d.bom_bytes);
  }
  stream s(std::move(f), std::move(head), got, wanted);
  s.skip_head(d.bom_bytes);
  switch (d.encoding) {
    case text_encoding::cp932:
      break;
    case text_encoding::utf8:
      return std::make_unique<utf8_stream_source>(std::move(s));
    case text_encoding::utf16le:
      return converted_stream(std::move(s), utf16le_to_cp932, utf16_char_max, size);
    case text_encoding::utf16be:
      return converted_stream(std::move(s), utf16be_to_cp932, utf16_char_max, size);
    case text_encoding::euc_jp:
      return converted_stream(std::move(s), euc_jp_blocks, euc_jp_char_max, size);
    case text_encoding::iso2022jp:
      return converted_stream(std::move(s), iso2022jp_blocks(), iso2022jp_char_max, size);
  }
  return std::make_unique<cp932_stream_source>(std::move(s));
}

namespace {

// Where the first character at or after `at` of text[0, size) begins, when
// one begins at 0: stepped to from the last byte before `at`, at most three
// back, that is not a continuation byte (only such a byte begins a
// character, or an ill-formed part, whatever comes before it).
std::size_t char_start(const char* text, std::size_t at, std::size_t size) {
  for (std::size_t k = 1; k < char_max && k <= at; ++k) {
    if (continuation(text[at - k])) continue;
    std::size_t p = at - k;
    while (p < at) p += utf8_char_bytes(text + p, size - p);
    return p;
  }
  return at;
}

}  // namespace

namespace {

constexpr std::size_t euc_jp_before = 512;  // mostly reaches back to a line's end

bool below_a1(char b) { return static_cast<unsigned char>(b) < 0xA1; }

cp932_converted convert_as(text_encoding e, const char* in, std::size_t begin_before,
                           std::size_t size, char* out) {
  switch (e) {
    case text_encoding::utf16le:
      return utf16le_to_cp932(in, begin_before, size, out);
    case text_encoding::utf16be:
      return utf16be_to_cp932(in, begin_before, size, out);
    case text_encoding::euc_jp:
      return euc_jp_to_cp932(in, begin_before, size, out);
    default:
      return utf8_to_cp932(in, begin_before, size, out);
  }
}

}  // namespace

converted_source::converted_source(os::file f, text_encoding encoding, std::size_t bom_bytes)
    : file_(std::move(f)), encoding_(encoding), bom_bytes_(bom_bytes) {
  switch (encoding) {
    case text_encoding::utf16le:
    case text_encoding::utf16be:
      before_ = 4;  // the unit before, from an even offset
      after_ = utf16_char_max - 1;
      break;
    case text_encoding::euc_jp:
      before_ = euc_jp_before;
      after_ = euc_jp_char_max - 1;
      break;
    default:
      before_ = char_max - 1;
      after_ = char_max - 1;
  }
}

// Where the first character at or after raw[at] begins, raw[0] lying at
// offset `from` of the file and raw[size] being the end of what was read.
std::size_t converted_source::first_char(const char* raw, std::size_t at, std::size_t size,
                                         int64_t from) const {
  switch (encoding_) {
    case text_encoding::utf16le:
    case text_encoding::utf16be: {
      // Units begin at even offsets, and `from` is even.
      const std::size_t even = at + (at & 1);
      if (even >= size) return even;
      return utf16_char_start(raw, even, size, encoding_ == text_encoding::utf16be);
    }
    case text_encoding::euc_jp:
      if (from == 0 || std::any_of(raw, raw + at, below_a1)) return euc_jp_char_start(raw, at, size);
      return static_cast<std::size_t>(far_euc_jp_start(from + static_cast<int64_t>(at)) - from);
    default:
      return char_start(raw, at, size);
  }
}

// Where the first character at or after offset `at` of an EUC-JP file
// begins, counted from the last byte below 0xA1 before it, however far back
// that is (or from the start of the file). A read that fails gives `at`:
// the block's own read then fails too.
int64_t converted_source::far_euc_jp_start(int64_t at) const {
  constexpr std::size_t chunk = 4096;
  char buf[chunk + euc_jp_char_max];
  int64_t p = 0;
  for (int64_t end = at; end > 0;) {
    const int64_t from = std::max<int64_t>(0, end - static_cast<int64_t>(chunk));
    const std::size_t n = static_cast<std::size_t>(end - from);
    if (file_.read_at(from, buf, n).bytes != n) return at;
    const char* sync = std::find_if(std::make_reverse_iterator(buf + n),
                                    std::make_reverse_iterator(buf), below_a1).base();
    if (sync != buf) {
      p = from + (sync - 1 - buf);
      break;
    }
    end = from;
  }
  // p begins a character: count characters from it to `at`, a chunk at a time.
  for (;;) {
    const std::size_t step = static_cast<std::size_t>(std::min<int64_t>(at - p, chunk));
    const os::file::result r = file_.read_at(p, buf, step + euc_jp_char_max);
    if (r.bytes < step) return at;
    const int64_t next = p + static_cast<int64_t>(euc_jp_char_start(buf, step, r.bytes));
    if (next >= at) return next;
    p = next;
  }
}

// The characters whose first byte lies in bytes [start, start + bytes) of the
// file; one that begins before may reach into them. The bytes are read to
// `raw`, which has raw_room(bytes) of room, and converted to `out`, which may
// lie in the same buffer when `raw` lies at its end.
converted_source::range converted_source::convert_range(int64_t start, std::size_t bytes,
                                                        char* raw, char* out) const {
  int64_t from = std::max<int64_t>(0, start - static_cast<int64_t>(before_));
  from -= from & 1;  // even, for UTF-16; the room has a byte for it
  const std::size_t before = static_cast<std::size_t>(start - from);
  const os::file::result r = file_.read_at(from, raw, before + bytes + after_);
  const bool last = r.bytes <= before + bytes || r.error != 0;
  if (r.bytes <= before) return {0, true, r.error};
  const std::size_t end = std::min(r.bytes, before + bytes);
  std::size_t at = first_char(raw, before, r.bytes, from);
  if (from + static_cast<int64_t>(at) < static_cast<int64_t>(bom_bytes_))
    at = static_cast<std::size_t>(static_cast<int64_t>(bom_bytes_) - from);
  if (at >= end) return {0, last, r.error};
  return {convert_as(encoding_, raw + at, end - at, r.bytes - at, out).written, last, r.error};
}

// The bytes are read into the end of `to` and converted to its start, behind
// the bytes still to be converted.
text_source::block converted_source::read_block(int64_t index, std::size_t block_bytes,
                                                char* to) {
  const std::size_t room = raw_room(block_bytes);
  const range got = convert_range(index * static_cast<int64_t>(block_bytes), block_bytes,
                                  to + capacity(block_bytes) - room, to);
  return {got.bytes, got.last, got.error};
}

namespace {

constexpr unsigned char esc = 0x1B, so = 0x0E, si = 0x0F;
constexpr uint64_t word_ones = 0x0101010101010101ull;

bool jis_graphic(char b) { return static_cast<unsigned char>(b) - 0x21u < 0x5Eu; }

// The escape sequences that choose a set, as iso2022jp_to_cp932 reads them:
// the set chosen (-1 none: ESC & @, or an ESC that begins no sequence) and
// the bytes the sequence takes (1 for an ESC that begins none).
struct escape {
  int set;
  std::size_t bytes;
};
escape escape_at(unsigned b1, unsigned b2, unsigned b3) {
  if (b1 == '(' && (b2 == 'B' || b2 == 'J')) return {0, 3};
  if (b1 == '(' && b2 == 'I') return {1, 3};
  if (b1 == '$' && (b2 == '@' || b2 == 'B')) return {2, 3};
  if (b1 == '$' && b2 == '(' && (b3 == 'B' || b3 == 'D')) return {b3 == 'B' ? 2 : 3, 4};
  if (b1 == '&' && b2 == '@') return {-1, 3};
  return {-1, 1};
}

// Bytes that puts a fresh conversion in the state `s`, and nothing out.
std::string primer(const iso2022jp_source::shift_state& s) {
  static constexpr const char* sets[] = {"\x1B(B", "\x1B(I", "\x1B$B", "\x1B$(D"};
  return std::string(sets[s.set]) + (s.shifted_out ? "\x0E" : "\x0F");
}

}  // namespace

// Where the last byte `b` of p[0, n) lies, or n when none does: eight bytes
// at a time from the end.
std::size_t last_of(const unsigned char* p, std::size_t n, unsigned char b) {
  std::size_t i = n;
  while (i >= 8 && !zero_bytes(load_word(p + i - 8) ^ (b * word_ones))) i -= 8;
  while (i > 0)
    if (p[--i] == b) return i;
  return n;
}

// Where the last SO or SI of p[0, n) lies, or n when none does.
std::size_t last_shift(const unsigned char* p, std::size_t n) {
  std::size_t i = n;
  while (i >= 8 && !zero_bytes((load_word(p + i - 8) | word_ones) ^ (si * word_ones))) i -= 8;
  while (i > 0)
    if (p[--i] == so || p[i] == si) return i;
  return n;
}

// Block `index`'s last sequence that chooses a set and its last SO or SI,
// read a piece at a time (each with the three bytes after it, which an
// escape sequence at its end may reach into) and searched from its end. A
// read that fails ends the search: the block's own read says so.
iso2022jp_source::block_scan iso2022jp_source::scan_block(int64_t index,
                                                          std::size_t block_bytes) const {
  constexpr std::size_t piece = 16 * 1024;  // on the stack of a reading thread
  unsigned char buf[piece + 3];
  block_scan scan;
  const int64_t start = index * static_cast<int64_t>(block_bytes);
  for (std::size_t at = 0; at < block_bytes;) {
    const std::size_t want = std::min(piece, block_bytes - at);
    std::fill(buf + want, buf + want + 3, 0);
    const int64_t from = start + static_cast<int64_t>(at);
    const os::file::result r = file_.read_at(from, reinterpret_cast<char*>(buf), want + 3);
    const std::size_t n = std::min(want, r.bytes);
    std::fill(buf + std::min(r.bytes, want + 3), buf + want + 3, 0);
    if (const std::size_t s = last_shift(buf, n); s < n) {
      scan.shift = buf[s] == so ? 1 : 0;
      scan.shift_at = from + static_cast<int64_t>(s);
    }
    for (std::size_t end = n; end > 0;) {
      const std::size_t e = last_of(buf, end, esc);
      if (e == end) break;
      const escape x = escape_at(buf[e + 1], buf[e + 2], buf[e + 3]);
      if (x.set >= 0) {
        scan.set = static_cast<int8_t>(x.set);
        scan.set_at = from + static_cast<int64_t>(e);
        break;
      }
      end = e;
    }
    if (n < want) break;
    at += n;
  }
  scan.claimed = scan.done = true;
  return scan;
}

// The state at the start of block `index`, from the states before it, found
// in order from each block's scan. A thread takes the first block before
// `index` that no thread searches yet and searches it outside the lock; when
// every one is taken, it waits for them.
iso2022jp_source::shift_state iso2022jp_source::state_at(int64_t index, std::size_t block_bytes) {
  std::unique_lock<std::mutex> lock(scan_mutex_);
  if (scan_block_bytes_ != block_bytes) {
    scan_block_bytes_ = block_bytes;
    ++scan_round_;
    at_block_.assign(1, shift_state{});
    scans_.clear();
  }
  const auto wanted = static_cast<std::size_t>(index);
  for (;;) {
    while (at_block_.size() <= wanted) {
      const std::size_t k = at_block_.size() - 1;
      if (k >= scans_.size() || !scans_[k].done) break;
      const block_scan& b = scans_[k];
      shift_state s = at_block_.back();
      if (b.shift >= 0) s.shifted_out = b.shift == 1;
      if (b.set >= 0) s.set = static_cast<uint8_t>(b.set);
      s.last_change = std::max({s.last_change, b.shift_at, b.set_at});
      at_block_.push_back(s);
    }
    if (at_block_.size() > wanted) return at_block_[wanted];
    if (scans_.size() < wanted) scans_.resize(wanted);
    std::size_t k = at_block_.size() - 1;
    while (k < wanted && scans_[k].claimed) ++k;
    if (k == wanted) {
      scanned_.wait(lock);
      continue;
    }
    scans_[k].claimed = true;
    const uint64_t round = scan_round_;
    lock.unlock();
    block_scan found;
    try {
      found = scan_block(static_cast<int64_t>(k), block_bytes);
    } catch (...) {
      lock.lock();
      if (round == scan_round_) scans_[k].claimed = false;
      scanned_.notify_all();
      throw;
    }
    lock.lock();
    if (round == scan_round_) scans_[k] = found;
    scanned_.notify_all();
  }
}

text_source::block iso2022jp_source::read_block(int64_t index, std::size_t block_bytes, char* to) {
  const shift_state state = state_at(index, block_bytes);
  const int64_t start = index * static_cast<int64_t>(block_bytes);
  const std::size_t room = raw_room(block_bytes);
  char* raw = to + capacity(block_bytes) - room;
  const int64_t from = std::max<int64_t>(0, start - static_cast<int64_t>(before));
  const std::size_t ahead = static_cast<std::size_t>(start - from);
  const os::file::result r = file_.read_at(from, raw, ahead + block_bytes + 3);
  const bool last = r.bytes <= ahead + block_bytes || r.error != 0;
  if (r.bytes <= ahead) return {0, true, r.error};
  const std::size_t end = std::min(r.bytes, ahead + block_bytes);

  // Where to convert from: the last byte before the block that is no
  // graphic byte, or else the last change of the state, or the start.
  iso2022jp_to_cp932 conversion;
  std::string skipped(2 * before + 64, '\0');
  {
    const std::string p = primer(state);
    conversion.convert(p.data(), p.size(), p.size(), skipped.data());
  }
  std::size_t at = ahead;
  const char* sync = std::find_if(std::make_reverse_iterator(raw + ahead),
                                  std::make_reverse_iterator(raw),
                                  [](char b) { return !jis_graphic(b); }).base();
  if (sync != raw || from == 0 || state.last_change >= from) {
    const std::size_t p = sync != raw ? static_cast<std::size_t>(sync - 1 - raw) : 0;
    at = p + conversion.convert(raw + p, ahead - p, r.bytes - p, skipped.data()).read;
  } else if (state.last_change >= 0 || start > 0) {
    // A run of graphic bytes longer than the look back: read from the last
    // change (or the start of the file) up to the block, in pieces.
    int64_t p = std::max<int64_t>(0, state.last_change);
    std::string piece(4096 + 3, '\0'), out(2 * piece.size() + 16, '\0');
    while (p < start) {
      const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(start - p, 4096));
      const os::file::result got = file_.read_at(p, piece.data(), n + 3);
      if (got.bytes < n) return {0, true, got.error ? got.error : EIO};
      p += static_cast<int64_t>(conversion.convert(piece.data(), n, got.bytes, out.data()).read);
    }
    at = static_cast<std::size_t>(p - from);
  }
  if (at >= end) return {0, last, r.error};
  return {conversion.convert(raw + at, end - at, r.bytes - at, to).written, last, r.error};
}
