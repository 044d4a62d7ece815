// The programs' output in the character set of where it goes: UTF-8 at a
// terminal of a UTF-8 locale, CP932 everywhere else, NIFTY_CHARSET over
// both, each stream on its own; names typed in UTF-8 shown as typed; the
// joke screens as they look converted.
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
  std::string log = dir.path() + "/ログ.log";
  std::vector<std::string> args = {log};

  sample_run() { fs::copy_file(fs::path(EXAMPLES_DIR) / "forum.log", log); }

  process_result on_pipes(std::vector<std::string> env) const {
    process_request req;
    req.program = KORVANEL_BIN;
    req.args = args;
    req.cwd = dir.path();
    env.push_back("PATH=/usr/bin:/bin");
    req.env = env;
    return run_process(req);
  }
};

TEST(charset, each_stream_in_the_character_set_of_where_it_goes) {
  enum where { pipes, terminal, stdout_to_file };
  struct {
    const char* label;
    std::vector<std::string> env;
    where to;
    bool utf8_out, utf8_err;
  } cases[] = {
      {"a terminal, UTF-8 locale", {"LANG=C.UTF-8"}, terminal, true, true},
      {"a terminal, LC_CTYPE UTF-8", {"LANG=C", "LC_CTYPE=C.UTF-8"}, terminal, true, true},
      {"a terminal, C locale", {"LANG=C"}, terminal, false, false},
      {"a terminal, no locale", {}, terminal, false, false},
      {"a terminal, NIFTY_CHARSET=cp932", {"LANG=C.UTF-8", "NIFTY_CHARSET=cp932"}, terminal,
       false, false},
      {"a terminal, NIFTY_CHARSET=auto", {"LANG=C.UTF-8", "NIFTY_CHARSET=auto"}, terminal, true,
       true},
      {"a terminal, NIFTY_CHARSET=utf-8, C locale", {"LANG=C", "NIFTY_CHARSET=utf-8"}, terminal,
       true, true},
      {"output to a file, errors at a terminal", {"LANG=C.UTF-8"}, stdout_to_file, false, true},
      {"pipes, UTF-8 locale", {"LANG=C.UTF-8"}, pipes, false, false},
      {"pipes, NIFTY_CHARSET=utf-8", {"LANG=C.UTF-8", "NIFTY_CHARSET=utf-8"}, pipes, true, true},
      {"pipes, NIFTY_CHARSET=UTF8", {"LANG=C.UTF-8", "NIFTY_CHARSET=UTF8"}, pipes, true, true},
      {"pipes, NIFTY_CHARSET=cp932", {"LANG=C.UTF-8", "NIFTY_CHARSET=cp932"}, pipes, false, false},
  };
  const sample_run run;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    // On pipes without NIFTY_CHARSET the output is CP932, and in a UTF-8
    // locale the log's name in its CP932 form.
    std::vector<std::string> locale;
    for (const std::string& e : k.env)
      if (!e.starts_with("NIFTY_CHARSET=")) locale.push_back(e);
    const process_result plain = run.on_pipes(locale);
    ASSERT_EQ(1, plain.status);
    const bool utf8_locale = std::any_of(locale.begin(), locale.end(), [](const std::string& e) {
      return e.ends_with("UTF-8");
    });
    const std::string name = utf8_locale ? cp932(run.log) : run.log;
    ASSERT_NE(std::string::npos, plain.err.find("[" + name + "]")) << plain.err;
    const std::string want_out = k.utf8_out ? cp932_to_utf8_text(plain.out) : plain.out;
    const std::string want_err = k.utf8_err ? cp932_to_utf8_text(plain.err) : plain.err;
    if (k.utf8_err && utf8_locale) {
      EXPECT_NE(std::string::npos, want_err.find("[" + run.log + "]")) << "the name as typed";
    }

    if (k.to == pipes) {
      const process_result r = run.on_pipes(k.env);
      EXPECT_EQ(want_out, r.out);
      EXPECT_EQ(want_err, r.err);
      continue;
    }
    std::vector<std::string> env = k.env;
    env.push_back("PATH=/usr/bin:/bin");
    pty_process t;
    const std::string out_file = run.dir.path() + "/out";
    t.start(KORVANEL_BIN, run.args, env, k.to == stdout_to_file ? out_file : "");
    EXPECT_EQ(1, t.wait(patience_seconds));
    if (k.to == terminal) {
      EXPECT_EQ(at_terminal(want_err + want_out), t.output());
    } else {
      EXPECT_EQ(at_terminal(want_err), t.output());
      EXPECT_EQ(want_out, read_file(out_file));
    }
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
