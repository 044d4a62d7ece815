// Micro-benchmarks of the hot paths of a log run.
//
//   micro_bench [--data DIR] [benchmark options, see --help]
//
// They read one forum log of 8 MiB, made once in DIR (default: bench-data
// beside the program, where log_bench keeps its logs) and kept for later
// runs; nothing is written anywhere else.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/make_logs.h"
#include "common/charset/sjis.h"
#include "common/system/system.h"
#include "common/text/text_reader.h"
#include "forum/classifier.h"
#include "forum/log_reader.h"
#include "forum/scoring.h"

namespace fs = std::filesystem;

namespace {

fs::path data_dir;

// The benchmarks read their logs from the disk.
os::real_system files;

// The forum log the benchmarks read, made when it is not there yet.
const std::string& sample_log() {
  static const std::string path = [] {
    constexpr uint64_t bytes = uint64_t{8} << 20;
    const fs::path p = data_dir / "micro-forum8.log";
    std::error_code error;
    if (!fs::exists(p) || fs::file_size(p, error) < bytes) {
      std::fprintf(stderr, "micro_bench: making %s (8 MiB, kept for later runs)\n", p.c_str());
      fs::create_directories(data_dir);
      write_forum_log(p.string(), bytes);
    }
    return p.string();
  }();
  return path;
}

std::vector<std::string> sample_lines() {
  std::vector<std::string> lines;
  text_reader r(files);
  r.open(sample_log(), text_charsets::cp932 | text_charsets::utf8);
  std::string_view p;
  while (r.next(p)) lines.emplace_back(p);
  return lines;
}

void line_reader(benchmark::State& state) {
  uint64_t bytes = 0;
  for (auto _ : state) {
    text_reader r(files);
    r.open(sample_log(), text_charsets::cp932 | text_charsets::utf8);
    std::string_view p;
    while (r.next(p)) bytes += p.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(line_reader);

// The forum reader's way through a log: runs of plain lines counted whole,
// the other lines handed out, with their characters or without.
void plain_runs(benchmark::State& state) {
  uint64_t bytes = 0, chars = 0;
  read_rule rule = forum_lines;
  rule.count_chars = state.range(0) != 0;
  for (auto _ : state) {
    text_reader r(files);
    r.open(sample_log(), text_charsets::cp932 | text_charsets::utf8, rule);
    std::string_view p;
    for (;;) {
      text_reader::line_run run = r.skip_plain();
      bytes += run.bytes;
      chars += run.chars;
      if (!r.next(p)) break;
      bytes += p.size();
      if (state.range(0)) chars += r.char_count();
    }
  }
  benchmark::DoNotOptimize(chars);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(plain_runs)->Arg(0)->Arg(1);

void char_count(benchmark::State& state) {
  auto lines = sample_lines();
  uint64_t bytes = 0, chars = 0;
  for (auto _ : state) {
    for (const auto& l : lines) {
      chars += sjis_char_count(l);
      bytes += l.size();
    }
  }
  benchmark::DoNotOptimize(chars);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(char_count);

void line_kind(benchmark::State& state) {
  auto lines = sample_lines();
  console con = console::memory();
  korvanel_run r(con, files);
  uint64_t bytes = 0;
  int kinds = 0;
  for (auto _ : state) {
    for (const auto& l : lines) {
      kinds += line_type(r, l);
      bytes += l.size();
    }
  }
  benchmark::DoNotOptimize(kinds);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(line_kind);

void classifier(benchmark::State& state) {
  console con = console::memory();
  int sum = 0;
  for (auto _ : state) {
    for (unsigned n = 0; n < 65536; ++n) {
      int mn = 0, xk = 3;
      chk_meme(static_cast<uint16_t>(n), 5, 4, mn, xk, con, false);
      sum += mn + xk;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 65536);
}
BENCHMARK(classifier);

void po_add_full_tally(benchmark::State& state) {
  console con = console::memory();
  korvanel_run r(con, files);
  for (int i = 0; i < 1024; ++i)
    po_add(r, po_rec{0, "ID" + std::to_string(100000 + i), std::string(1, 'h'), 0, 0, 0, 0});
  po_rec m{0, "", std::string(1, 'h'), 0, 0, 0, 0};
  int i = 0;
  for (auto _ : state) {
    m.id = "ID" + std::to_string(100000 + (i++ * 7919) % 1024);
    po_add(r, m);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(po_add_full_tally);

}  // namespace

int main(int argc, char** argv) {
  data_dir = fs::absolute(argv[0]).lexically_normal().parent_path() / "bench-data";
  // --data DIR is ours; every other word is the benchmark library's.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
      data_dir = fs::absolute(argv[++i]).lexically_normal();
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  sample_log();  // made before, not while, anything is timed
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
