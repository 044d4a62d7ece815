// Micro-benchmarks of the conversions to CP932 and of telling a file's
// encoding, over a synthetic forum log and an ASCII-heavy one, each
// converted by iconv to every encoding once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/make_logs.h"
#include "common/charset/cp932.h"
#include "common/charset/detect.h"
#include "common/charset/euc_jp.h"
#include "common/charset/iso2022jp.h"
#include "common/charset/utf16.h"

namespace {

constexpr std::size_t block_bytes = 256 * 1024;  // as the text reader reads

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The log of the shape (0 the usual, 1 ASCII-heavy: every body line ASCII
// punctuation and words) in `encoding`, an iconv name; made once. Where
// ISO-2022-JP lacks a CP932 character, iconv leaves it out.
const std::string& log_in(int shape, const std::string& encoding) {
  static std::map<std::pair<int, std::string>, std::string> logs;
  auto& text = logs[{shape, encoding}];
  if (!text.empty()) return text;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvanel-charset-bench-" +
                           std::to_string(shape);
  log_shape s;
  if (shape == 1) s.punctuated_one_in = 1;
  write_forum_log(base + ".log", 8u << 20, s);
  const std::string copy = base + "." + encoding;
  const std::string command = "iconv -c -f CP932 -t " + encoding + " " + base + ".log > " + copy;
  if (std::system(command.c_str()) != 0 && encoding != "ISO-2022-JP")
    throw std::runtime_error("failed: " + command);
  text = read_file(copy);
  return text;
}

template <typename Convert>
void convert_blocks(benchmark::State& state, const std::string& text, Convert convert,
                    std::size_t char_max) {
  std::vector<char> out(2 * (block_bytes + char_max));
  uint64_t bytes = 0, written = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t size = std::min(text.size() - at, block_bytes + char_max - 1);
      const std::size_t begin_before = std::min(size, block_bytes);
      const cp932_converted c = convert(text.data() + at, begin_before, size, out.data());
      at += c.read;
      written += c.written;
    }
    bytes += text.size();
  }
  benchmark::DoNotOptimize(written);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void utf8(benchmark::State& state) {
  convert_blocks(state, log_in(static_cast<int>(state.range(0)), "UTF-8"),
                 [](const char* in, std::size_t b, std::size_t s, char* out) {
                   return utf8_to_cp932(in, b, s, out);
                 },
                 4);
}
BENCHMARK(utf8)->Arg(0)->Arg(1);

// The plain twins, a character at a time, beside the fast paths.
void utf8_plain(benchmark::State& state) {
  convert_blocks(state, log_in(static_cast<int>(state.range(0)), "UTF-8"), utf8_to_cp932_plain, 4);
}
BENCHMARK(utf8_plain)->Arg(0)->Arg(1);

void euc_jp_plain(benchmark::State& state) {
  convert_blocks(state, log_in(static_cast<int>(state.range(0)), "EUC-JP"), euc_jp_to_cp932_plain,
                 euc_jp_char_max);
}
BENCHMARK(euc_jp_plain)->Arg(0)->Arg(1);

void iso2022jp_plain(benchmark::State& state) {
  const std::string& text = log_in(static_cast<int>(state.range(0)), "ISO-2022-JP");
  iso2022jp_to_cp932 conversion;
  convert_blocks(state, text,
                 [&conversion](const char* in, std::size_t b, std::size_t s, char* out) {
                   return conversion.convert_plain(in, b, s, out);
                 },
                 iso2022jp_char_max);
}
BENCHMARK(iso2022jp_plain)->Arg(0)->Arg(1);

void utf16le_plain(benchmark::State& state) {
  convert_blocks(state, log_in(static_cast<int>(state.range(0)), "UTF-16LE"),
                 [](const char* in, std::size_t b, std::size_t s, char* out) {
                   return utf16_to_cp932_plain(in, b, s, out, false);
                 },
                 utf16_char_max);
}
BENCHMARK(utf16le_plain)->Arg(0)->Arg(1);

// CP932 to UTF-8, as the console converts the output, a piece of a block
// at a time, fast and plain.
void cp932_utf8(benchmark::State& state) {
  const std::string& text = log_in(static_cast<int>(state.range(0)), "CP932");
  const bool plain = state.range(1) != 0;
  std::string out;
  uint64_t bytes = 0;
  for (auto _ : state) {
    cp932_to_utf8 conversion;
    for (std::size_t at = 0; at < text.size(); at += 4096) {
      out.clear();
      const std::string_view piece = std::string_view(text).substr(at, 4096);
      if (plain)
        conversion.convert_plain(piece, out);
      else
        conversion.convert(piece, out);
      benchmark::DoNotOptimize(out.data());
    }
    bytes += text.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(cp932_utf8)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

void euc_jp(benchmark::State& state) {
  convert_blocks(state, log_in(static_cast<int>(state.range(0)), "EUC-JP"),
                 [](const char* in, std::size_t b, std::size_t s, char* out) {
                   return euc_jp_to_cp932(in, b, s, out);
                 },
                 euc_jp_char_max);
}
BENCHMARK(euc_jp)->Arg(0)->Arg(1);

void iso2022jp(benchmark::State& state) {
  const std::string& text = log_in(static_cast<int>(state.range(0)), "ISO-2022-JP");
  iso2022jp_to_cp932 conversion;
  convert_blocks(state, text,
                 [&conversion](const char* in, std::size_t b, std::size_t s, char* out) {
                   return conversion.convert(in, b, s, out);
                 },
                 iso2022jp_char_max);
}
BENCHMARK(iso2022jp)->Arg(0)->Arg(1);

void utf16le(benchmark::State& state) {
  convert_blocks(state, log_in(static_cast<int>(state.range(0)), "UTF-16LE"), utf16le_to_cp932,
                 utf16_char_max);
}
BENCHMARK(utf16le)->Arg(0)->Arg(1);

void utf16be(benchmark::State& state) {
  convert_blocks(state, log_in(static_cast<int>(state.range(0)), "UTF-16BE"), utf16be_to_cp932,
                 utf16_char_max);
}
BENCHMARK(utf16be)->Arg(0)->Arg(1);

// Telling the encoding from a file's first 64 KiB.
void detect(benchmark::State& state) {
  static const char* const encodings[] = {"CP932", "UTF-8", "EUC-JP"};
  const std::string head =
      log_in(0, encodings[state.range(0)]).substr(0, detect_head_bytes);
  for (auto _ : state)
    benchmark::DoNotOptimize(detect_encoding(head, true, every_encoding).encoding);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * head.size()));
}
BENCHMARK(detect)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
