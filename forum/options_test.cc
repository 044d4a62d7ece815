#include "forum/options.h"

#include <gtest/gtest.h>

#include "common/system/platform.h"
#include "common/records/run_end.h"
#include "tests/support/memory_system.h"

namespace {

// What one option word leaves behind: the flags it set, its output, and the
// help number when it was refused.
struct outcome {
  run_flags flags;
  std::string out, err;
  bool ended = false;

  bool operator==(const outcome& o) const {
    const run_flags& a = flags;
    const run_flags& b = o.flags;
    return a.show_hchg == b.show_hchg && a.show_avg == b.show_avg && a.ukyu_mode == b.ukyu_mode &&
           a.ohoho_mode == b.ohoho_mode && out == o.out && err == o.err && ended == o.ended;
  }
};

// One word on a run whose clock stands still, so that an animation it shows
// is the same every time.
outcome run_word(std::string_view word) {
  console con = console::memory();
  memory_system sys;
  sys.set_clock(767828040);
  korvanel_run r(con, sys);
  outcome o;
  try {
    opt_chk(r, word);
  } catch (const run_end&) {
    o.ended = true;
  }
  o.flags = r.flags;
  o.out = con.out_text();
  o.err = con.err_text();
  return o;
}

TEST(utf8_words, act_as_their_cp932_forms) {
  struct {
    std::string_view cp932, utf8;
  } words[] = {
      {"/ﾎﾟｸ", "/\xEF\xBE\x8E\xEF\xBE\x9F\xEF\xBD\xB8"},
      {"/ﾆﾀﾎﾝ", "/\xEF\xBE\x86\xEF\xBE\x80\xEF\xBE\x8E\xEF\xBE\x9D"},
      {"/ﾌﾟｷｭﾗﾝ", "/\xEF\xBE\x8C\xEF\xBE\x9F\xEF\xBD\xB7\xEF\xBD\xAD\xEF\xBE\x97\xEF\xBE\x9D"},
      {"/ｶﾞｯｶﾞｶﾞ",
       "-\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBD\xAF\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBD\xB6\xEF\xBE\x9E"},
      {"/もけぴぃ", "/\xE3\x82\x82\xE3\x81\x91\xE3\x81\xB4\xE3\x81\x83"},
      {"/ゆぺこ", "-\xE3\x82\x86\xE3\x81\xBA\xE3\x81\x93"},
  };
  for (const auto& w : words) {
    outcome want = run_word(w.cp932);
    EXPECT_TRUE(want.err.empty() || want.err.find("【おまけ】") == std::string::npos) << w.cp932;
    EXPECT_EQ(want, run_word(w.utf8)) << w.cp932;
  }
}

TEST(utf8_words, others_keep_the_error_of_the_word_as_typed) {
  auto help_number = [](std::string_view word) {
    outcome o = run_word(word);
    EXPECT_TRUE(o.ended) << word;
    std::size_t at = o.err.rfind("\n    ");
    return o.err.substr(at + 5, o.err.find("【") - at - 5);
  };
  EXPECT_EQ("11", help_number("/\xEF\xBE\x8E\xEF\xBE\x8E"));  // ﾎﾎ: converts, matches nothing
  EXPECT_EQ("11", help_number("/\xEF\xBE"));                  // not valid UTF-8
  EXPECT_EQ("16", help_number("/\xC3\xA9"));                  // é: CP932 has no such character
  EXPECT_EQ("11", help_number("/\xEF\xBD\x86"));              // ｆ: a two-byte CP932 letter
  EXPECT_EQ("13", help_number("/ﾎﾟ"));                        // CP932 words behave as before
  EXPECT_EQ("11", help_number("/もけ"));
}

// Where a word beginning with "/" can be a path, one that holds a further
// "/" and names nothing is a log (which then cannot be opened), not the option
// of its first letter; option words, and /p with a path, stay options. On
// Windows every "/" word is an option.
TEST(slash_words, a_mistyped_path_is_a_log_name) {
  const bool paths = os::slash_starts_a_path();
  for (std::string_view w : {"/wrong/x.log", "/velvet/a.log", "/w/"}) {
    console con = console::memory();
    memory_system sys;
    korvanel_run r(con, sys);
    opt_chk(r, w);
    EXPECT_EQ(paths ? std::vector<std::string>{std::string(w)} : std::vector<std::string>{},
              r.log_name)
        << w;
    EXPECT_EQ(!paths, r.opt.write || r.opt.view) << w;
    EXPECT_EQ("", con.err_text()) << w;
  }

  console con = console::memory();
  memory_system sys;
  korvanel_run r(con, sys);
  for (std::string_view w : {"/p/home/me/scores", "/w", "/s123", "-write", "/ZEKU", "/Mirt",
                             "/hask", "/lafi", "/ﾆﾀﾎﾝ", "/ﾎﾟｸ", "-x2/"})
    opt_chk(r, w);
  EXPECT_TRUE(r.log_name.empty());
  EXPECT_EQ("/home/me/scores", r.opt.dat_path.value_or("(none)"));
  EXPECT_EQ(1, r.opt.write);
  EXPECT_EQ(123, r.opt.st);
  EXPECT_EQ(1, r.flags.hcheck);
  EXPECT_EQ(1, r.opt.xm_fixed);
  EXPECT_EQ(1, r.flags.credit_mode);
  EXPECT_EQ(1, r.flags.show_max);
  EXPECT_EQ(1, r.flags.show_avg);
  EXPECT_EQ(1, r.flags.show_hchg);
  EXPECT_EQ(1, r.opt.debug2);
}

}  // namespace
