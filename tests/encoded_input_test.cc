// Logs, id.lst and data files kept in any of the encodings the programs
// read score as the same files in CP932. Every sample log and every log and
// data file of the command-line cases is converted here (to UTF-8 by the
// test's own iconv, to the others from that or by the JIS arithmetic) and
// scored in CP932, in UTF-8 with and without the byte-order mark, in UTF-16
// of both byte orders with it, in EUC-JP and in ISO-2022-JP: each run must
// give the very bytes of the CP932 run, on both streams and in the data file
// it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/charset/detect.h"

#include "tests/support/encoded_text.h"
#include "tests/support/fixture_text.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

struct input_file {
  std::string name;
  std::string cp932;
};

struct scoring_case {
  std::string name;  // the test's name
  std::string program;
  std::vector<input_file> files;
  std::vector<std::string> args;
  std::string written;  // the data file the run may write, or empty
};

void PrintTo(const scoring_case& c, std::ostream* os) { *os << c.name; }

const std::string bom = "\xEF\xBB\xBF";

// UTF-8 text in UTF-16, with the byte-order mark.
std::string utf16_with_bom(const std::string& utf8, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  utf8_to_utf16(utf8, big_endian, out);
  return out;
}

// The encodings a case is scored in, each with the way a CP932 file is
// made into it.
struct encoded_form {
  const char* label;
  text_encoding encoding;
  std::function<std::string(const std::string&)> from_cp932;
};

const std::vector<encoded_form>& encoded_forms() {
  static const std::vector<encoded_form> forms = {
      {"UTF-8", text_encoding::utf8, cp932_to_utf8_text},
      {"UTF-8 with BOM", text_encoding::utf8,
       [](const std::string& t) { return bom + cp932_to_utf8_text(t); }},
      {"UTF-16LE with BOM", text_encoding::utf16le,
       [](const std::string& t) { return utf16_with_bom(cp932_to_utf8_text(t), false); }},
      {"UTF-16BE with BOM", text_encoding::utf16be,
       [](const std::string& t) { return utf16_with_bom(cp932_to_utf8_text(t), true); }},
      {"EUC-JP", text_encoding::euc_jp,
       [](const std::string& t) { return cp932_to_jis_form(t, false); }},
      {"ISO-2022-JP", text_encoding::iso2022jp,
       [](const std::string& t) { return cp932_to_jis_form(t, true); }},
  };
  return forms;
}

// True when the programs tell `bytes`, the file `name` in encoding `e`, as
// that encoding, or when it reads the same as its CP932 form anyway.
bool told(const std::string& name, const std::string& bytes, const std::string& cp932,
          text_encoding e) {
  if (bytes == cp932) return true;
  const std::string_view head = std::string_view(bytes).substr(0, detect_head_bytes);
  const detect_rule rule = name.ends_with(".dat") ? detect_rule::data_file : detect_rule::text;
  return detect_encoding(head, head.size() < bytes.size(), every_encoding, rule).encoding == e;
}

std::string binary_for(const std::string& program) {
  return program == "korvanel" ? KORVANEL_BIN : PELZO_BIN;
}

// A fixture file of a case as the case runner writes it: its text in CP932,
// CR LF for a name ending in .crlf; none for a .bin file.
std::optional<input_file> case_file(const fs::path& path) {
  const fixture_name f = target_name(path.filename().string());
  if (f.binary) return std::nullopt;
  return input_file{f.target, fixture_bytes(path, f, "")};
}

input_file example(const std::string& name) {
  return {name, read_file((fs::path(EXAMPLES_DIR) / name).string())};
}

std::string test_name(std::string s) {
  std::replace_if(
      s.begin(), s.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return s;
}

bool is_log(const std::string& name) {
  return name.ends_with(".log") || name.ends_with(".log.crlf") || name.ends_with(".TXT");
}

// Each log scored plainly, with -f, -fx and -w (korvanel) or plainly, with
// -x and -w (pelzo, with the id.lst of its case or of the samples); each data
// file listed with -v and written back with -w after the sample log.
std::vector<scoring_case> scoring_cases() {
  struct source {
    std::string label, program;
    input_file file;
    std::optional<input_file> id_list;
  };
  std::vector<source> logs = {
      {"examples", "korvanel", example("forum.log"), {}},
      {"examples", "korvanel", example("short.log"), {}},
      {"examples", "korvanel", example("mix.log"), {}},
      {"examples", "pelzo", example("home.log"), example("id.lst")},
  };
  std::vector<source> data_files;
  for (const std::string program : {"korvanel", "pelzo"}) {
    const fs::path root = fs::path(CASES_DIR) / program;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      const fs::path rel = fs::relative(e.path(), root);
      if (std::find(rel.begin(), rel.end(), "files") == rel.end()) continue;  // no expect/
      const std::string name = e.path().filename().string();
      std::optional<input_file> f = case_file(e.path());
      if (!f) continue;
      const std::string label = rel.parent_path().string();
      if (is_log(name)) {
        std::optional<input_file> ids;
        if (program == "pelzo") {
          const fs::path beside = e.path().parent_path() / "id.lst.crlf";
          ids = fs::exists(beside) ? case_file(beside) : example("id.lst");
        }
        logs.push_back({label, program, *f, ids});
      } else if (f->name == program + ".dat") {
        data_files.push_back({label, program, *f, {}});
      }
    }
  }

  std::vector<scoring_case> cases;
  for (const source& s : logs) {
    const std::vector<std::vector<std::string>> modes =
        s.program == "korvanel" ? std::vector<std::vector<std::string>>{{}, {"-f"}, {"-fx"}, {"-w"}}
                                : std::vector<std::vector<std::string>>{{}, {"-x"}, {"-w"}};
    for (const auto& mode : modes) {
      scoring_case c{"", s.program, {s.file}, {s.file.name}, s.program + ".dat"};
      if (s.id_list) c.files.push_back(*s.id_list);
      c.args.insert(c.args.end(), mode.begin(), mode.end());
      c.name =
          test_name(s.program + "_" + s.label + "_" + s.file.name + (mode.empty() ? "" : mode[0]));
      cases.push_back(c);
    }
  }
  for (const source& s : data_files) {
    const input_file log = s.program == "korvanel" ? example("forum.log") : example("home.log");
    for (const std::string mode : {"-v", "-w"}) {
      scoring_case c{test_name(s.program + "_" + s.label + "_" + s.file.name + mode), s.program,
                     {s.file, log}, {mode}, mode == "-w" ? s.file.name : ""};
      if (mode == "-w") c.args.insert(c.args.begin(), log.name);
      if (s.program == "pelzo") c.files.push_back(example("id.lst"));
      cases.push_back(c);
    }
  }
  std::sort(cases.begin(), cases.end(),
            [](const scoring_case& a, const scoring_case& b) { return a.name < b.name; });
  // Names met twice (a log named alike in two places of one case) keep one.
  cases.erase(
      std::unique(cases.begin(), cases.end(),
                  [](const scoring_case& a, const scoring_case& b) { return a.name == b.name; }),
      cases.end());
  return cases;
}

struct outcome {
  int status;
  std::string out, err, written;
};

outcome run_with(const scoring_case& c, const std::vector<input_file>& files) {
  scoped_temp_dir dir;
  for (const input_file& f : files) write_file(dir.path() + "/" + f.name, f.cp932);
  process_request req;
  req.program = binary_for(c.program);
  req.args = c.args;
  req.cwd = dir.path();
  req.env = {"PATH=/usr/bin:/bin"};
  const process_result r = run_process(req);
  EXPECT_FALSE(r.timed_out);
  const std::string written = dir.path() + "/" + c.written;
  return {r.status, r.out, r.err,
          !c.written.empty() && fs::exists(written) ? read_file(written) : "(none)"};
}

class encoded_input : public testing::TestWithParam<scoring_case> {};

// A form whose files the programs cannot tell (a file with too little
// Japanese in it: the detector's own tests show those) is left out; every
// sample is told in every form.
TEST_P(encoded_input, scores_as_the_same_files_in_cp932) {
  const scoring_case& c = GetParam();
  // A data file the run was given and left as it was stays as it was given.
  auto given = [&c](const std::vector<input_file>& files) -> std::string {
    for (const input_file& f : files)
      if (f.name == c.written) return f.cp932;
    return "(none)";
  };
  const outcome want = run_with(c, c.files);
  const bool left = want.written == given(c.files);
  const bool sample = c.name.find("_examples_") != std::string::npos;
  for (const input_file& f : c.files) {
    try {
      cp932_to_utf8_text(f.cp932);
    } catch (const std::exception&) {
      GTEST_SKIP() << f.name << " holds bytes that are no CP932 text";
    }
  }
  for (const encoded_form& form : encoded_forms()) {
    SCOPED_TRACE(form.label);
    std::vector<input_file> files = c.files;
    std::string untold;
    try {
      for (input_file& f : files) {
        f.cp932 = form.from_cp932(f.cp932);
        if (untold.empty() && !told(f.name, f.cp932, c.files[&f - files.data()].cp932, form.encoding))
          untold = f.name;
      }
    } catch (const std::exception& e) {
      EXPECT_FALSE(sample) << "a sample file has no " << form.label << " form: " << e.what();
      continue;
    }
    if (!untold.empty()) {
      EXPECT_FALSE(sample) << untold << " is not told as " << form.label;
      continue;
    }
    const outcome got = run_with(c, files);
    EXPECT_EQ(want.status, got.status);
    EXPECT_EQ(want.out, got.out) << "standard output";
    EXPECT_EQ(want.err, got.err) << "standard error";
    EXPECT_EQ(left ? given(files) : want.written, got.written) << c.written;
  }
}

INSTANTIATE_TEST_SUITE_P(logs, encoded_input, testing::ValuesIn(scoring_cases()),
                         [](const testing::TestParamInfo<scoring_case>& info) {
                           return info.param.name;
                         });

// A forum log of two messages: the first with `handle` (17 bytes in CP932),
// `title` and `body` lines, the second plain. UTF-8 text in, UTF-8 text out.
std::string forum_log(const std::string& handle, const std::string& title,
                      const std::vector<std::string>& body) {
  std::string log = "09999/09998 HVQ38605  " + handle + title + "\r\n( 3) 1994/05/01 21:00\r\n";
  for (const std::string& line : body) log += line + "\r\n";
  return log + "10000/09999 PFB01733  ぷきゅ           ジャスト！\r\n( 3) 1994/05/01 21:01\r\nはい\r\n";
}

// Logs in UTF-8 against the CP932 they read as: the JIS and the Windows
// forms of one character, characters CP932 lacks (among Japanese text, by
// which the log is told), and an ill-formed byte after the first 64 KiB,
// which tell nothing of the character set.
TEST(utf8_input, reads_the_forms_cp932_lacks_or_merges_as_their_cp932) {
  const std::vector<std::string> long_body(2500, "日本語の本文です。キリ番ゲット！");  // about 100 KiB
  std::vector<std::string> broken_body = long_body, geta_body = long_body;
  broken_body.push_back("壊れ\xFFた行");
  geta_body.push_back("壊れ〓た行");
  struct {
    const char* label;
    std::string utf8, cp932_as_utf8;
  } cases[] = {
      {"〜 (JIS) as ～", forum_log("ZEKU〜           ", "波〜線", {"〜〜〜", "a〜b"}),
       forum_log("ZEKU～           ", "波～線", {"～～～", "a～b"})},
      {"～ (Windows)", forum_log("ZEKU～           ", "波～線", {"～～～", "a～b"}),
       forum_log("ZEKU～           ", "波～線", {"～～～", "a～b"})},
      {"the JIS forms of ‖ − ¢ £ ¬", forum_log("‖−¢£¬       ", "‖−¢£¬", {"‖−¢£¬"}),
       forum_log("∥－￠￡￢       ", "∥－￠￡￢", {"∥－￠￡￢"})},
      {"characters outside CP932", forum_log("ZEKUé           ", "é😀", {"café 😀", "😀", "日本語の本文です。"}),
       forum_log("ZEKU〓           ", "〓〓", {"caf〓 〓", "〓", "日本語の本文です。"})},
      {"an ill-formed byte after 64 KiB", forum_log("ZEKU             ", "長文", broken_body),
       forum_log("ZEKU             ", "長文", geta_body)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    const scoring_case c{"", "korvanel", {}, {"a.log", "-fx"}, "korvanel.dat"};
    const outcome want = run_with(c, {{"a.log", fixture_to_cp932(k.cp932_as_utf8, "")}});
    const outcome got = run_with(c, {{"a.log", k.utf8}});
    EXPECT_EQ(want.out, got.out);
    EXPECT_EQ(want.err, got.err);
    EXPECT_NE(std::string::npos, got.out.find("[HVQ38605]")) << "the first message was scored";
  }
}

// Text that is well-formed UTF-8 but reads as no Japanese in it, as Latin
// letters alone, is CP932: the bytes of "é" are the half-width ﾃｩ.
TEST(utf8_input, text_that_reads_as_no_japanese_in_utf8_is_cp932) {
  const std::string log = forum_log("ZEKU             ", "caf{{C3}}{{A9}}", {"r{{C3}}{{A9}}sum{{C3}}{{A9}}"});
  const scoring_case c{"", "korvanel", {}, {"a.log", "-fx"}, "korvanel.dat"};
  const std::string cp932 = fixture_to_cp932(log, "");
  ASSERT_NE(std::string::npos, cp932.find("caf\xC3\xA9"));
  const outcome got = run_with(c, {{"a.log", cp932}});
  EXPECT_NE(std::string::npos, got.out.find("caf\xC3\xA9")) << "read as it stands";
  EXPECT_EQ(std::string::npos, got.out.find("\x81\xAC")) << "no 〓";
}

// The data files iconv made of a sample with handles in kanji and kana, in
// every encoding, list as the sample does.
TEST(encoded_input, iconv_copies_of_a_data_file_list_as_it_does) {
  const std::string dat = read_file(CHARSET_TESTDATA "/data.dat");
  for (const std::string program : {"korvanel", "pelzo"}) {
    const scoring_case c{"", program, {}, {"-v"}, ""};
    const std::string name = program + ".dat";
    std::vector<input_file> files = {{name, dat}};
    if (program == "pelzo") files.push_back(example("id.lst"));
    const outcome want = run_with(c, files);
    for (const char* suffix : {"utf-8", "euc-jp", "iso-2022-jp", "utf-16le", "utf-16be"}) {
      SCOPED_TRACE(program + " " + suffix);
      files[0].cp932 = read_file(CHARSET_TESTDATA "/data.dat." + std::string(suffix));
      const outcome got = run_with(c, files);
      EXPECT_EQ(want.out, got.out);
      EXPECT_EQ(want.err, got.err);
    }
  }
}

}  // namespace
