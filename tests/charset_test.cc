// The programs' output in the character set of the user's locale, on every
// stream: UTF-8 in a UTF-8 locale, at a terminal, into a pipe or a file alike,
// CP932 in any other; NIFTY_CHARSET over the locale; names typed in UTF-8
// shown as typed; the joke screens as they look converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "tests/support/fixture_text.h"
#include "tests/support/process.h"
#include "tests/support/pty_process.h"

namespace fs = std::filesystem;

namespace {

constexpr int patience_seconds = 30;

std::string cp932(std::string_view utf8) { return fixture_to_cp932(utf8, ""); }

// A terminal turns each "\n" into "\r\n".
std::string at_terminal(std::string_view text) { return with_crlf(text); }

// The columns a text in UTF-8 takes at a terminal that shows CP932's
// characters as the DOS screen did: half-width katakana and ASCII one,
// everything else two.
std::size_t columns(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t c = len == 1 ? b : b & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    n += c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F) ? 1 : 2;
    i += len;
  }
  return n;
}

// korvanel's run over a sample log named in UTF-8: the banner and the name
// on standard error, the ranking on standard output after them.
struct sample_run {
  scoped_temp_dir dir;
  std::string log;
  std::vector<std::string> args;

  explicit sample_run(const std::string& name, std::string_view log_text = {},
                      std::vector<std::string> more_args = {})
      : log(dir.path() + "/" + name), args(std::move(more_args)) {
    if (log_text.empty())
      fs::copy_file(fs::path(EXAMPLES_DIR) / "forum.log", log);
    else
      write_file(log, std::string(log_text));
    args.insert(args.begin(), log);
  }

  process_request request(std::vector<std::string> env) const {
    process_request req;
    req.program = KORVANEL_BIN;
    req.args = args;
    req.cwd = dir.path();
    env.push_back("PATH=/usr/bin:/bin");
    req.env = env;
    return req;
  }
  process_result on_pipes(std::vector<std::string> env) const {
    return run_process(request(std::move(env)));
  }
};

// A name as typed and as a stream shows it.
struct shown_name {
  std::string typed, shown;
};

// What a stream gets of the CP932 `plain` a run writes where no locale is
// set, in which the names stand as typed: the text converted or not, and
// each name as the stream shows it.
std::string expected(std::string_view plain, const std::vector<shown_name>& names,
                     bool utf8_streams) {
  std::string want;
  for (std::size_t at = 0;;) {
    std::size_t hit = std::string_view::npos;
    const shown_name* name = nullptr;
    for (const shown_name& n : names) {
      const std::size_t h = plain.find(n.typed, at);
      if (h < hit) hit = h, name = &n;
    }
    const std::string_view piece = plain.substr(at, hit - at);
    want += utf8_streams ? cp932_to_utf8_text(piece) : std::string(piece);
    if (!name) return want;
    want += name->shown;
    at = hit + name->typed.size();
  }
}

// Each locale and setting against every kind of stream: a terminal, a pipe,
// a file, and output to a file with errors at a terminal.
TEST(charset, every_stream_follows_the_locale) {
  struct {
    const char* label;
    std::vector<std::string> env;
    bool utf8_locale, utf8_streams;
  } cases[] = {
      {"UTF-8 locale", {"LANG=C.UTF-8"}, true, true},
      {"LC_CTYPE UTF-8", {"LANG=C", "LC_CTYPE=C.UTF-8"}, true, true},
      {"LC_ALL=C over LANG UTF-8", {"LANG=C.UTF-8", "LC_ALL=C"}, false, false},
      {"C locale", {"LANG=C"}, false, false},
      {"POSIX locale", {"LC_ALL=POSIX"}, false, false},
      {"no locale", {}, false, false},
      {"NIFTY_CHARSET=auto, UTF-8 locale", {"LANG=C.UTF-8", "NIFTY_CHARSET=auto"}, true, true},
      {"NIFTY_CHARSET=auto, C locale", {"LANG=C", "NIFTY_CHARSET=auto"}, false, false},
      {"NIFTY_CHARSET=cp932, UTF-8 locale", {"LANG=C.UTF-8", "NIFTY_CHARSET=cp932"}, true, false},
      {"NIFTY_CHARSET=CP932, UTF-8 locale", {"LANG=C.UTF-8", "NIFTY_CHARSET=CP932"}, true, false},
      {"NIFTY_CHARSET=utf-8, C locale", {"LANG=C", "NIFTY_CHARSET=utf-8"}, false, true},
      {"NIFTY_CHARSET=UTF8, no locale", {"NIFTY_CHARSET=UTF8"}, false, true},
  };
  enum where { terminal, pipes, files, stdout_to_file };
  const std::pair<where, const char*> streams[] = {
      {terminal, "at a terminal"},
      {pipes, "into pipes"},
      {files, "into files"},
      {stdout_to_file, "output to a file, errors at a terminal"},
  };
  const sample_run run("ログ.log");
  const process_result plain = run.on_pipes({});
  ASSERT_EQ(1, plain.status);
  ASSERT_NE(std::string::npos, plain.err.find("[" + run.log + "]")) << plain.err;
  ASSERT_NE(std::string::npos, plain.out.find(cp932("ぺるぞ★改"))) << plain.out;
  for (const auto& k : cases) {
    // In a UTF-8 locale the name shows as typed, in CP932 as its CP932 form;
    // in another its bytes are CP932, converted with the text around them.
    std::string name = run.log;
    if (k.utf8_locale && !k.utf8_streams) name = cp932(run.log);
    if (!k.utf8_locale && k.utf8_streams) name = cp932_to_utf8_text(run.log);
    const std::string want_out = expected(plain.out, {{run.log, name}}, k.utf8_streams);
    const std::string want_err = expected(plain.err, {{run.log, name}}, k.utf8_streams);
    for (const auto& [to, where_label] : streams) {
      SCOPED_TRACE(std::string(k.label) + ", " + where_label);
      if (to == pipes || to == files) {
        process_request req = run.request(k.env);
        if (to == files) {
          req.stdout_path = run.dir.path() + "/out";
          req.stderr_path = run.dir.path() + "/err";
        }
        const process_result r = run_process(req);
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(want_out, to == files ? read_file(req.stdout_path) : r.out);
        EXPECT_EQ(want_err, to == files ? read_file(req.stderr_path) : r.err);
        continue;
      }
      std::vector<std::string> env = k.env;
      env.push_back("PATH=/usr/bin:/bin");
      pty_process t;
      const std::string out_file = run.dir.path() + "/out";
      t.start(KORVANEL_BIN, run.args, env, to == stdout_to_file ? out_file : "");
      EXPECT_EQ(1, t.wait(patience_seconds));
      if (to == terminal) {
        EXPECT_EQ(at_terminal(want_err + want_out), t.output());
      } else {
        EXPECT_EQ(at_terminal(want_err), t.output());
        EXPECT_EQ(want_out, read_file(out_file));
      }
    }
  }
}

// A log name and a -p path typed in UTF-8 with characters CP932 lacks and
// with 〜 show as typed in UTF-8, and in CP932 as their CP932 form; the log's
// own text, kept in UTF-8 and read as CP932, shows as CP932 has it (～).
TEST(charset, names_show_as_typed) {
  std::string log_text = cp932_to_utf8_text(read_file(fs::path(EXAMPLES_DIR) / "forum.log"));
  const std::string handle = "ぷきゅ  ";
  for (std::size_t at; (at = log_text.find(handle)) != std::string::npos;)
    log_text.replace(at, handle.size(), "ぷきゅ〜");
  const sample_run run("ログ😀𠮷〜.log", log_text, {"-pデータ〜", "-x1"});
  const std::string dat_dir = "データ〜";
  const process_result plain = run.on_pipes({});
  ASSERT_EQ(1, plain.status);
  ASSERT_NE(std::string::npos, plain.err.find("[" + run.log + "]")) << plain.err;
  ASSERT_NE(std::string::npos, plain.err.find("[" + dat_dir + "]")) << plain.err;
  ASSERT_NE(std::string::npos, plain.out.find(cp932("Handle:ぷきゅ～\n"))) << plain.out;

  struct {
    const char* label;
    std::vector<std::string> env;
    bool utf8_streams;
    std::vector<shown_name> names;
  } cases[] = {
      {"UTF-8", {"LANG=C.UTF-8"}, true, {{run.log, run.log}, {dat_dir, dat_dir}}},
      {"CP932",
       {"LANG=C.UTF-8", "NIFTY_CHARSET=cp932"},
       false,
       {{run.log, run.dir.path() + cp932("/ログ") + "\x81\xAC\x81\xAC" + cp932("～.log")},
        {dat_dir, cp932("データ～")}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    const process_result r = run.on_pipes(k.env);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(expected(plain.out, k.names, k.utf8_streams), r.out);
    EXPECT_EQ(expected(plain.err, k.names, k.utf8_streams), r.err);
  }
}

// Converted, the block picture keeps its shape: every line takes as many
// columns as it has CP932 bytes. The hit-any-key screen keeps its escape
// sequences around the text in UTF-8.
TEST(charset, joke_screens_look_the_same_converted) {
  const std::vector<std::string> env = {"LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
  const std::string banner = "\nコルバネルぃぃぃ KORVANEL.EXE Ver 2.20\n\n";
  {
    scoped_temp_dir dir;
    process_request req;
    req.program = KORVANEL_BIN;
    req.args = {"/ｶﾞｯｶﾞｶﾞ"};
    req.cwd = dir.path();
    req.env = {"PATH=/usr/bin:/bin"};
    const process_result plain = run_process(req);
    ASSERT_EQ(cp932(banner), plain.err);

    pty_process t;
    t.start(KORVANEL_BIN, req.args, env);
    EXPECT_EQ(1, t.wait(patience_seconds));
    const std::string picture = cp932_to_utf8_text(plain.out);
    EXPECT_EQ(at_terminal(banner + picture), t.output());
    std::size_t lines = 0;
    for (std::size_t at = 0, end; (end = plain.out.find('\n', at)) != std::string::npos;
         at = end + 1) {
      const std::string line = plain.out.substr(at, end - at);
      EXPECT_EQ(line.size(), columns(cp932_to_utf8_text(line))) << cp932_to_utf8_text(line);
      lines += !line.empty();
    }
    EXPECT_EQ(15u, lines);
  }
  {
    pty_process t;
    t.start(KORVANEL_BIN, {"/ﾌﾟｷｭﾗﾝ"}, env);
    const std::string erase = "                  \r\n";
    ASSERT_TRUE(t.read_until(erase, patience_seconds)) << "no frame came: " << t.output();
    t.type("q");
    EXPECT_EQ(1, t.wait(patience_seconds));
    const std::string start =
        at_terminal(banner) + "\x1b[2J\x1b[24;30H\x1b[5m----  hit any key!! ----\r\n\x1b[0m";
    ASSERT_TRUE(t.output().starts_with(start)) << t.output();
    const std::regex frame(
        "\x1b\\[(\\d+);(\\d+)H\x1b\\[3[1-6]mうきゅ～～～\r\n\x1b\\[37m\x1b\\[\\1;\\2H {18}\r\n");
    EXPECT_TRUE(std::regex_search(t.output(), frame)) << t.output();
    EXPECT_TRUE(t.output().ends_with("\x1b[2J"));
    EXPECT_EQ(cp932("うきゅ～～～").size(), columns("うきゅ～～～"));
  }
}

}  // namespace
