// Whole-program benchmark: how long the scorers take over synthetic logs of
// several shapes, next to `wc -l` reading the same files in the same run.
//
//   log_bench [--data DIR] [--sizes MIB,...] [--cases CASE,...] [--runs N]
//             [--plan] [--help]
//
// The logs are made once in DIR (default: bench-data beside the binary) and
// kept. Before anything is written the benchmark says what it will write,
// about how much and where, and refuses when the disk there has too little
// room; --plan says it and stops. Each command runs N times (default 5), the
// commands of a case taking turns, and the median is printed with its ratio
// to wc -l over the same files, the throughput in bytes and in messages, the
// median processor time (user and system, of every thread) and the peak
// resident memory. The number of messages of each log is kept beside it in
// NAME.messages (a log without one is made again: the same bytes). Every
// shape comes in each of the sizes (default 32 and 256 MiB), to show how time
// and memory grow with size.
//
// The cases (a comma-separated choice of them, default all):
//   usual    the usual logs: long-form headers, 1 to 40 body lines
//   punct    one body line in five with ASCII punctuation where the header
//            tests look (commas, "(", "-", "=", "/", "[")
//   short    short messages, about 20 lines of at most 40 bytes, in each
//            header form (long, short and mix) and in a home-party log
//   chat     a busy evening's messages: one to three body lines of at most
//            40 bytes in each header form (the short form with ASCII commas
//            and slashes in one line in five), one or two in a home-party log
//   long     one body line in four of 300 to 510 bytes, one in 25 longer
//            than a piece of 511 bytes
//   lf       about half the lines ending in LF alone
//   archive  10,000 logs of 4 KiB and 1,000 logs of 256 KiB, each set in one
//            run, from a pool of 50 posters (whatever the sizes)
//   utf8     the usual logs kept in UTF-8, against wc -l on the UTF-8 files
//   eucjp    the same in EUC-JP
//   iso2022jp  the same in ISO-2022-JP
//   utf16    the same in UTF-16LE with the byte-order mark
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
#include "bench/encoded_copy.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

struct command {
  std::string label;
  std::string program;
  std::vector<std::string> args;
  uint64_t bytes = 0;  // what it reads, for the throughput
  std::string wc_key;  // the wc -l command it is measured against
  uint64_t messages = 0;  // in what it reads; 0: not known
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

using maker = uint64_t (*)(const std::string&, uint64_t, const log_shape&);

fs::path messages_file(const fs::path& log) { return log.string() + ".messages"; }

// The number a file holds, 0 when it holds none.
uint64_t number_in(const fs::path& file) {
  std::string text;
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    char buf[32];
    text.assign(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
  }
  return std::strtoull(text.c_str(), nullptr, 10);
}

// The number of messages kept beside a log, 0 when none is.
uint64_t messages_of(const fs::path& log) { return number_in(messages_file(log)); }

void keep_messages(const fs::path& log, uint64_t messages) {
  write_file(messages_file(log).string(), std::to_string(messages) + "\n");
}

void make_if_missing(const fs::path& path, uint64_t bytes, maker make, const log_shape& shape) {
  if (fs::exists(path) && fs::file_size(path) >= bytes && messages_of(path) > 0) return;
  std::fprintf(stderr, "making %s (%llu MiB)\n", path.c_str(),
               static_cast<unsigned long long>(bytes >> 20));
  keep_messages(path, make(path.string(), bytes, shape));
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
  std::printf("%-40s %9s %8s %8s %9s %8s %12s\n", "command (output to /dev/null)", "median s",
              "x wc -l", "MiB/s", "kmsg/s", "cpu s", "peak RSS KiB");
}

void print(const std::vector<command>& cmds, std::map<std::string, figures>& f) {
  for (const command& c : cmds) {
    const figures& x = f[c.label];
    double mib = static_cast<double>(c.bytes) / (1 << 20);
    char kmsg[16] = "-";
    if (c.messages)
      std::snprintf(kmsg, sizeof kmsg, "%.0f",
                    static_cast<double>(c.messages) / 1000 / x.median_seconds);
    std::printf("%-40s %9.3f %8.2f %8.0f %9s %8.3f %12ld\n", c.label.c_str(), x.median_seconds,
                x.median_seconds / f[c.wc_key].median_seconds, mib / x.median_seconds, kmsg,
                x.median_cpu_seconds, x.max_rss_kib);
  }
}

// The commands over one file of a forum log and one of a home-party log.
void add_commands(std::vector<command>& cmds, const fs::path& dir, const std::string& forum,
                  const std::string& hp) {
  if (!forum.empty()) {
    const uint64_t bytes = fs::file_size(dir / forum), messages = messages_of(dir / forum);
    const std::string wc = "wc -l " + forum;
    cmds.push_back({wc, "/usr/bin/wc", {"-l", forum}, bytes, wc, messages});
    cmds.push_back({"korvanel " + forum, KORVANEL_BIN, {forum}, bytes, wc, messages});
    cmds.push_back({"korvanel " + forum + " -f", KORVANEL_BIN, {forum, "-f"}, bytes, wc, messages});
  }
  if (!hp.empty()) {
    const uint64_t bytes = fs::file_size(dir / hp), messages = messages_of(dir / hp);
    const std::string wc = "wc -l " + hp;
    cmds.push_back({wc, "/usr/bin/wc", {"-l", hp}, bytes, wc, messages});
    cmds.push_back({"pelzo " + hp, PELZO_BIN, {hp}, bytes, wc, messages});
  }
}

struct shaped_logs {
  std::string name;  // file names begin with it
  bool forum = true, homeparty = true;
  log_shape shape;
  // Copies in this encoding of the logs of this shape named "usual", or
  // CP932 for none.
  text_encoding copy = text_encoding::cp932;
};

constexpr const char* case_names[] = {"usual", "punct", "short",     "chat",  "long", "lf",
                                      "archive", "utf8", "eucjp", "iso2022jp", "utf16"};

std::vector<shaped_logs> logs_of(const std::string& c) {
  if (c == "usual") return {{"usual", true, true, {}}};
  if (c == "utf8") return {{"utf8", true, true, {}, text_encoding::utf8}};
  if (c == "eucjp") return {{"eucjp", true, true, {}, text_encoding::euc_jp}};
  if (c == "iso2022jp") return {{"iso2022jp", true, true, {}, text_encoding::iso2022jp}};
  if (c == "utf16") return {{"utf16", true, true, {}, text_encoding::utf16le}};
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
  if (c == "chat") {
    log_shape s;
    s.lines_min = 1;
    s.lines_max = 3;
    s.line_bytes_max = 40;
    log_shape short_form = s, mix = s, homeparty = s;
    short_form.header = log_shape::form::short_form;
    short_form.lines_max = 2;
    short_form.punctuated_one_in = 5;
    mix.header = log_shape::form::mix;
    homeparty.lines_max = 2;
    return {{"chat-long", true, false, s},
            {"chat-short", true, false, short_form},
            {"chat-mix", true, false, mix},
            {"chat", false, true, homeparty}};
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

// A file a case reads, and how it is made when it is missing: a forum or a
// home-party log of a shape, or a copy of one in another encoding.
struct needed_log {
  enum class kind { forum, homeparty, copy };
  std::string name;  // in the data folder
  kind how = kind::forum;
  uint64_t bytes = 0;  // asked for; a log comes out up to a message longer
  log_shape shape;
  std::string from;  // the log a copy is made of
  text_encoding to = text_encoding::cp932;  // the copy's encoding
};

// One of the archive sets: `logs` logs of about `bytes` each, forum and
// home-party, in a folder of their own.
struct archive_set {
  std::string name;
  int logs = 0;
  uint64_t bytes = 0;
};

// The files of one case at the chosen sizes, in the order they are made (a
// UTF-8 copy after the log it copies), and the pairs of a forum and a
// home-party log (either may be missing) that are timed.
struct case_plan {
  std::string name;
  std::vector<needed_log> logs;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<archive_set> archives;
};

case_plan plan_case(const std::string& c, const std::vector<uint64_t>& sizes_mib) {
  case_plan p;
  p.name = c;
  if (c == "archive") {
    p.archives = {{"archive-4k", 10000, uint64_t{4} << 10}, {"archive-256k", 1000, uint64_t{256} << 10}};
    return p;
  }
  for (const shaped_logs& l : logs_of(c)) {
    for (uint64_t mib : sizes_mib) {
      const std::string n = std::to_string(mib);
      std::string names[2];
      for (int hp = 0; hp < 2; ++hp) {
        if (!(hp ? l.homeparty : l.forum)) continue;
        const std::string prefix = hp ? "homeparty-" : "forum-";
        const auto how = hp ? needed_log::kind::homeparty : needed_log::kind::forum;
        names[hp] = prefix + l.name + n + ".log";
        if (l.copy != text_encoding::cp932) {
          const std::string usual = prefix + "usual" + n + ".log";
          p.logs.push_back({usual, how, mib << 20, l.shape, ""});
          p.logs.push_back({names[hp], needed_log::kind::copy, 0, {}, usual, l.copy});
        } else {
          p.logs.push_back({names[hp], how, mib << 20, l.shape, ""});
        }
      }
      p.pairs.emplace_back(names[0], names[1]);
    }
  }
  return p;
}

// A log overshoots the size asked for by part of a message, about 700 bytes
// on average; a copy of the usual logs is about 1.45 times as long as the
// CP932 in UTF-8, 1.4 times in UTF-16 and in ISO-2022-JP, 1.07 times in
// EUC-JP (all measured on the logs as they are made).
constexpr uint64_t overshoot_bytes = 700;

double growth(text_encoding e) {
  switch (e) {
    case text_encoding::utf8:
      return 1.45;
    case text_encoding::utf16le:
    case text_encoding::utf16be:
      return 1.4;
    case text_encoding::iso2022jp:
      return 1.4;
    default:
      return 1.07;
  }
}

bool missing(const fs::path& dir, const needed_log& l) {
  const fs::path path = dir / l.name;
  if (l.how == needed_log::kind::copy) return !fs::exists(path) || messages_of(path) == 0;
  return !(fs::exists(path) && fs::file_size(path) >= l.bytes && messages_of(path) > 0);
}

fs::path archive_done(const fs::path& dir, const archive_set& a, bool forum) {
  return dir / a.name / (forum ? "forum-complete" : "homeparty-complete");
}

// What a run still has to write: the bytes (about) and the files of each
// case, a file that several cases read counted once, with the first.
struct write_plan {
  struct part {
    std::string name;
    uint64_t bytes = 0;
    uint64_t files = 0;
  };
  std::vector<part> parts;
  uint64_t bytes = 0;
};

write_plan plan_writes(const fs::path& dir, const std::vector<case_plan>& cases) {
  write_plan w;
  std::set<std::string> counted;
  std::map<std::string, uint64_t> made_bytes;  // of the logs counted, for their copies
  for (const case_plan& c : cases) {
    write_plan::part part{c.name};
    for (const needed_log& l : c.logs) {
      if (!counted.insert(l.name).second || !missing(dir, l)) continue;
      uint64_t bytes = l.bytes + overshoot_bytes;
      if (l.how == needed_log::kind::copy) {
        const fs::path from = dir / l.from;
        const uint64_t source = made_bytes.count(l.from) ? made_bytes[l.from]
                                : fs::exists(from)       ? fs::file_size(from)
                                                         : 0;
        bytes = static_cast<uint64_t>(static_cast<double>(source) * growth(l.to));
      }
      made_bytes[l.name] = bytes;
      part.bytes += bytes;
      ++part.files;
    }
    for (const archive_set& a : c.archives) {
      for (bool forum : {true, false}) {
        if (fs::exists(archive_done(dir, a, forum))) continue;
        part.bytes += static_cast<uint64_t>(a.logs) * (a.bytes + overshoot_bytes);
        part.files += static_cast<uint64_t>(a.logs);
      }
    }
    if (part.files == 0) continue;
    w.bytes += part.bytes;
    w.parts.push_back(part);
  }
  return w;
}

std::string gb(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  return text;
}

// The free space where `dir` is, or is to be made.
uint64_t free_bytes(fs::path dir) {
  std::error_code error;
  dir = fs::absolute(dir, error);
  while (!dir.empty() && !fs::exists(dir, error) && dir != dir.parent_path()) dir = dir.parent_path();
  const fs::space_info space = fs::space(dir, error);
  return error ? UINT64_MAX : space.available;
}

// Makes the files of a case that are missing.
void make_logs(const fs::path& dir, const case_plan& c) {
  for (const needed_log& l : c.logs) {
    switch (l.how) {
      case needed_log::kind::forum:
        make_if_missing(dir / l.name, l.bytes, write_forum_log, l.shape);
        break;
      case needed_log::kind::homeparty:
        make_if_missing(dir / l.name, l.bytes, write_homeparty_log, l.shape);
        break;
      case needed_log::kind::copy:
        if (!fs::exists(dir / l.name))
          make_encoded_copy((dir / l.from).string(), (dir / l.name).string(), l.to);
        keep_messages(dir / l.name, messages_of(dir / l.from));
        break;
    }
  }
}

// A set of logs in a folder of its own, each a few messages from a pool of
// 50 posters, numbered on from the log before.
std::vector<std::string> make_archive(const fs::path& dir, const archive_set& a, bool forum) {
  const fs::path folder = dir / a.name;
  std::vector<std::string> files;
  for (int i = 0; i < a.logs; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "%c%05d.log", forum ? 'f' : 'h', i);
    files.push_back(a.name + "/" + file);
  }
  const fs::path done = archive_done(dir, a, forum);
  if (fs::exists(done)) return files;
  std::fprintf(stderr, "making %s (%d %s logs of %llu KiB)\n", folder.c_str(), a.logs,
               forum ? "forum" : "home-party", static_cast<unsigned long long>(a.bytes >> 10));
  fs::create_directories(folder);
  // About 900 bytes a message in the usual shape.
  const unsigned per_log = static_cast<unsigned>(a.bytes / 900 + 1);
  uint64_t messages = 0;
  for (int i = 0; i < a.logs; ++i) {
    log_shape s;
    s.posters = 50;
    s.seed = 7000 + static_cast<uint64_t>(i);
    s.first_number = 1 + (static_cast<unsigned>(i) * per_log) % 64000;
    if (forum)
      messages += write_forum_log((dir / files[i]).string(), a.bytes, s);
    else
      messages += write_homeparty_log((dir / files[i]).string(), a.bytes, s);
  }
  // The mark that the set is complete holds its number of messages.
  write_file(done.string(), std::to_string(messages) + "\n");
  return files;
}

std::vector<command> archive_commands(const fs::path& dir, const archive_set& a) {
  std::vector<command> cmds;
  const std::vector<std::string> forum = make_archive(dir, a, true);
  const std::vector<std::string> hp = make_archive(dir, a, false);
  uint64_t forum_bytes = 0, hp_bytes = 0;
  for (const auto& f : forum) forum_bytes += fs::file_size(dir / f);
  for (const auto& f : hp) hp_bytes += fs::file_size(dir / f);
  std::vector<std::string> wc_forum = {"-l"}, wc_hp = {"-l"};
  wc_forum.insert(wc_forum.end(), forum.begin(), forum.end());
  wc_hp.insert(wc_hp.end(), hp.begin(), hp.end());
  std::vector<std::string> forum_f = forum;
  forum_f.push_back("-f");
  const std::string set = std::to_string(a.logs) + " x " + std::to_string(a.bytes >> 10) + " KiB";
  const std::string wf = "wc -l " + set + " forum", wh = "wc -l " + set + " home";
  const uint64_t fm = number_in(archive_done(dir, a, true)), hm = number_in(archive_done(dir, a, false));
  cmds.push_back({wf, "/usr/bin/wc", wc_forum, forum_bytes, wf, fm});
  cmds.push_back({"korvanel " + set, KORVANEL_BIN, forum, forum_bytes, wf, fm});
  cmds.push_back({"korvanel " + set + " -f", KORVANEL_BIN, forum_f, forum_bytes, wf, fm});
  cmds.push_back({wh, "/usr/bin/wc", wc_hp, hp_bytes, wh, hm});
  cmds.push_back({"pelzo " + set, PELZO_BIN, hp, hp_bytes, wh, hm});
  return cmds;
}

struct settings {
  fs::path data;
  int runs = 5;
  std::vector<uint64_t> sizes_mib = {32, 256};
  std::vector<std::string> cases = {std::begin(case_names), std::end(case_names)};
  bool plan_only = false;
};

void usage(std::FILE* to, const fs::path& default_data) {
  std::fprintf(to,
               "usage: log_bench [--data DIR] [--sizes MIB,...] [--cases CASE,...] [--runs N]\n"
               "                 [--plan] [--help]\n"
               "Times korvanel and pelzo over synthetic logs, next to wc -l on the same files.\n"
               "The logs are made once and kept; before anything is written, log_bench says\n"
               "how much it will write and where, and stops when the disk has too little room.\n"
               "  --data DIR     where the logs are made and kept\n"
               "                 (default %s)\n"
               "  --sizes LIST   the sizes of each shape's logs in MiB (default 32,256);\n"
               "                 --sizes 32 writes far less (the archive sets keep theirs)\n"
               "  --cases LIST   some of the cases (default all):\n"
               "                 usual punct short chat long lf archive utf8 eucjp\n"
               "                 iso2022jp utf16\n"
               "  --runs N       timed runs of each command, after one that warms the cache\n"
               "                 (default 5)\n"
               "  --plan         say what would be written, and where, and stop\n"
               "  --help         this text\n",
               default_data.c_str());
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  return items;
}

bool positive_number(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return value > 0;
}

// The settings of the command line, or the exit status when the command line
// was a request for the usage (0) or wrong (2).
int parse(int argc, char** argv, settings& s) {
  const fs::path default_data = s.data;
  auto wrong = [&](const std::string& why) {
    std::fprintf(stderr, "log_bench: %s\n(log_bench --help shows the usage)\n", why.c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout, default_data);
      return 0;
    }
    if (a == "--plan") {
      s.plan_only = true;
      continue;
    }
    // --dir is the older name of --data.
    const bool takes_value =
        a == "--data" || a == "--dir" || a == "--runs" || a == "--sizes" || a == "--cases";
    if (!takes_value) return wrong("unknown option " + a);
    if (i + 1 == argc) return wrong(a + " needs a value");
    const std::string v = argv[++i];
    if (a == "--data" || a == "--dir") {
      if (v.empty()) return wrong(a + " needs a folder");
      s.data = v;
    } else if (a == "--runs") {
      uint64_t n = 0;
      if (!positive_number(v, n) || n > 1000) return wrong("--runs takes a number from 1 to 1000, not " + v);
      s.runs = static_cast<int>(n);
    } else if (a == "--sizes") {
      s.sizes_mib.clear();
      for (const std::string& size : split(v)) {
        uint64_t mib = 0;
        if (!positive_number(size, mib) || mib > (uint64_t{1} << 20))
          return wrong("--sizes takes sizes in MiB, such as 32,256, not " + v);
        if (std::find(s.sizes_mib.begin(), s.sizes_mib.end(), mib) == s.sizes_mib.end())
          s.sizes_mib.push_back(mib);
      }
      if (s.sizes_mib.empty()) return wrong("--sizes takes sizes in MiB, such as 32,256");
      std::sort(s.sizes_mib.begin(), s.sizes_mib.end());
    } else {
      s.cases = split(v);
      std::string known;
      for (const char* name : case_names) known += std::string(" ") + name;
      if (s.cases.empty()) return wrong("--cases takes some of:" + known);
      for (const std::string& c : s.cases)
        if (std::find(std::begin(case_names), std::end(case_names), c) == std::end(case_names))
          return wrong("no case \"" + c + "\"; the cases are:" + known);
    }
  }
  return -1;
}

// Says what is to be written, and where, before anything is (on `to`);
// false when the disk there has too little room for it.
bool announce(std::FILE* to, const settings& s, const std::vector<case_plan>& cases,
              const write_plan& w) {
  if (w.bytes == 0) {
    std::fprintf(to, "log_bench: the logs are all made already, in %s\n", s.data.c_str());
    return true;
  }
  std::fprintf(to,
               "log_bench: %s the synthetic logs in\n  %s\n"
               "about %s in all, kept there for later runs (remove the folder to free it):\n",
               s.plan_only ? "would write" : "writes", s.data.c_str(), gb(w.bytes).c_str());
  for (const write_plan::part& p : w.parts)
    std::fprintf(to, "  %-9s %7llu MiB in %llu logs\n", p.name.c_str(),
                 static_cast<unsigned long long>(p.bytes >> 20),
                 static_cast<unsigned long long>(p.files));
  std::fprintf(to, "Elsewhere: --data DIR. Less: --cases LIST, only some of the cases");
  if (s.sizes_mib.size() > 1) {
    const uint64_t least = s.sizes_mib.front();
    std::vector<case_plan> small;
    for (const case_plan& c : cases) small.push_back(plan_case(c.name, {least}));
    std::fprintf(to, ";\n  or --sizes %llu, only the %llu MiB logs (about %s)",
                 static_cast<unsigned long long>(least), static_cast<unsigned long long>(least),
                 gb(plan_writes(s.data, small).bytes).c_str());
  }
  std::fprintf(to, ".\n");
  const uint64_t room = free_bytes(s.data);
  // Small files take whole blocks, and the disk is not ours alone.
  const uint64_t wanted = w.bytes + w.bytes / 10;
  if (room < wanted) {
    std::fprintf(to, "log_bench: there is room for %s only; nothing %s written\n",
                 gb(room).c_str(), s.plan_only ? "would be" : "was");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  settings s;
  s.data = fs::absolute(argv[0]).lexically_normal().parent_path() / "bench-data";
  if (const int status = parse(argc, argv, s); status >= 0) return status;
  s.data = fs::absolute(s.data).lexically_normal();

  std::vector<case_plan> cases;
  for (const std::string& c : s.cases) cases.push_back(plan_case(c, s.sizes_mib));
  const write_plan w = plan_writes(s.data, cases);
  if (!announce(s.plan_only ? stdout : stderr, s, cases, w)) return 1;
  if (s.plan_only) return 0;

  fs::create_directories(s.data);
  const fs::path dir = s.data;
  if (!fs::exists(dir / "id.lst")) write_id_list((dir / "id.lst").string());

  print_header();
  for (const case_plan& c : cases) {
    for (const archive_set& a : c.archives) {
      std::vector<command> cmds = archive_commands(dir, a);
      std::map<std::string, figures> f = measure(cmds, dir, s.runs);
      std::printf("\n");
      print(cmds, f);
    }
    if (c.pairs.empty()) continue;
    make_logs(dir, c);
    std::vector<command> cmds;
    for (const auto& [forum, hp] : c.pairs) add_commands(cmds, dir, forum, hp);
    std::map<std::string, figures> f = measure(cmds, dir, s.runs);
    std::printf("\n");
    print(cmds, f);
    // How the biggest log's figures grow from the smallest one's.
    if (s.sizes_mib.size() > 1) {
      const std::string small = std::to_string(s.sizes_mib.front()) + ".log";
      const std::string big = std::to_string(s.sizes_mib.back()) + ".log";
      for (const command& cmd : cmds) {
        const std::size_t at = cmd.label.find(small);
        if (at == std::string::npos) continue;
        std::string big_label = cmd.label;
        big_label.replace(at, small.size(), big);
        if (!f.count(big_label)) continue;
        std::printf("  %-38s growth: time x %.2f, memory x %.2f\n", big_label.c_str(),
                    f[big_label].median_seconds / f[cmd.label].median_seconds,
                    static_cast<double>(f[big_label].max_rss_kib) / f[cmd.label].max_rss_kib);
      }
    }
    std::fflush(stdout);
  }
  return 0;
}
