// The character-set tests' fixtures (testdata/, made by testdata/make.sh
// with iconv from the sample files) and the ways of feeding a conversion to
// CP932 a block at a time that a reader has.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/charset/encoding.h"

namespace charset_testing {

// The sample files, in CP932; testdata holds each as <name>.<encoding>.
inline const std::vector<std::string> samples = {"forum.log", "short.log", "mix.log",
                                                 "home.log",  "id.lst",    "data.dat"};

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A sample in CP932, or (`suffix` given) its copy in another encoding.
inline std::string sample(const std::string& name, const std::string& suffix = "") {
  if (suffix.empty() && name != "data.dat") return read_bytes(EXAMPLES_DIR "/" + name);
  return read_bytes(CHARSET_TESTDATA "/" + name + (suffix.empty() ? "" : "." + suffix));
}

using block_conversion =
    std::function<cp932_converted(const char* in, std::size_t begin_before, std::size_t size,
                                  char* out)>;

// Converts `text` as a reader of a stream does: `block_bytes` at a time, the
// bytes from `read` on kept for the next block. With `in_place` the CP932 is
// written into the buffer the block is read into, size + 16 bytes before it.
inline std::string as_stream(const block_conversion& convert, std::string_view text,
                             std::size_t block_bytes, std::size_t char_max, bool in_place) {
  std::string out, kept;
  std::size_t at = 0;
  for (;;) {
    const std::size_t n = std::min(block_bytes, text.size() - at);
    const std::string in = kept + std::string(text.substr(at, n));
    at += n;
    const bool last = at == text.size();
    const std::size_t size = in.size();
    const std::size_t begin_before = last ? size : size - std::min(size, char_max - 1);
    std::vector<char> buffer(3 * size + 16);
    char* to = buffer.data();
    char* from = in_place ? to + size + 16 : to + 2 * size;
    std::copy(in.begin(), in.end(), from);
    const cp932_converted c = convert(from, begin_before, size, to);
    EXPECT_LE(c.written, 2 * size);
    out.append(to, c.written);
    kept = in.substr(c.read);
    if (last) break;
  }
  EXPECT_TRUE(kept.empty());
  return out;
}

using char_start = std::function<std::size_t(const char* text, std::size_t at, std::size_t size)>;

// Converts `text` as a reader of a regular file does, each block of
// `block_bytes` on its own (here in reverse order): the characters that
// begin in it, found from `before` bytes before it, and ended in up to
// `char_max` - 1 bytes after it.
inline std::string by_blocks(const block_conversion& convert, const char_start& start,
                             std::string_view text, std::size_t block_bytes, std::size_t before,
                             std::size_t char_max) {
  std::vector<std::string> blocks;
  const std::size_t count = (text.size() + block_bytes - 1) / block_bytes;
  for (std::size_t k = count; k-- > 0;) {
    const std::size_t block = k * block_bytes;
    const std::size_t from = block - std::min(block, before);
    const std::size_t end = std::min(text.size(), block + block_bytes + char_max - 1);
    const std::string in(text.substr(from, end - from));
    const std::size_t begin = start(in.data(), block - from, in.size());
    const std::size_t begin_before = std::min(in.size(), block + block_bytes - from);
    std::string out(2 * in.size() + 2, '\0');
    std::size_t written = 0;
    if (begin < begin_before)
      written = convert(in.data() + begin, begin_before - begin, in.size() - begin, out.data())
                    .written;
    blocks.push_back(out.substr(0, written));
  }
  std::string all;
  for (std::size_t k = blocks.size(); k-- > 0;) all += blocks[k];
  return all;
}

// The first call on which a conversion and its plain twin differ, in the
// bytes written or in `read`, described; empty when they agree on every
// call. The calls: `text` cut short at every size, with begin_before the
// size and the size less char_max - 1 (as a stream's reader passes), and
// the whole text with every begin_before. Each call has buffers of its own
// of exactly the size the contract gives, and a conversion that keeps a
// state starts afresh on each.
inline std::string twin_difference(const block_conversion& fast, const block_conversion& plain,
                                   std::string_view text, std::size_t char_max) {
  auto differs = [&](std::size_t size, std::size_t begin_before) -> std::string {
    const std::vector<char> in(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
    std::vector<char> a(2 * size), b(2 * size);
    const cp932_converted x = fast(in.data(), begin_before, size, a.data());
    const cp932_converted y = plain(in.data(), begin_before, size, b.data());
    if (x.read == y.read && x.written == y.written &&
        std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(x.written), b.begin()))
      return {};
    return "size " + std::to_string(size) + ", begin_before " + std::to_string(begin_before) +
           ": read " + std::to_string(x.read) + " and " + std::to_string(y.read) + ", wrote " +
           std::string(a.data(), x.written) + " and " + std::string(b.data(), y.written);
  };
  for (std::size_t size = 0; size <= text.size(); ++size) {
    for (std::size_t begin_before : {size, size - std::min(size, char_max - 1)})
      if (std::string d = differs(size, begin_before); !d.empty()) return d;
  }
  for (std::size_t begin_before = 0; begin_before <= text.size(); ++begin_before)
    if (std::string d = differs(text.size(), begin_before); !d.empty()) return d;
  return {};
}

// Texts that put each of `units` (characters and ill-formed parts of an
// encoding) after runs of each, of every length up to `run_max` units, and
// before a few more of the run: the places where a fast path that copies
// or converts many bytes at a time begins, stops and resumes.
inline std::vector<std::string> runs_and_breaks(const std::vector<std::string>& units,
                                                std::size_t run_max) {
  std::vector<std::string> texts;
  for (const std::string& run : units) {
    for (const std::string& stop : units) {
      for (std::size_t n = 0; n <= run_max; ++n) {
        std::string t;
        for (std::size_t k = 0; k < n; ++k) t += run;
        t += stop;
        for (std::size_t k = 0; k < 3; ++k) t += run;
        texts.push_back(t);
      }
    }
  }
  return texts;
}

// Deterministic bytes, mostly from `alphabet` (which is where a
// conversion's cases lie), now and then any byte at all.
inline std::string random_bytes(uint64_t seed, std::size_t size, std::string_view alphabet) {
  std::string out;
  for (std::size_t k = 0; k < size; ++k) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    out += seed % 8 == 0 ? static_cast<char>(seed >> 24) : alphabet[(seed >> 8) % alphabet.size()];
  }
  return out;
}

// The bytes as hex, for failure messages.
inline std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace charset_testing
