// Command-line cases: each folder under tests/cases/<program>/ is one run of
// the built program, with its arguments, input files and the exact bytes it
// must produce. See tests/cases/README.md for the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tests/support/fixture_text.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

struct program_case {
  std::string program;  // korvanel or pelzo
  fs::path dir;
  std::string name;
};

void PrintTo(const program_case& c, std::ostream* os) { *os << c.dir.string(); }

std::string binary_for(const std::string& program) {
  if (program == "korvanel") return KORVANEL_BIN;
#ifdef PELZO_BIN
  if (program == "pelzo") return PELZO_BIN;
#endif
  return {};
}

std::vector<program_case> find_cases() {
  std::vector<program_case> cases;
  fs::path root = CASES_DIR;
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

// A fixture file's name in the case folder and the name it gets in the run:
// ".crlf" turns every LF into CR LF, ".bin" copies the bytes as they are.
struct fixture_name {
  std::string target;
  bool crlf = false;
  bool binary = false;
};

fixture_name target_name(const std::string& name) {
  fixture_name f{name};
  auto strip = [&](const std::string& suffix) {
    if (f.target.size() > suffix.size() && f.target.ends_with(suffix)) {
      f.target.resize(f.target.size() - suffix.size());
      return true;
    }
    return false;
  };
  if (strip(".crlf")) f.crlf = true;
  else if (strip(".bin")) f.binary = true;
  return f;
}

std::string fixture_bytes(const fs::path& file, const fixture_name& f, const std::string& dir) {
  std::string raw = read_file(file.string());
  if (f.binary) return raw;
  std::string bytes = fixture_to_cp932(raw, dir);
  if (f.crlf) {
    std::string out;
    for (char c : bytes) {
      if (c == '\n') out += '\r';
      out += c;
    }
    bytes = out;
  }
  return bytes;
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
    fixture_name f = target_name(rel.filename().string());
    write_file((to / rel.parent_path() / f.target).string(), fixture_bytes(e.path(), f, dir));
  }
}

std::string listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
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

std::string optional_file(const fs::path& p) { return fs::exists(p) ? read_file(p.string()) : ""; }

class cli : public testing::TestWithParam<program_case> {};

// Copies the program to the path that `program_copy` names inside the working
// directory and gives the copy's path, so that a run can find files beside
// the program.
std::string copy_program(const std::string& program, const fs::path& step, const fs::path& work) {
  std::vector<std::string> lines = lines_of(read_file((step / "program_copy").string()));
  if (lines.empty() || lines[0].empty()) throw std::runtime_error("program_copy names no path");
  fs::path copy = work / lines[0];
  fs::create_directories(copy.parent_path());
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy.string();
}

// One run of the program in `work`, as the files of `step` describe it.
void run_step(const fs::path& step, const std::string& program, const fs::path& work,
              const std::string& io_dir) {
  const std::string dir = work.string();
  process_request req;
  req.program = program;
  req.cwd = dir;
  if (fs::exists(step / "program_copy")) req.program = copy_program(program, step, work);
  for (const auto& a : lines_of(optional_file(step / "args")))
    req.args.push_back(fixture_to_cp932(a, dir));
  req.env = {"PATH=/usr/bin:/bin"};
  for (const auto& e : lines_of(optional_file(step / "env")))
    if (!e.empty()) req.env.push_back(fixture_to_cp932(e, dir));
  if (fs::exists(step / "stdin")) {
    req.stdin_path = io_dir + "/stdin";
    write_file(req.stdin_path, fixture_to_cp932(read_file((step / "stdin").string()), dir));
  }
  if (fs::exists(step / "fsize_limit"))
    req.file_size_limit = std::stol(read_file((step / "fsize_limit").string()));
  // A stream sent elsewhere (/dev/full) is not compared.
  for (const char* stream : {"stdout", "stderr"}) {
    const fs::path to = step / (std::string(stream) + "_to");
    if (!fs::exists(to)) continue;
    std::vector<std::string> lines = lines_of(read_file(to.string()));
    if (lines.empty() || lines[0].empty()) throw std::runtime_error(to.string() + " names no path");
    (std::string(stream) == "stdout" ? req.stdout_path : req.stderr_path) = lines[0];
  }

  process_result r = run_process(req);
  ASSERT_FALSE(r.timed_out) << "the program did not end";

  if (updating()) {
    if (req.stdout_path.empty()) write_file((step / "stdout").string(), cp932_to_fixture(r.out));
    if (req.stderr_path.empty()) write_file((step / "stderr").string(), cp932_to_fixture(r.err));
    write_file((step / "status").string(), std::to_string(r.status) + "\n");
  }

  int want_status = 1;
  if (fs::exists(step / "status")) want_status = std::stoi(read_file((step / "status").string()));
  std::string want_out = fixture_to_cp932(optional_file(step / "stdout"), dir);
  std::string want_err = fixture_to_cp932(optional_file(step / "stderr"), dir);
  EXPECT_TRUE(want_out == r.out) << "standard output: " << difference(want_out, r.out);
  EXPECT_TRUE(want_err == r.err) << "standard error: " << difference(want_err, r.err);
  EXPECT_EQ(want_status, r.status) << "exit status";

  if (fs::exists(step / "expect")) {
    for (const auto& e : fs::recursive_directory_iterator(step / "expect")) {
      if (e.is_directory()) continue;
      fs::path rel = fs::relative(e.path(), step / "expect");
      fixture_name f = target_name(rel.filename().string());
      fs::path produced = work / rel.parent_path() / f.target;
      if (updating() && fs::exists(produced) && !f.binary && !f.crlf)
        write_file(e.path().string(), cp932_to_fixture(read_file(produced.string())));
      ASSERT_TRUE(fs::exists(produced)) << produced << " was not written";
      std::string want = fixture_bytes(e.path(), f, dir);
      std::string got = read_file(produced.string());
      EXPECT_TRUE(want == got) << rel << ": " << difference(want, got);
    }
  }
  if (fs::exists(step / "listing")) {
    EXPECT_EQ(read_file((step / "listing").string()), listing(work)) << "files after the run";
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
  std::string program = binary_for(c.program);
  if (program.empty() || !fs::exists(program)) GTEST_SKIP() << c.program << " is not built";

  scoped_temp_dir tmp;
  fs::path work = fs::path(tmp.path()) / "work";
  fs::create_directories(work);
  // The path a program finds for itself has no symbolic links in it.
  work = fs::canonical(work);
  if (fs::exists(c.dir / "files")) copy_fixtures(c.dir / "files", work, work.string());
  for (const fs::path& step : steps_of(c.dir)) {
    SCOPED_TRACE(step.filename().string());
    if (step != c.dir && fs::exists(step / "files"))
      copy_fixtures(step / "files", work, work.string());
    run_step(step, program, work, tmp.path());
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(cases, cli, testing::ValuesIn(find_cases()),
                         [](const testing::TestParamInfo<program_case>& info) {
                           return info.param.name;
                         });

}  // namespace
