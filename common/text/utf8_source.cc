#include "common/text/utf8_source.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/charset/cp932.h"

namespace {

constexpr std::size_t detect_bytes = 64 * 1024;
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

}  // namespace

std::unique_ptr<text_source> text_source_for(os::file f, text_charsets may_hold) {
  const bool cp932 = allows(may_hold, text_charsets::cp932);
  // A file that cannot be UTF-8 is read as it stands.
  if (!allows(may_hold, text_charsets::utf8)) return std::make_unique<file_source>(std::move(f));
  // Of one that can be either, the bytes that tell; of one that can only be
  // UTF-8, those of a byte-order mark. Of a regular file no more than it
  // holds: most logs are smaller.
  const std::size_t wanted = cp932 ? detect_bytes : utf8_bom.size();
  const std::size_t want =
      f.regular() ? static_cast<std::size_t>(std::min<int64_t>(f.size(), wanted)) : wanted;
  std::string head(want, '\0');
  const os::file::result got =
      f.regular() ? f.read_at(0, head.data(), head.size()) : f.read(head.data(), head.size());
  head.resize(got.bytes);
  const bool utf8 = !cp932 || looks_utf8(head, got.bytes == detect_bytes);
  const bool bom = head.starts_with(utf8_bom);
  if (f.regular()) {
    if (utf8) return std::make_unique<utf8_source>(std::move(f), bom);
    return std::make_unique<file_source>(std::move(f));
  }
  stream s(std::move(f), std::move(head), got, wanted);
  if (!utf8) return std::make_unique<cp932_stream_source>(std::move(s));
  if (bom) s.skip_head(utf8_bom.size());
  return std::make_unique<utf8_stream_source>(std::move(s));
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

utf8_source::utf8_source(os::file f, bool bom) : file_(std::move(f)), bom_(bom) {}

// The bytes needed to convert a range of `bytes`: three before it for a
// character begun there, three after it for the end of its last one.
std::size_t utf8_source::raw_room(std::size_t bytes) { return bytes + 2 * (char_max - 1); }

// The characters whose first byte lies in bytes [start, start + bytes) of the
// file; one that begins in the three bytes before may reach into them. The
// bytes are read to `raw`, which has raw_room(bytes) of room, and converted
// to `out`, which may lie in the same buffer when `raw` lies at its end.
utf8_source::range utf8_source::convert_range(int64_t start, std::size_t bytes, char* raw,
                                              char* out) const {
  constexpr std::size_t around = char_max - 1;
  const int64_t from = std::max<int64_t>(0, start - static_cast<int64_t>(around));
  const std::size_t before = static_cast<std::size_t>(start - from);
  const os::file::result r = file_.read_at(from, raw, before + bytes + around);
  const bool last = r.bytes <= before + bytes || r.error != 0;
  if (r.bytes <= before) return {0, true, r.error};
  const std::size_t end = std::min(r.bytes, before + bytes);
  std::size_t at = char_start(raw, before, r.bytes);
  if (bom_ && from + static_cast<int64_t>(at) < static_cast<int64_t>(utf8_bom.size()))
    at = static_cast<std::size_t>(static_cast<int64_t>(utf8_bom.size()) - from);
  if (at >= end) return {0, last, r.error};
  return {utf8_to_cp932(raw + at, end - at, r.bytes - at, out).written, last, r.error};
}

// The bytes are read into the end of `to` and converted to its start, behind
// the bytes still to be converted.
text_source::block utf8_source::read_block(int64_t index, std::size_t block_bytes, char* to) {
  const std::size_t room = raw_room(block_bytes);
  const range got = convert_range(index * static_cast<int64_t>(block_bytes), block_bytes,
                                  to + capacity(block_bytes) - room, to);
  return {got.bytes, got.last, got.error};
}
