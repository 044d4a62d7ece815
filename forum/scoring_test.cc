#include "forum/scoring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/records/run_end.h"
#include "forum/classifier.h"
#include "forum/point_table.h"
#include "tests/support/memory_system.h"

namespace {

struct scoring : testing::Test {
  console con = console::memory();
  memory_system sys;
  korvanel_run r{con, sys};

  po_rec message(uint16_t sno, std::string id, std::string handle, int32_t t, int32_t point) {
    po_rec po;
    po.sno = sno;
    po.id = std::move(id);
    po.handle = std::move(handle);
    po.last_time = t;
    po.point = point;
    return po;
  }
};

TEST_F(scoring, line_point) {
  struct {
    uint64_t chars, lines;
    int points;
    bool online;
  } cases[] = {
      {360, 12, 3, false},   // dense only
      {150, 5, 6, true},     // short and dense
      {201, 11, 0, false},
      {200, 50, 3, true},    // 200 characters is still short
      {3000, 100, 4, false}, // long (1) and dense (3)
      {2999, 100, 1, false},
      {20000, 250, 7, false},
      {1000, 10, 6, true},
  };
  for (const auto& c : cases) {
    r.online_flag = 0;
    EXPECT_EQ(c.points, line_point(r, c.chars, c.lines)) << c.chars << "/" << c.lines;
    EXPECT_EQ(c.online, r.online_flag == 1) << c.chars << "/" << c.lines;
  }
}

// The price is the pattern's points, the ID bonus and the body bonus, each
// as its own routine gives it: the pattern walked level by level (traced),
// the body bonus with its division.
TEST_F(scoring, price_message_sums_its_parts) {
  struct {
    uint16_t sno;
    int16_t keta;
    int xm;
    uint64_t chars, lines;
    const char* id;
  } cases[] = {
      {12345, 5, 4, 3000, 100, "ABC12345"},  // the ID's digits: the ID row
      {1000, 4, 3, 2999, 100, "ABC00001"},
      {65000, 5, 3, 30, 1, "XHG17501"},   // 30 characters a line: dense
      {777, 3, 3, 29, 1, "XHG17501"},     // one short of it
      {43210, 5, 5, 600, 20, "XHG17501"},
      {3098, 4, 4, 1, 0, "XHG17501"},     // no lines
      {21012, 5, 3, ~uint64_t{0}, ~uint64_t{0} / 7, "XHG17501"},  // 30 lines' worth overflows
      {1234, 5, 3, ~uint64_t{0}, ~uint64_t{0} / 31, "XHG17501"},
      {500, 3, 4, 300, 3, "XHG17501"},    // below xm: no level tried
  };
  for (const auto& c : cases) {
    message_header h;
    h.p_sno = c.sno;
    h.p_keta = c.keta;
    h.p_id = c.id;
    h.p_bytes = c.chars;
    h.p_lines = c.lines;
    int mn = 0, xk = 3;
    chk_meme(c.sno, c.keta, c.xm, mn, xk, con, true);
    const int id_bonus = id_chk(false, h.p_id, c.sno);
    if (id_bonus) mn = row_id_match;
    bool online = false;
    const int32_t want = id_bonus + row_points(mn, xk) + line_point(c.chars, c.lines, online);
    const message_price got = price_message(h, c.xm, con, false);
    EXPECT_EQ(want, got.point) << c.sno << " " << c.chars << "/" << c.lines;
    EXPECT_EQ(mn, got.mn) << c.sno << " " << c.chars << "/" << c.lines;
  }
}

TEST_F(scoring, id_chk) {
  EXPECT_EQ(5, id_chk(r, "HVQ38605", 38605));
  EXPECT_EQ(0, id_chk(r, "HVQ38605", 38606));
  EXPECT_EQ(5, id_chk(r, "ABC00123", 123));
  EXPECT_EQ(0, id_chk(r, "ABC99999", static_cast<uint16_t>(99999)));  // no 16-bit wrap
  r.hd.mix_flag = 1;
  EXPECT_EQ(0, id_chk(r, "HVQ38605", 38605));
}

TEST_F(scoring, bonuses) {
  EXPECT_EQ(3, time_bonus(1000, 1060));
  EXPECT_EQ(2, time_bonus(1000, 1061));
  EXPECT_EQ(2, time_bonus(1000, 4600));
  EXPECT_EQ(1, time_bonus(1000, 11800));
  EXPECT_EQ(0, time_bonus(1000, 11801));
  EXPECT_EQ(3, time_bonus(1000, 10));  // earlier than the previous message
  EXPECT_EQ(2, seq_bonus(119, 120));
  EXPECT_EQ(0, seq_bonus(119, 121));
  EXPECT_EQ(0, seq_bonus(65535, 0));
}

TEST_F(scoring, po_add_merges_by_id) {
  po_add(r, message(119, "AAA00001", "A", 1000, 10));
  po_add(r, message(120, "AAA00001", "A", 1060, 4));  // +3 time, +2 sequence
  ASSERT_EQ(1u, r.tally.po_tab.size());
  po_rec want{120, "AAA00001", "A", 1060, 2, 19, 0};
  EXPECT_EQ(want, r.tally.po_tab[0]);

  po_add(r, message(500, "AAA00001", "A2", 1060 + 10801, 5));  // new handle: 3 x 5
  want = {500, "AAA00001", "A2", 1060 + 10801, 3, 19 + 15, 1};
  EXPECT_EQ(want, r.tally.po_tab[0]);

  po_add(r, message(7, "BBB00002", "B", 0, 1));
  ASSERT_EQ(2u, r.tally.po_tab.size());
  EXPECT_EQ((po_rec{7, "BBB00002", "B", 0, 1, 1, 0}), r.tally.po_tab[1]);
}

TEST_F(scoring, po_add_credits_the_first_of_equal_ids) {
  r.tally.po_tab = {{1, "AAA00001", "A", 0, 1, 0, 0}, {1, "AAA00001", "A", 0, 1, 0, 0}};
  po_add(r, message(10, "AAA00001", "A", 100000, 4));
  EXPECT_EQ(4, r.tally.po_tab[0].point);
  EXPECT_EQ(0, r.tally.po_tab[1].point);
}

// The DOS tally ended the run at 1024 posters; this one has room for more.
TEST_F(scoring, a_tally_of_1024_takes_new_posters) {
  for (int i = 0; i < 1024; ++i) r.tally.po_tab.push_back({1, "ID" + std::to_string(i), "h", 0, 1, 0, 0});
  po_add(r, message(10, "ID5", "h", 100000, 4));
  EXPECT_EQ(4, r.tally.po_tab[5].point);
  po_add(r, message(10, "NEW", "h", 0, 4));
  ASSERT_EQ(1025u, r.tally.po_tab.size());
  EXPECT_EQ((po_rec{10, "NEW", "h", 0, 1, 4, 0}), r.tally.po_tab[1024]);
  po_add(r, message(11, "NEW", "h", 0, 4));  // found again, behind the old ones
  EXPECT_EQ(4 + 4 + 3 + 2, r.tally.po_tab[1024].point);
  EXPECT_EQ("", con.err_text());
}

}  // namespace

namespace {

// Counts written one after another, as lines are, come out as " %5llu"
// would make each: across every place a nine carries, past the five digits
// and past the eight bytes the fast turn holds; after a jump or a gap; and
// none for numbers of other widths.
TEST(line_count, each_count_as_printf_makes_it) {
  const std::vector<std::pair<uint64_t, uint64_t>> spans = {
      {0, 120},           {990, 1010},          {9990, 10010},      {99990, 100010},
      {999990, 1000010},  {9999990, 10000010},  {99999990, 100000010}};
  for (const auto& [from, to] : spans) {
    korvanel_run::count_text c;
    for (uint64_t n = from;; ++n) {
      char made[32];
      char* end = put_line_count(made, 4, n, c);
      char want[32];
      std::snprintf(want, sizeof want, " %5llu", static_cast<unsigned long long>(n));
      ASSERT_EQ(std::string(want), std::string(made, end)) << n;
      if (n == to) break;
    }
  }
  korvanel_run::count_text c;
  char made[32];
  put_line_count(made, 3, 41, c);
  EXPECT_EQ("   123", std::string(made, put_line_count(made, 5, 123, c)));  // a jump
  EXPECT_EQ("   122", std::string(made, put_line_count(made, 5, 122, c)));  // back
  EXPECT_EQ(made, put_line_count(made, 2, 123, c));
  EXPECT_EQ(made, put_line_count(made, 6, 123, c));
}

}  // namespace
