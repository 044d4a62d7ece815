#include "forum/handle_check.h"
#include "tests/support/memory_system.h"

#include <gtest/gtest.h>

namespace {

TEST(handle_check, scores_the_first_four_bytes) {
  struct {
    std::string_view handle;
    int score;
  } cases[] = {
      {"ZEKU", 4},   {"zeku", 4},    {"Z3KV", 4},   {"zEkU", 4}, {"ZEK", 3}, {"ZE", 2},
      {"Z", 1},      {"ZXKU", 3},    {"Z EKU", 1},  {"ZEKU12", 4}, {"ZEKU表", 4},
      // A two-byte character at position 2 resets the score; its second byte
      // is position 3: 0x5C stops the scan, 'U' (in ザ) scores.
      {"ZE表", 0},   {"ZEザ", 1},
      // At position 1 it resets and stops: the 'K' inside ガ and the 'U'
      // after it are never looked at.
      {"ZガU", 0},
      {" ZEKU", 0},  {"", 0},        {"表ZEKU", 0}, {"Z表", 0},   {"ｿﾞﾙﾋﾞ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.score, handle_ana(c.handle)) << c.handle;
}

TEST(handle_check, marks_only_while_the_check_is_on) {
  console con = console::memory();
  memory_system sys;
  korvanel_run r(con, sys);
  EXPECT_EQ("", handle_mark(r, "HVQ38605", "ZEKU"));
  r.flags.hcheck = 1;
  EXPECT_EQ("  ←本物", handle_mark(r, "HVQ38605", "ZEKU"));
  EXPECT_EQ("  ←偽！", handle_mark(r, "HVQ38605", "zeku"));
  EXPECT_EQ("  ←偽！", handle_mark(r, "ABC01234", "ZEKU"));
  EXPECT_EQ("  ←偽？", handle_mark(r, "ABC01234", "ZE"));
  EXPECT_EQ("", handle_mark(r, "ABC01234", "Z"));
  EXPECT_EQ("", handle_mark(r, "ABC01234", "タロウ"));
}

}  // namespace
