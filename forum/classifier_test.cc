#include "forum/classifier.h"

#include <gtest/gtest.h>

#include "common/system/console.h"
#include "forum/point_table.h"

namespace {

struct outcome {
  int mn;  // -1: the number is longer than the log's numbers
  int xk;
  int points;
};

struct number_case {
  uint16_t number;
  outcome by_config[4];
};

// The four configurations that occur: k and xm.
constexpr int configs[4][2] = {
    {5, 4},  // five-digit log
    {5, 3},  // five-digit log with /Mirt
    {4, 3},  // four-digit mix log
    {3, 3},  // three-digit log
};

const number_case cases[] = {
      {1, {{0, 4, 20}, {0, 3, 10}, {0, 3, 10}, {0, 3, 10}}},
      {5, {{2, 5, 24}, {2, 5, 24}, {2, 4, 12}, {2, 3, 1}}},
      {12, {{25, 4, 0}, {12, 3, 1}, {12, 3, 1}, {12, 3, 1}}},
      {97, {{25, 4, 0}, {22, 3, 1}, {22, 3, 1}, {22, 3, 1}}},
      {98, {{25, 4, 0}, {15, 3, 1}, {15, 3, 1}, {15, 3, 1}}},
      {100, {{21, 5, 1}, {21, 5, 1}, {6, 3, 3}, {6, 3, 3}}},
      {111, {{25, 4, 0}, {9, 3, 3}, {9, 3, 3}, {9, 3, 3}}},
      {123, {{11, 4, 14}, {11, 4, 14}, {11, 4, 14}, {12, 3, 1}}},
      {210, {{25, 4, 0}, {15, 3, 1}, {15, 3, 1}, {15, 3, 1}}},
      {386, {{25, 4, 0}, {24, 3, 2}, {24, 3, 2}, {24, 3, 2}}},
      {890, {{25, 4, 0}, {12, 3, 1}, {12, 3, 1}, {12, 3, 1}}},
      {987, {{14, 4, 14}, {14, 4, 14}, {14, 4, 14}, {15, 3, 1}}},
      {999, {{22, 4, 1}, {22, 4, 1}, {22, 4, 1}, {1, 3, 10}}},
      {1000, {{5, 4, 24}, {5, 4, 24}, {5, 4, 24}, {-1, 0, 0}}},
      {1001, {{19, 4, 12}, {19, 4, 12}, {19, 4, 12}, {-1, 0, 0}}},
      {1111, {{8, 4, 12}, {8, 4, 12}, {8, 4, 12}, {-1, 0, 0}}},
      {1212, {{20, 4, 1}, {20, 4, 1}, {20, 4, 1}, {-1, 0, 0}}},
      {1221, {{18, 4, 12}, {18, 4, 12}, {18, 4, 12}, {-1, 0, 0}}},
      {2112, {{19, 4, 12}, {19, 4, 12}, {19, 4, 12}, {-1, 0, 0}}},
      {2098, {{14, 4, 14}, {14, 4, 14}, {14, 4, 14}, {-1, 0, 0}}},
      {3210, {{23, 4, 1}, {23, 4, 1}, {23, 4, 1}, {-1, 0, 0}}},
      {7890, {{11, 4, 14}, {11, 4, 14}, {11, 4, 14}, {-1, 0, 0}}},
      {8086, {{24, 4, 2}, {25, 3, 0}, {25, 3, 0}, {-1, 0, 0}}},
      {9801, {{24, 4, 2}, {23, 3, 1}, {23, 3, 1}, {-1, 0, 0}}},
      {9876, {{13, 5, 24}, {13, 5, 24}, {23, 4, 1}, {-1, 0, 0}}},
      {9890, {{17, 5, 36}, {17, 5, 36}, {12, 3, 1}, {-1, 0, 0}}},
      {9991, {{3, 4, 12}, {3, 4, 12}, {3, 4, 12}, {-1, 0, 0}}},
      {9999, {{22, 5, 1}, {22, 5, 1}, {1, 4, 20}, {-1, 0, 0}}},
      {10000, {{4, 5, 24}, {4, 5, 24}, {-1, 0, 0}, {-1, 0, 0}}},
      {10001, {{23, 5, 1}, {23, 5, 1}, {-1, 0, 0}, {-1, 0, 0}}},
      {11111, {{7, 5, 24}, {7, 5, 24}, {-1, 0, 0}, {-1, 0, 0}}},
      {12121, {{20, 5, 24}, {20, 5, 24}, {-1, 0, 0}, {-1, 0, 0}}},
      {12300, {{25, 4, 0}, {6, 3, 3}, {-1, 0, 0}, {-1, 0, 0}}},
      {12321, {{16, 5, 24}, {16, 5, 24}, {-1, 0, 0}, {-1, 0, 0}}},
      {12345, {{10, 5, 24}, {10, 5, 24}, {-1, 0, 0}, {-1, 0, 0}}},
      {21012, {{17, 5, 36}, {17, 5, 36}, {-1, 0, 0}, {-1, 0, 0}}},
      {43209, {{13, 5, 24}, {13, 5, 24}, {-1, 0, 0}, {-1, 0, 0}}},
      {43210, {{23, 5, 1}, {23, 5, 1}, {-1, 0, 0}, {-1, 0, 0}}},
      {64995, {{3, 5, 24}, {3, 5, 24}, {-1, 0, 0}, {-1, 0, 0}}},
      {65000, {{1, 5, 40}, {1, 5, 40}, {-1, 0, 0}, {-1, 0, 0}}},
      // Residues and level fall-through beyond the table above.
      {0, {{4, 5, 24}, {4, 5, 24}, {5, 4, 24}, {6, 3, 3}}},
      {3209, {{14, 4, 14}, {14, 4, 14}, {14, 4, 14}, {-1, 0, 0}}},
      {9901, {{25, 4, 0}, {23, 3, 1}, {23, 3, 1}, {-1, 0, 0}}},
      {54321, {{23, 5, 1}, {23, 5, 1}, {-1, 0, 0}, {-1, 0, 0}}},
      {65432, {{23, 5, 1}, {23, 5, 1}, {-1, 0, 0}, {-1, 0, 0}}},
      {65535, {{25, 4, 0}, {25, 3, 0}, {-1, 0, 0}, {-1, 0, 0}}},
};

TEST(chk_meme, every_configuration) {
  console con = console::memory();
  for (const auto& c : cases) {
    for (int i = 0; i < 4; ++i) {
      const outcome& want = c.by_config[i];
      if (want.mn < 0) continue;
      int mn = 0, xk = 0;
      chk_meme(c.number, configs[i][0], configs[i][1], mn, xk, con, false);
      EXPECT_EQ(want.mn, mn) << c.number << " in configuration " << i;
      EXPECT_EQ(want.xk, xk) << c.number << " in configuration " << i;
      EXPECT_EQ(want.points, row_points(mn, xk)) << c.number << " in configuration " << i;
    }
  }
  EXPECT_EQ("", con.err_text());
}

// The classifier looks each level's row up in tables made from the level
// tests; every number of every level comes out as top_btm finds it.
TEST(chk_meme, tables_agree_with_the_tests_for_every_number) {
  console con = console::memory();
  for (int level = 3; level <= 5; ++level) {
    for (unsigned n = 0; n < 65536; ++n) {
      int mn = -1, xk = 0;
      chk_meme(static_cast<uint16_t>(n), level, level, mn, xk, con, false);
      ASSERT_EQ(top_btm(static_cast<uint16_t>(n), level_max(level, con), level, con, false), mn)
          << n << " at level " << level;
      ASSERT_EQ(level, xk);
    }
  }
  EXPECT_EQ("", con.err_text());
}

TEST(chk_meme, level_tests_in_isolation) {
  // Descending residues: 987 at level 4, 9876 at level 5.
  for (int n : {987, 2098, 3209, 4320, 5431, 6542, 7653, 8764, 9875}) EXPECT_EQ(14, meme4(n)) << n;
  for (int n : {3210, 4321, 5432, 6543, 7654, 8765, 9876}) EXPECT_EQ(23, meme4(n)) << n;
  for (int n : {9876, 20987, 32098, 43209, 54320}) EXPECT_EQ(13, meme5(n)) << n;
  for (int n : {21012, 32123, 43234, 54345}) EXPECT_EQ(17, meme5(n)) << n;
  for (int n : {10101, 21212, 54545, 1010, 12121, 56565}) EXPECT_EQ(20, meme5(n)) << n;
  EXPECT_EQ(21, shape5(12021));
  EXPECT_EQ(18, shape4(1221));
  EXPECT_EQ(19, shape4(2112));
  EXPECT_EQ(20, shape4(1212));
}

TEST(chk_meme, trace_with_the_first_debug_switch) {
  console con = console::memory();
  int mn = 0, xk = 0;
  chk_meme(10000, 5, 4, mn, xk, con, true);
  EXPECT_EQ("1......chk_meme:cnl=[10000] k=[5] xm[4] mn=[0]\n"
            "--- in top_btm --- :[10000][65000][5]\n"
            "=== in top_btm === :[10000][65000][5]\n"
            "2......chk_meme:mn=[4] k=[5] xm[4] btm=[65000]\n"
            "------------------- xk=[5]\n",
            con.err_text());
  console con2 = console::memory();
  mn = 0;
  chk_meme(12300, 5, 3, mn, xk, con2, true);
  EXPECT_EQ("1......chk_meme:cnl=[12300] k=[5] xm[3] mn=[0]\n"
            "--- in top_btm --- :[12300][65000][5]\n"
            "=== in top_btm === :[12300][65000][5]\n"
            "2......chk_meme:mn=[25] k=[5] xm[3] btm=[65000]\n"
            "--- in top_btm --- :[12300][9999][4]\n"
            "=== in top_btm === :[2300][9999][4]\n"
            "2......chk_meme:mn=[25] k=[4] xm[3] btm=[9999]\n"
            "--- in top_btm --- :[12300][999][3]\n"
            "=== in top_btm === :[300][999][3]\n"
            "2......chk_meme:mn=[6] k=[3] xm[3] btm=[999]\n"
            "------------------- xk=[3]\n",
            con2.err_text());
}

TEST(point_table, rows_and_cells) {
  EXPECT_EQ("", row_name(25));
  for (int xk = 3; xk <= 5; ++xk) EXPECT_EQ(0, row_points(25, xk));
  EXPECT_EQ(3, row_points(6, 3));
  EXPECT_EQ(12, row_points(18, 4));
  EXPECT_EQ(0, row_points(19, 5));
  EXPECT_EQ(5, row_points(26, 5));
  for (const auto& row : point_table) EXPECT_LE(row.name.size(), 10u);
}

}  // namespace
