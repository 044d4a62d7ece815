// Command-line cases: each folder under tests/cases/<program>/ is one run of
// the built program, with its arguments, input files and the exact bytes it
// must produce. See tests/cases/README.md for the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tests/support/fixture_text.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

// The system the programs were built for, "posix" or "windows". On Windows
// the programs write their console streams in text mode, each LF as CR LF,
// and take their command-line words as UTF-16 text.
constexpr std::string_view platform = CASES_PLATFORM;
constexpr bool on_windows = platform == "windows";

// Paths as UTF-8 text and back: the names of fixtures are UTF-8 in the
// source tree, and on Windows the process support takes UTF-8 too. On POSIX
// systems both are the bytes as they are.
std::string text_of(const fs::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}
fs::path path_of(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

struct program_case {
  std::string program;  // korvanel or pelzo
  fs::path dir;
  std::string name;
};

void PrintTo(const program_case& c, std::ostream* os) { *os << c.dir.string(); }

fs::path binary_for(const std::string& program) {
  // Absolute in the system's own form (under Wine the build's paths are on
  // drive Z:).
  if (program == "korvanel") return fs::absolute(KORVANEL_BIN);
#ifdef PELZO_BIN
  if (program == "pelzo") return fs::absolute(PELZO_BIN);
#endif
  return {};
}

std::vector<program_case> find_cases() {
  std::vector<program_case> cases;
  fs::path root = fs::absolute(CASES_DIR);
  if (!fs::exists(root)) return cases;
  for (const auto& program : fs::directory_iterator(root)) {
    if (!program.is_directory()) continue;
    for (const auto& c : fs::directory_iterator(program.path())) {
      if (!c.is_directory()) continue;
      std::string name = program.path().filename().string() + "_" + c.path().filename().string();
      std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
      cases.push_back({program.path().filename().string(), c.path(), name});
    }
  }
  std::sort(cases.begin(), cases.end(),
            [](const program_case& a, const program_case& b) { return a.name < b.name; });
  return cases;
}

// Copies files/ into the run's directory; a file named .keep only makes its
// folder.
void copy_fixtures(const fs::path& from, const fs::path& to, const std::string& dir) {
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    fs::path rel = fs::relative(e.path(), from);
    if (e.is_directory()) {
      fs::create_directories(to / rel);
      continue;
    }
    fs::create_directories((to / rel).parent_path());
    if (rel.filename() == ".keep") continue;
    if (rel.extension() == ".link") {
      // A symbolic link to the path the file holds.
      std::string target = read_file(e.path());
      target = target.substr(0, target.find('\n'));
      if (target.empty()) throw std::runtime_error("a .link names no path");
      fs::create_symlink(path_of(target), to / rel.parent_path() / rel.stem());
      continue;
    }
    fixture_name f = target_name(text_of(rel.filename()));
    write_file(to / rel.parent_path() / path_of(f.target), fixture_bytes(e.path(), f, dir));
  }
}

std::string listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Lexically: relative() would follow a link to the file it leads to.
    std::u8string name = e.path().lexically_relative(dir).generic_u8string();
    std::string line(name.begin(), name.end());
    if (e.is_symlink()) {
      std::u8string to = fs::read_symlink(e.path()).generic_u8string();
      line += " -> " + std::string(to.begin(), to.end());
    } else if (e.is_directory()) {
      line += "/";
    }
    names.insert(line);
  }
  std::string out;
  for (const auto& n : names) out += n + "\n";
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The two texts in readable form, with the first line where they part.
std::string difference(const std::string& want_bytes, const std::string& got_bytes) {
  std::string want = cp932_to_fixture(want_bytes), got = cp932_to_fixture(got_bytes);
  auto w = lines_of(want), g = lines_of(got);
  std::size_t i = 0;
  while (i < w.size() && i < g.size() && w[i] == g[i]) ++i;
  std::string out = "first difference at line " + std::to_string(i + 1) + "\n";
  out += "  expected: " + (i < w.size() ? w[i] : std::string("(end)")) + "\n";
  out += "  actual:   " + (i < g.size() ? g[i] : std::string("(end)")) + "\n";
  out += "--- expected ---\n" + want + "\n--- actual ---\n" + got + "\n";
  return out;
}

bool updating() {
  const char* u = std::getenv("UPDATE_CASES");
  return u && *u == '1';
}

std::string optional_file(const fs::path& p) { return fs::exists(p) ? read_file(p) : ""; }

// What the console streams carry for an expected text: on Windows each LF
// as CR LF.
std::string console_text(std::string text) { return on_windows ? with_crlf(text) : text; }

// The reverse, for UPDATE_CASES: each CR LF of a Windows run as LF.
std::string uncrlf(const std::string& text) { return on_windows ? without_crlf(text) : text; }

// The platform a case or a run is for, when its `platform` file names one,
// with the reason on the lines after it.
struct platform_note {
  bool applies = true;
  std::string reason;
};

platform_note platform_of(const fs::path& dir) {
  platform_note note;
  if (!fs::exists(dir / "platform")) return note;
  std::istringstream in(read_file(dir / "platform"));
  std::string only;
  in >> only;
  note.applies = only == platform;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) note.reason += (note.reason.empty() ? "" : " ") + line;
  if (only != "posix" && only != "windows")
    throw std::runtime_error(text_of(dir / "platform") + " names no platform");
  return note;
}

class cli : public testing::TestWithParam<program_case> {};

// Copies the program to the path that `program_copy` names inside the working
// directory and gives the copy's path, so that a run can find files beside
// the program.
fs::path copy_program(const fs::path& program, const fs::path& step, const fs::path& work) {
  std::vector<std::string> lines = lines_of(read_file(step / "program_copy"));
  if (lines.empty() || lines[0].empty()) throw std::runtime_error("program_copy names no path");
  fs::path copy = work / path_of(lines[0]);
  fs::create_directories(copy.parent_path());
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

// The folders of `root_folders` made at the root of the working directory's
// drive for one run (Windows only); those that were not there before go
// again when the run is over.
class root_folders {
 public:
  root_folders(const fs::path& step, const fs::path& work) {
    if (!fs::exists(step / "root_folders")) return;
    if (!on_windows) throw std::runtime_error("root_folders is for Windows cases");
    for (const std::string& name : lines_of(read_file(step / "root_folders"))) {
      if (name.empty()) continue;
      fs::path folder = work.root_path() / path_of(name);
      if (fs::create_directory(folder)) made_.push_back(folder);
    }
  }
  ~root_folders() {
    std::error_code ec;
    for (const fs::path& f : made_) fs::remove_all(f, ec);
  }
  root_folders(const root_folders&) = delete;
  root_folders& operator=(const root_folders&) = delete;

 private:
  std::vector<fs::path> made_;
};

// One run of the program in `work`, as the files of `step` describe it.
void run_step(const fs::path& step, const fs::path& program, const fs::path& work,
              const fs::path& io_dir) {
  const std::string dir = text_of(work);
  process_request req;
  req.program = text_of(program);
  req.cwd = dir;
  if (fs::exists(step / "program_copy")) req.program = text_of(copy_program(program, step, work));
  for (const auto& a : lines_of(optional_file(step / "args")))
    req.args.push_back(on_windows ? fixture_to_utf8(a, dir) : fixture_to_cp932(a, dir));
  req.env = {"PATH=/usr/bin:/bin"};
  for (const auto& e : lines_of(optional_file(step / "env")))
    if (!e.empty()) req.env.push_back(fixture_to_cp932(e, dir));
  if (fs::exists(step / "stdin")) {
    req.stdin_path = text_of(io_dir / "stdin");
    write_file(io_dir / "stdin", fixture_to_cp932(read_file(step / "stdin"), dir));
  }
  if (fs::exists(step / "fsize_limit"))
    req.file_size_limit = std::stol(read_file(step / "fsize_limit"));
  // A stream sent elsewhere (/dev/full) is not compared. Wine has the
  // device; a system that cannot open it cannot make the run.
  for (const char* stream : {"stdout", "stderr"}) {
    const fs::path to = step / (std::string(stream) + "_to");
    if (!fs::exists(to)) continue;
    std::vector<std::string> lines = lines_of(read_file(to));
    if (lines.empty() || lines[0].empty()) throw std::runtime_error(text_of(to) + " names no path");
    if (!std::ofstream(path_of(lines[0]), std::ios::app))
      GTEST_SKIP() << "no " << lines[0] << " here";
    (std::string(stream) == "stdout" ? req.stdout_path : req.stderr_path) = lines[0];
  }

  process_result r;
  {
    root_folders at_root(step, work);
    r = run_process(req);
  }
  ASSERT_FALSE(r.timed_out) << "the program did not end";

  if (updating()) {
    if (req.stdout_path.empty()) write_file(step / "stdout", cp932_to_fixture(uncrlf(r.out)));
    if (req.stderr_path.empty()) write_file(step / "stderr", cp932_to_fixture(uncrlf(r.err)));
    write_file(step / "status", std::to_string(r.status) + "\n");
  }

  int want_status = 1;
  if (fs::exists(step / "status")) want_status = std::stoi(read_file(step / "status"));
  std::string want_out = console_text(fixture_to_cp932(optional_file(step / "stdout"), dir));
  std::string want_err = console_text(fixture_to_cp932(optional_file(step / "stderr"), dir));
  EXPECT_TRUE(want_out == r.out) << "standard output: " << difference(want_out, r.out);
  EXPECT_TRUE(want_err == r.err) << "standard error: " << difference(want_err, r.err);
  EXPECT_EQ(want_status, r.status) << "exit status";

  if (fs::exists(step / "expect")) {
    for (const auto& e : fs::recursive_directory_iterator(step / "expect")) {
      if (e.is_directory()) continue;
      fs::path rel = fs::relative(e.path(), step / "expect");
      fixture_name f = target_name(text_of(rel.filename()));
      fs::path produced = work / rel.parent_path() / path_of(f.target);
      if (updating() && fs::exists(produced) && !f.binary && !f.crlf)
        write_file(e.path(), cp932_to_fixture(read_file(produced)));
      ASSERT_TRUE(fs::exists(produced)) << text_of(produced) << " was not written";
      std::string want = fixture_bytes(e.path(), f, dir);
      std::string got = read_file(produced);
      EXPECT_TRUE(want == got) << text_of(rel) << ": " << difference(want, got);
    }
  }
  if (fs::exists(step / "listing")) {
    EXPECT_EQ(read_file(step / "listing"), listing(work)) << "files after the run";
  }
}

// The runs of a case: its folders run1, run2, ... in order, or the case
// folder itself.
std::vector<fs::path> steps_of(const fs::path& dir) {
  std::vector<std::pair<int, fs::path>> runs;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (e.is_directory() && name.starts_with("run") && name.size() > 3 &&
        std::all_of(name.begin() + 3, name.end(), [](char ch) { return std::isdigit(ch); }))
      runs.emplace_back(std::stoi(name.substr(3)), e.path());
  }
  std::sort(runs.begin(), runs.end());
  std::vector<fs::path> steps;
  for (auto& r : runs) steps.push_back(r.second);
  if (steps.empty()) steps.push_back(dir);
  return steps;
}

TEST_P(cli, run) {
  const program_case& c = GetParam();
  fs::path program = binary_for(c.program);
  if (program.empty() || !fs::exists(program)) GTEST_SKIP() << c.program << " is not built";
  if (platform_note note = platform_of(c.dir); !note.applies)
    GTEST_SKIP() << "not for " << platform << ": " << note.reason;

  scoped_temp_dir tmp;
  fs::path work = fs::path(tmp.path()) / "work";
  fs::create_directories(work);
  // The path a program finds for itself has no symbolic links in it.
  work = fs::canonical(work);
  if (fs::exists(c.dir / "files")) copy_fixtures(c.dir / "files", work, text_of(work));
  for (const fs::path& step : steps_of(c.dir)) {
    SCOPED_TRACE(step.filename().string());
    if (step != c.dir) {
      if (platform_note note = platform_of(step); !note.applies) {
        std::printf("note: %s is not for %s: %s\n", text_of(step.filename()).c_str(),
                    std::string(platform).c_str(), note.reason.c_str());
        continue;
      }
    }
    if (step != c.dir && fs::exists(step / "files"))
      copy_fixtures(step / "files", work, text_of(work));
    run_step(step, program, work, fs::path(tmp.path()));
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(cases, cli, testing::ValuesIn(find_cases()),
                         [](const testing::TestParamInfo<program_case>& info) {
                           return info.param.name;
                         });

}  // namespace
