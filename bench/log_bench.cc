// Whole-program benchmark: how long the scorers take over large synthetic
// logs, next to `wc -l` reading the same files in the same run.
//
//   log_bench [--dir DIR] [--runs N] [--big MIB] [--small MIB]
//
// The logs are made once in DIR (default: bench-data beside the binary) and
// kept; each command runs N times (default 5), the commands taking turns, and
// the median is printed with its ratio to wc -l, the throughput, the median
// processor time (user and system, of every thread) and the peak resident
// memory. The small log shows how time and memory grow with size.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/make_logs.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

struct command {
  std::string label;
  std::string program;
  std::vector<std::string> args;
  std::string log;     // the file it reads, for the throughput
  std::string wc_key;  // the wc -l command it is measured against
};

struct figures {
  double median_seconds = 0;
  long max_rss_kib = 0;
  double median_cpu_seconds = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void make_if_missing(const fs::path& path, uint64_t bytes, void (*make)(const std::string&, uint64_t)) {
  if (fs::exists(path) && fs::file_size(path) >= bytes) return;
  std::fprintf(stderr, "making %s (%llu MiB)\n", path.c_str(),
               static_cast<unsigned long long>(bytes >> 20));
  make(path.string(), bytes);
}

std::map<std::string, figures> measure(const std::vector<command>& cmds, const fs::path& dir,
                                       int runs) {
  std::map<std::string, std::vector<double>> times, cpu;
  std::map<std::string, long> rss;
  for (int run = 0; run <= runs; ++run) {  // run 0 warms the page cache
    for (const command& c : cmds) {
      process_request req;
      req.program = c.program;
      req.args = c.args;
      req.cwd = dir.string();
      req.env = {"PATH=/usr/bin:/bin"};
      req.stdout_path = "/dev/null";
      req.stderr_path = "/dev/null";
      req.timeout_seconds = 0;
      process_result r = run_process(req);
      if (run == 0) continue;
      times[c.label].push_back(r.wall_seconds);
      cpu[c.label].push_back(r.cpu_seconds);
      rss[c.label] = std::max(rss[c.label], r.max_rss_kib);
    }
  }
  std::map<std::string, figures> out;
  for (const command& c : cmds)
    out[c.label] = {median(times[c.label]), rss[c.label], median(cpu[c.label])};
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = fs::path(argv[0]).parent_path() / "bench-data";
  int runs = 5;
  uint64_t big = 256, small = 32;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--dir") dir = argv[i + 1];
    else if (a == "--runs") runs = std::atoi(argv[i + 1]);
    else if (a == "--big") big = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--small") small = std::strtoull(argv[i + 1], nullptr, 10);
  }
  fs::create_directories(dir);
  write_id_list((dir / "id.lst").string());

  std::vector<command> cmds;
  std::map<std::string, uint64_t> sizes;
  for (uint64_t mib : {small, big}) {
    std::string n = std::to_string(mib);
    std::string forum = "forum" + n + ".log", hp = "homeparty" + n + ".log";
    make_if_missing(dir / forum, mib << 20, write_forum_log);
    std::string wc_forum = "wc -l " + forum, wc_hp = "wc -l " + hp;
    cmds.push_back({wc_forum, "/usr/bin/wc", {"-l", forum}, forum, wc_forum});
    cmds.push_back({"korvanel " + forum, KORVANEL_BIN, {forum}, forum, wc_forum});
    cmds.push_back({"korvanel " + forum + " -f", KORVANEL_BIN, {forum, "-f"}, forum, wc_forum});
#ifdef PELZO_BIN
    make_if_missing(dir / hp, mib << 20, write_homeparty_log);
    cmds.push_back({wc_hp, "/usr/bin/wc", {"-l", hp}, hp, wc_hp});
    cmds.push_back({"pelzo " + hp, PELZO_BIN, {hp}, hp, wc_hp});
#endif
    sizes[forum] = fs::file_size(dir / forum);
    if (fs::exists(dir / hp)) sizes[hp] = fs::file_size(dir / hp);
  }

  std::map<std::string, figures> f = measure(cmds, dir, runs);
  std::printf("%-34s %10s %9s %9s %9s %12s\n", "command (output to /dev/null)", "median s",
              "x wc -l", "MiB/s", "cpu s", "peak RSS KiB");
  for (const command& c : cmds) {
    const figures& x = f[c.label];
    double mib = static_cast<double>(sizes[c.log]) / (1 << 20);
    std::printf("%-34s %10.3f %9.2f %9.0f %9.3f %12ld\n", c.label.c_str(), x.median_seconds,
                x.median_seconds / f[c.wc_key].median_seconds, mib / x.median_seconds,
                x.median_cpu_seconds, x.max_rss_kib);
  }
  std::printf("\n%-34s %10s %12s\n", "growth from the small log", "time x", "memory x");
  std::string s = std::to_string(small), b = std::to_string(big);
  for (const command& c : cmds) {
    if (c.label.find(s + ".log") == std::string::npos) continue;
    std::string big_label = c.label;
    big_label.replace(big_label.find(s + ".log"), s.size(), b);
    if (!f.count(big_label)) continue;
    std::printf("%-34s %10.2f %12.2f\n", c.label.c_str(),
                f[big_label].median_seconds / f[c.label].median_seconds,
                static_cast<double>(f[big_label].max_rss_kib) / f[c.label].max_rss_kib);
  }
  return 0;
}
