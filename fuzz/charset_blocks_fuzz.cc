// The conversions to CP932 (UTF-8, EUC-JP, ISO-2022-JP, UTF-16LE and
// UTF-16BE) on any bytes, each against itself: the text converted whole,
// as a stream in blocks cut where the input says (into a buffer of its own,
// and in place), and for EUC-JP and UTF-16 block by block, each block on
// its own from where its first character begins, in an order the input
// chooses, joined. Every way gives what the whole text gives; no call
// writes more than 2 * size bytes or reads past `size` (each buffer is
// exactly as large, for the address sanitizer to watch), and each call's
// `read` lies between `begin_before` and `size`. Every call is made again
// on the plain twin of the conversion (one character at a time, no fast
// path), with a state of its own for ISO-2022-JP, and gives the same bytes
// and the same `read`.
//
// Input: byte 0 picks the encoding (low 3 bits) and the order of the
// blocks (the rest); bytes 1-4 are the sizes of the blocks, taken in turn;
// byte 5 how many bytes before a block its reader hands it. The text
// follows.
#include <algorithm>
#include <memory>
#include <vector>

#include "common/charset/cp932.h"
#include "common/charset/euc_jp.h"
#include "common/charset/iso2022jp.h"
#include "common/charset/utf16.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::size_t header_bytes = 6;

enum class kind { utf8, euc_jp, iso2022jp, utf16le, utf16be };

struct encoding_info {
  kind k;
  std::size_t char_max;  // bytes
};

const encoding_info encodings[] = {
    {kind::utf8, 4},
    {kind::euc_jp, euc_jp_char_max},
    {kind::iso2022jp, iso2022jp_char_max},
    {kind::utf16le, utf16_char_max},
    {kind::utf16be, utf16_char_max},
};

// One conversion in progress, and its plain twin; ISO-2022-JP keeps its
// set from one call to the next, each in a state of its own.
class converter {
 public:
  explicit converter(kind k) : k_(k) {}
  cp932_converted convert_plain(const char* in, std::size_t begin_before, std::size_t size,
                                char* out) {
    switch (k_) {
      case kind::utf8:
        return utf8_to_cp932_plain(in, begin_before, size, out);
      case kind::euc_jp:
        return euc_jp_to_cp932_plain(in, begin_before, size, out);
      case kind::iso2022jp:
        return iso2022jp_plain_.convert_plain(in, begin_before, size, out);
      case kind::utf16le:
      case kind::utf16be:
        return utf16_to_cp932_plain(in, begin_before, size, out, k_ == kind::utf16be);
    }
    return {};
  }
  cp932_converted convert(const char* in, std::size_t begin_before, std::size_t size, char* out) {
    switch (k_) {
      case kind::utf8:
        return utf8_to_cp932(in, begin_before, size, out);
      case kind::euc_jp:
        return euc_jp_to_cp932(in, begin_before, size, out);
      case kind::iso2022jp:
        return iso2022jp_.convert(in, begin_before, size, out);
      case kind::utf16le:
        return utf16le_to_cp932(in, begin_before, size, out);
      case kind::utf16be:
        return utf16be_to_cp932(in, begin_before, size, out);
    }
    return {};
  }

 private:
  kind k_;
  iso2022jp_to_cp932 iso2022jp_, iso2022jp_plain_;
};

// One call on `in`, in buffers of exactly the size the contract gives:
// the input in one of its own, the output in one of 2 * size bytes, or
// (`in_place`) both in one buffer, the input size + 16 bytes after the
// output's start. The bytes written are appended to `out`.
cp932_converted checked_call(converter& c, std::string_view in, std::size_t begin_before,
                             bool in_place, std::string& out) {
  const std::size_t size = in.size();
  cp932_converted done;
  if (in_place) {
    std::unique_ptr<char[]> buffer(new char[2 * size + 16]);
    char* from = buffer.get() + size + 16;
    std::copy(in.begin(), in.end(), from);
    done = c.convert(from, begin_before, size, buffer.get());
    fuzz_check(done.written <= 2 * size, "a conversion writes at most 2 * size bytes");
    out.append(buffer.get(), done.written);
  } else {
    std::unique_ptr<char[]> input(new char[size]);
    std::unique_ptr<char[]> output(new char[2 * size]);
    std::copy(in.begin(), in.end(), input.get());
    done = c.convert(input.get(), begin_before, size, output.get());
    fuzz_check(done.written <= 2 * size, "a conversion writes at most 2 * size bytes");
    out.append(output.get(), done.written);
  }
  fuzz_check(done.read >= begin_before && done.read <= size,
             "a conversion reads on to begin_before and no further than size");

  std::unique_ptr<char[]> input(new char[size]);
  std::unique_ptr<char[]> output(new char[2 * size]);
  std::copy(in.begin(), in.end(), input.get());
  const cp932_converted plain = c.convert_plain(input.get(), begin_before, size, output.get());
  fuzz_check(plain.read == done.read && plain.written == done.written &&
                 std::string_view(output.get(), plain.written) ==
                     std::string_view(out).substr(out.size() - done.written),
             "a conversion converts as its plain twin");
  return done;
}

// The text as a reader of a stream converts it: blocks of the sizes given,
// the bytes from `read` on kept for the next block.
std::string as_stream(const encoding_info& e, std::string_view text, const uint8_t* sizes,
                      bool in_place) {
  converter c(e.k);
  std::string out, kept;
  std::size_t at = 0;
  for (std::size_t turn = 0;; ++turn) {
    const std::size_t n = std::min<std::size_t>(sizes[turn % 4] + 1u, text.size() - at);
    const std::string in = kept + std::string(text.substr(at, n));
    at += n;
    const bool last = at == text.size();
    const std::size_t begin_before = last ? in.size() : in.size() - std::min(in.size(), e.char_max - 1);
    const cp932_converted done = checked_call(c, in, begin_before, in_place, out);
    kept = in.substr(done.read);
    if (last) break;
  }
  fuzz_check(kept.empty(), "the last block is read to its end");
  return out;
}

// Where the character at or after `at` begins, in text[0, size).
std::size_t char_start(kind k, const char* text, std::size_t at, std::size_t size) {
  if (k == kind::euc_jp) return euc_jp_char_start(text, at, size);
  return utf16_char_start(text, at, size, k == kind::utf16be);
}

// The text as a reader of a regular file converts it: each block on its
// own, handed `before` bytes before it (for EUC-JP at least from a byte
// below 0xA1, as a line's end, when there is one; for UTF-16 at least one
// unit), and the bytes after it
// that finish its last character. The blocks are converted in an order the
// seed chooses and joined in theirs.
std::string by_blocks(const encoding_info& e, std::string_view text, const uint8_t* sizes,
                      std::size_t before, unsigned seed) {
  const bool utf16 = e.k != kind::euc_jp;
  std::vector<std::size_t> starts;
  for (std::size_t at = 0, turn = 0; at < text.size(); ++turn) {
    starts.push_back(at);
    at += utf16 ? 2 * (sizes[turn % 4] + 1u) : sizes[turn % 4] + 1u;
  }
  starts.push_back(text.size());
  std::vector<std::size_t> order(starts.size() - 1);
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  for (std::size_t k = order.size(); k > 1; --k) {
    seed = seed * 1103515245u + 12345u;
    std::swap(order[k - 1], order[(seed >> 8) % k]);
  }
  // A UTF-16 block needs the unit before it, to see a surrogate pair it
  // begins inside.
  if (utf16) before = std::max<std::size_t>(2, before & ~std::size_t{1});
  std::vector<std::string> blocks(order.size());
  for (std::size_t k : order) {
    const std::size_t block = starts[k], block_end = starts[k + 1];
    std::size_t from = block - std::min(block, before);
    if (!utf16) {
      std::size_t p = block;
      while (p > 0 && static_cast<unsigned char>(text[p - 1]) >= 0xA1) --p;
      if (p > 0) --p;
      from = std::min(from, p);
    }
    const std::size_t end = std::min(text.size(), block_end + e.char_max - 1);
    const std::string in(text.substr(from, end - from));
    const std::size_t begin = char_start(e.k, in.data(), block - from, in.size());
    const std::size_t begin_before = block_end - from;
    fuzz_check(begin >= block - from && begin < block - from + e.char_max,
               "a block's first character begins in its first bytes");
    if (begin >= begin_before) continue;
    converter c(e.k);
    checked_call(c, std::string_view(in).substr(begin), begin_before - begin, k & 1, blocks[k]);
  }
  std::string all;
  for (const std::string& b : blocks) all += b;
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < header_bytes) return 0;
  const encoding_info& e = encodings[(data[0] & 7) % std::size(encodings)];
  const uint8_t* sizes = data + 1;
  const std::string_view text = as_text(data + header_bytes, size - header_bytes);

  std::string whole;
  converter c(e.k);
  checked_call(c, text, text.size(), false, whole);
  std::string again;
  converter d(e.k);
  checked_call(d, text, text.size(), true, again);
  fuzz_check(again == whole, "a text converts alike in place and not");

  fuzz_check(as_stream(e, text, sizes, false) == whole, "a stream converts as the whole text");
  fuzz_check(as_stream(e, text, sizes, true) == whole,
             "a stream converted in place converts as the whole text");
  if (e.k == kind::euc_jp || e.k == kind::utf16le || e.k == kind::utf16be)
    fuzz_check(by_blocks(e, text, sizes, data[5], data[0] >> 3) == whole,
               "blocks converted each on its own join to the whole text");
  return 0;
}
