#include "forum/joke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "common/system/platform.h"
#include "common/records/run_end.h"
#include "forum/korvanel.h"
#include "tests/support/memory_system.h"

namespace {

// The shows with a fixed clock, a scripted keyboard and no real waiting.
struct joke : testing::Test {
  console con = console::memory();
  memory_system sys;
  int polls = 0;

  void clock_at(int64_t t) { sys.set_clock(t); }
  // Each reading of the clock takes the next second; the last one stays.
  void clock_reads(std::vector<int64_t> seconds) {
    sys.set_clock([left = std::deque<int64_t>(seconds.begin(), seconds.end())]() mutable {
      int64_t t = left.front();
      if (left.size() > 1) left.pop_front();
      return t;
    });
  }
  // No key for the first `frames` polls, then one.
  void key_after(int frames) {
    sys.set_keys([this, frames] { return polls++ >= frames; });
  }
};

// What the screen prints before its first frame, and at its end.
const std::string screen_head =
    "\x1b[2J\x1b[24;30H\x1b[5m----  hit any key!! ----\n\x1b[0m";
const std::string screen_end = "\x1b[2J";

// Draws worked by hand: the seed s is the clock's low 16 bits, the new state
// s * 1103515245 + 12345 modulo 2^32, the draw its bits 16 to 30.
//   s = 1:     0x41C67EA6, draw 0x41C6 = 16838
//   s = 2:     0x838CCD13, draw 0x838C without bit 31 = 908
//   s = 3:     0xC5531B80, draw 0x4553 = 17747
//   s = 4:     0x071966ED, draw 0x0719 = 1817
//   s = 65535: 0x0CA6E1CC, draw 0x0CA6 = 3238
TEST_F(joke, rnd_seeds_from_the_low_16_bits_of_the_clock) {
  struct {
    int64_t clock;
    int n, want;
  } cases[] = {
      {1, 32767, 16838},  {1, 23, 2},          {1, 60, 38},    {1, 6, 2},
      {2, 32767, 908},    {3, 32767, 17747},   {65535, 32767, 3238},
      {0, 32767, 0},      {65536, 32767, 0},   {0x12340001, 32767, 16838},
      {0x7FFFFFFFFFFF0004, 50, 17},     {1, 1, 0},
  };
  for (const auto& c : cases) {
    clock_at(c.clock);
    EXPECT_EQ(c.want, rnd(sys, c.n)) << "clock " << c.clock << ", n " << c.n;
  }
  clock_at(1);
  EXPECT_EQ(16838, rnd(sys, 32767));
  EXPECT_EQ(16838, rnd(sys, 32767)) << "a second call within the same second draws the same";
}

TEST_F(joke, hit_any_key_with_a_key_already_waiting_shows_no_frame) {
  clock_at(1);
  key_after(0);
  EXPECT_THROW(hit_any_key(con, sys, "オホホホホホホホ"), run_end);
  EXPECT_EQ(screen_head + screen_end, con.out_text());
  EXPECT_EQ("", con.err_text());
}

TEST_F(joke, hit_any_key_frames_within_one_second) {
  // Draw 16838: row 16838 mod 23 = 2, column 16838 mod 60 = 38, colour
  // 31 + 16838 mod 6 = 33; the same in every frame of that second.
  const std::string frame =
      "\x1b[2;38H\x1b[33mオホホホホホホホ\n\x1b[37m"
      "\x1b[2;38H                  \n";
  clock_at(1);
  key_after(2);
  EXPECT_THROW(hit_any_key(con, sys, "オホホホホホホホ"), run_end);
  EXPECT_EQ(screen_head + frame + frame + screen_end, con.out_text());
  // Each frame waits before its column and with its text shown; the key
  // that ended the screen was read.
  EXPECT_EQ((std::vector<int>{20, 50, 20, 50}), sys.sleeps());
  EXPECT_EQ(1, sys.keys_read());
}

TEST_F(joke, hit_any_key_draws_row_column_and_colour_in_that_order) {
  // Row at second 1 (16838 mod 23 = 2), column at second 2 (908 mod 60 = 8),
  // colour at second 3 (31 + 17747 mod 6 = 36); then all three at second 4:
  // 1817 mod 23 = 0, printed as it is, 1817 mod 60 = 17, 31 + 1817 mod 6 = 36.
  clock_reads({1, 2, 3, 4});
  key_after(2);
  EXPECT_THROW(hit_any_key(con, sys, "Dabo......"), run_end);
  EXPECT_EQ(screen_head +
                "\x1b[2;8H\x1b[36mDabo......\n\x1b[37m\x1b[2;8H                  \n"
                "\x1b[0;17H\x1b[36mDabo......\n\x1b[37m\x1b[0;17H                  \n" +
                screen_end,
            con.out_text());
}

// The options that start the screen choose its text; /Mirt anywhere on the
// line makes /ﾌﾟｷｭﾗﾝ say "Dabo......", and /ゆぺこ wins over /ﾌﾟｷｭﾗﾝ.
TEST_F(joke, the_options_choose_the_text_of_the_screen) {
  struct {
    std::vector<std::string> words;
    std::string text;
  } cases[] = {
      {{"/ゆぺこ"}, "オホホホホホホホ"},
      {{"/ﾌﾟｷｭﾗﾝ"}, "うきゅ～～～"},
      {{"/ﾌﾟｷｭﾗﾝ", "/Mirt"}, "Dabo......"},
      {{"/Mirt", "/ﾌﾟｷｭﾗﾝ"}, "Dabo......"},
      {{"/ﾌﾟｷｭﾗﾝ", "/ゆぺこ"}, "オホホホホホホホ"},
  };
  clock_at(1);
  for (const auto& c : cases) {
    console run_con = console::memory();
    korvanel_run r(run_con, sys);
    polls = 0;
    key_after(1);
    EXPECT_THROW(korvanel_main(r, c.words), run_end) << c.text;
    EXPECT_EQ(screen_head + "\x1b[2;38H\x1b[33m" + c.text + "\n\x1b[37m\x1b[2;38H                  \n" +
                  screen_end,
              run_con.out_text())
        << c.text;
    EXPECT_EQ("\nコルバネルぃぃぃ KORVANEL.EXE Ver 2.20\n\n", run_con.err_text()) << c.text;
  }
}

// The clock picks the animation (draw mod 4) and, in the same second, the
// number of pieces (the same draw mod 30, 50, 16 or 16).
TEST_F(joke, joke_anim_plays_the_animation_the_clock_picks) {
  struct {
    int64_t clock;
    std::string want;
  } cases[] = {
      {2, "\n       ちゅど～～～～～～～～ん(^_^;)\n"},               // 908: 0, 8 pieces
      {4, "\n       (-_-)／~~~~~~~~~~~~~~~~~ピシッ★\n"},            // 1817: 1, 17
      {1, "\n       すりすりすりすりすりすりすりすり(^_^;)\n"},     // 16838: 2, 6
      {3, "\n       めろぴんにちぅちぅちぅ～(^_^;)\n"},             // 17747: 3, 3
      {14, "\n       ちゅどん(^_^;)\n"},                             // 6360: 0, none
  };
  for (const auto& c : cases) {
    console anim_con = console::memory();
    clock_at(c.clock);
    joke_anim(anim_con, sys);
    EXPECT_EQ(c.want, anim_con.err_text()) << "clock " << c.clock;
    EXPECT_EQ("", anim_con.out_text()) << "clock " << c.clock;
  }
}

// Columns a line takes on the console: a two-byte character two, every other
// byte (half-width katakana included) one.
int columns_of(const std::string& line) {
  int columns = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto b = static_cast<unsigned char>(line[i]);
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      columns += 2;
      ++i;
    } else {
      columns += 1;
    }
  }
  return columns;
}

TEST_F(joke, block_art_draws_15_lines_of_blocks_about_70_columns_wide) {
  block_art(con);
  EXPECT_EQ("", con.err_text());
  const std::string& text = con.out_text();
  ASSERT_TRUE(text.starts_with("\n")) << "a blank line first";
  ASSERT_TRUE(text.ends_with("\n\n")) << "a blank line last";

  std::vector<std::string> lines;
  std::size_t at = 1;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  ASSERT_EQ(16u, lines.size()) << "15 lines and the closing blank line";
  EXPECT_EQ("", lines[15]);
  lines.pop_back();

  int widest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string rest = lines[i];
    for (const std::string& inner : {std::string("ﾊﾊﾊ"), std::string("by HASK.")}) {
      if (auto p = rest.find(inner); p != std::string::npos) rest.erase(p, inner.size());
    }
    int blocks = 0;
    for (std::size_t j = 0; j < rest.size(); ++j) {
      if (rest.compare(j, 2, "■") == 0) {
        ++blocks;
        ++j;
      } else {
        EXPECT_EQ(' ', rest[j]) << "line " << i + 1 << " holds only blocks, blanks and its text";
      }
    }
    EXPECT_GT(blocks, 0) << "line " << i + 1;
    widest = std::max(widest, columns_of(lines[i]));
  }
  EXPECT_NE(std::string::npos, lines[4].find("ﾊﾊﾊ"));
  EXPECT_NE(std::string::npos, lines[13].find("by HASK."));
  EXPECT_GE(widest, 64);
  EXPECT_LE(widest, 76);
}

}  // namespace
