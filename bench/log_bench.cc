// Whole-program benchmark: how long the scorers take over synthetic logs of
// several shapes, next to `wc -l` reading the same files in the same run.
//
//   log_bench [--dir DIR] [--runs N] [--big MIB] [--small MIB] [--cases LIST]
//
// The logs are made once in DIR (default: bench-data beside the binary) and
// kept. Each command runs N times (default 5), the commands of a case taking
// turns, and the median is printed with its ratio to wc -l over the same
// files, the throughput, the median processor time (user and system, of
// every thread) and the peak resident memory. Every shape comes in two sizes
// (default 32 and 256 MiB), to show how time and memory grow with size.
//
// The cases (LIST is a comma-separated choice of them, default all):
//   usual    the usual logs: long-form headers, 1 to 40 body lines
//   punct    one body line in five with ASCII punctuation where the header
//            tests look (commas, "(", "-", "=", "/", "[")
//   short    short messages, about 20 lines of at most 40 bytes, in each
//            header form (long, short and mix) and in a home-party log
//   long     one body line in four of 300 to 510 bytes, one in 25 longer
//            than a piece of 511 bytes
//   lf       about half the lines ending in LF alone
//   archive  10,000 logs of 4 KiB and 1,000 logs of 256 KiB, each set in one
//            run, from a pool of 50 posters
//   utf8     the usual logs kept in UTF-8, against wc -l on the UTF-8 files
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/make_logs.h"
#include "bench/utf8_copy.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

struct command {
  std::string label;
  std::string program;
  std::vector<std::string> args;
  uint64_t bytes = 0;  // what it reads, for the throughput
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

using maker = void (*)(const std::string&, uint64_t, const log_shape&);

void make_if_missing(const fs::path& path, uint64_t bytes, maker make, const log_shape& shape) {
  if (fs::exists(path) && fs::file_size(path) >= bytes) return;
  std::fprintf(stderr, "making %s (%llu MiB)\n", path.c_str(),
               static_cast<unsigned long long>(bytes >> 20));
  make(path.string(), bytes, shape);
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

void print_header() {
  std::printf("%-40s %9s %8s %8s %8s %12s\n", "command (output to /dev/null)", "median s",
              "x wc -l", "MiB/s", "cpu s", "peak RSS KiB");
}

void print(const std::vector<command>& cmds, std::map<std::string, figures>& f) {
  for (const command& c : cmds) {
    const figures& x = f[c.label];
    double mib = static_cast<double>(c.bytes) / (1 << 20);
    std::printf("%-40s %9.3f %8.2f %8.0f %8.3f %12ld\n", c.label.c_str(), x.median_seconds,
                x.median_seconds / f[c.wc_key].median_seconds, mib / x.median_seconds,
                x.median_cpu_seconds, x.max_rss_kib);
  }
}

// The commands over one file of a forum log and one of a home-party log.
void add_commands(std::vector<command>& cmds, const fs::path& dir, const std::string& forum,
                  const std::string& hp) {
  if (!forum.empty()) {
    const uint64_t bytes = fs::file_size(dir / forum);
    const std::string wc = "wc -l " + forum;
    cmds.push_back({wc, "/usr/bin/wc", {"-l", forum}, bytes, wc});
    cmds.push_back({"korvanel " + forum, KORVANEL_BIN, {forum}, bytes, wc});
    cmds.push_back({"korvanel " + forum + " -f", KORVANEL_BIN, {forum, "-f"}, bytes, wc});
  }
  if (!hp.empty()) {
    const uint64_t bytes = fs::file_size(dir / hp);
    const std::string wc = "wc -l " + hp;
    cmds.push_back({wc, "/usr/bin/wc", {"-l", hp}, bytes, wc});
    cmds.push_back({"pelzo " + hp, PELZO_BIN, {hp}, bytes, wc});
  }
}

struct shaped_logs {
  std::string name;  // file names begin with it
  bool forum = true, homeparty = true;
  log_shape shape;
  bool utf8 = false;  // UTF-8 copies of the logs of this shape named "usual"
};

std::vector<shaped_logs> logs_of(const std::string& c) {
  if (c == "usual") return {{"usual", true, true, {}}};
  if (c == "utf8") return {{"utf8", true, true, {}, true}};
  if (c == "punct") {
    log_shape s;
    s.punctuated_one_in = 5;
    return {{"punct", true, true, s}};
  }
  if (c == "short") {
    log_shape s;
    s.lines_min = 16;
    s.lines_max = 24;
    s.line_bytes_max = 40;
    log_shape short_form = s, mix = s;
    short_form.header = log_shape::form::short_form;
    mix.header = log_shape::form::mix;
    return {{"short-long", true, true, s},
            {"short-short", true, false, short_form},
            {"short-mix", true, false, mix}};
  }
  if (c == "long") {
    log_shape s;
    s.long_one_in = 4;
    s.over_long_one_in = 25;
    return {{"long", true, true, s}};
  }
  if (c == "lf") {
    log_shape s;
    s.lf_only_some = true;
    return {{"lf", true, true, s}};
  }
  return {};
}

// A set of logs in a folder of its own, each a few messages from a pool of
// 50 posters, numbered on from the log before.
std::vector<std::string> make_archive(const fs::path& dir, const std::string& name, int logs,
                                      uint64_t bytes, bool forum) {
  const fs::path folder = dir / name;
  std::vector<std::string> files;
  for (int i = 0; i < logs; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "%c%05d.log", forum ? 'f' : 'h', i);
    files.push_back(name + "/" + file);
  }
  const fs::path done = folder / (forum ? "forum-complete" : "homeparty-complete");
  if (fs::exists(done)) return files;
  std::fprintf(stderr, "making %s (%d logs of %llu KiB)\n", folder.c_str(), logs,
               static_cast<unsigned long long>(bytes >> 10));
  fs::create_directories(folder);
  // About 900 bytes a message in the usual shape.
  const unsigned per_log = static_cast<unsigned>(bytes / 900 + 1);
  for (int i = 0; i < logs; ++i) {
    log_shape s;
    s.posters = 50;
    s.seed = 7000 + static_cast<uint64_t>(i);
    s.first_number = 1 + (static_cast<unsigned>(i) * per_log) % 64000;
    if (forum)
      write_forum_log((dir / files[i]).string(), bytes, s);
    else
      write_homeparty_log((dir / files[i]).string(), bytes, s);
  }
  write_file(done.string(), "");
  return files;
}

std::vector<command> archive_commands(const fs::path& dir, const std::string& name, int logs,
                                      uint64_t bytes) {
  std::vector<command> cmds;
  const std::vector<std::string> forum = make_archive(dir, name, logs, bytes, true);
  const std::vector<std::string> hp = make_archive(dir, name, logs, bytes, false);
  uint64_t forum_bytes = 0, hp_bytes = 0;
  for (const auto& f : forum) forum_bytes += fs::file_size(dir / f);
  for (const auto& f : hp) hp_bytes += fs::file_size(dir / f);
  std::vector<std::string> wc_forum = {"-l"}, wc_hp = {"-l"};
  wc_forum.insert(wc_forum.end(), forum.begin(), forum.end());
  wc_hp.insert(wc_hp.end(), hp.begin(), hp.end());
  std::vector<std::string> forum_f = forum;
  forum_f.push_back("-f");
  const std::string set = std::to_string(logs) + " x " + std::to_string(bytes >> 10) + " KiB";
  const std::string wf = "wc -l " + set + " forum", wh = "wc -l " + set + " home";
  cmds.push_back({wf, "/usr/bin/wc", wc_forum, forum_bytes, wf});
  cmds.push_back({"korvanel " + set, KORVANEL_BIN, forum, forum_bytes, wf});
  cmds.push_back({"korvanel " + set + " -f", KORVANEL_BIN, forum_f, forum_bytes, wf});
  cmds.push_back({wh, "/usr/bin/wc", wc_hp, hp_bytes, wh});
  cmds.push_back({"pelzo " + set, PELZO_BIN, hp, hp_bytes, wh});
  return cmds;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = fs::path(argv[0]).parent_path() / "bench-data";
  int runs = 5;
  uint64_t big = 256, small = 32;
  std::string chosen = "usual,punct,short,long,lf,archive,utf8";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--dir") dir = argv[i + 1];
    else if (a == "--runs") runs = std::atoi(argv[i + 1]);
    else if (a == "--big") big = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--small") small = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--cases") chosen = argv[i + 1];
  }
  std::vector<std::string> cases;
  std::stringstream list(chosen);
  for (std::string c; std::getline(list, c, ',');) cases.push_back(c);
  fs::create_directories(dir);
  write_id_list((dir / "id.lst").string());

  print_header();
  for (const std::string& c : cases) {
    if (c == "archive") {
      for (auto [logs, bytes] : {std::pair{10000, uint64_t{4} << 10}, {1000, uint64_t{256} << 10}}) {
        const std::string name = "archive-" + std::to_string(bytes >> 10) + "k";
        std::vector<command> cmds = archive_commands(dir, name, logs, bytes);
        std::map<std::string, figures> f = measure(cmds, dir, runs);
        std::printf("\n");
        print(cmds, f);
      }
      continue;
    }
    const std::vector<shaped_logs> logs = logs_of(c);
    if (logs.empty()) {
      std::fprintf(stderr, "log_bench: no case %s\n", c.c_str());
      return 2;
    }
    std::vector<command> cmds;
    for (const shaped_logs& l : logs) {
      for (uint64_t mib : {small, big}) {
        const std::string n = std::to_string(mib);
        std::string forum, hp;
        if (l.forum) {
          forum = "forum-" + l.name + n + ".log";
          const std::string made = l.utf8 ? "forum-usual" + n + ".log" : forum;
          make_if_missing(dir / made, mib << 20, write_forum_log, l.shape);
          if (l.utf8) make_utf8_copy((dir / made).string(), (dir / forum).string());
        }
        if (l.homeparty) {
          hp = "homeparty-" + l.name + n + ".log";
          const std::string made = l.utf8 ? "homeparty-usual" + n + ".log" : hp;
          make_if_missing(dir / made, mib << 20, write_homeparty_log, l.shape);
          if (l.utf8) make_utf8_copy((dir / made).string(), (dir / hp).string());
        }
        add_commands(cmds, dir, forum, hp);
      }
    }
    std::map<std::string, figures> f = measure(cmds, dir, runs);
    std::printf("\n");
    print(cmds, f);
    // How the big log's figures grow from the small one's.
    const std::string s = std::to_string(small) + ".log", b = std::to_string(big) + ".log";
    for (const command& cmd : cmds) {
      const std::size_t at = cmd.label.find(s);
      if (at == std::string::npos) continue;
      std::string big_label = cmd.label;
      big_label.replace(at, s.size(), b);
      if (!f.count(big_label)) continue;
      std::printf("  %-38s growth: time x %.2f, memory x %.2f\n", big_label.c_str(),
                  f[big_label].median_seconds / f[cmd.label].median_seconds,
                  static_cast<double>(f[big_label].max_rss_kib) / f[cmd.label].max_rss_kib);
    }
    std::fflush(stdout);
  }
  return 0;
}
