// The blocks of a log read whole on the reading threads: the run takes up a
// block's digest only from the same reader state, and a run that takes up
// digests scores every log as one that reads each block's lines itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/records/run_end.h"
#include "common/text/text_reader.h"
#include "forum/korvanel.h"
#include "forum/log_reader.h"
#include "tests/support/memory_system.h"

namespace {

TEST(block_digest, is_taken_up_only_from_the_reader_state_it_starts_from) {
  memory_system sys;
  console con = console::memory();
  korvanel_run r(con, sys);
  forum_digest d;
  d.at_event = 3;
  d.at.hd.tr = 1;
  d.at.hd.p_id = "ABC00001";
  d.at.xm = 4;
  d.keep({"ABC00002", "handle2", id_index::hash("ABC00002"), 12345, 1000, 7});
  d.after.hd.tr = 3;
  d.after.hd.p_id = "ABC00003";
  d.after.hd.line_count = 2;
  d.after.xm = 4;

  // One field apart: nothing is taken up.
  r.hd = d.at.hd;
  r.hd.p_id = "ABC00009";
  r.xm = d.at.xm;
  const message_header before = r.hd;
  EXPECT_FALSE(take_digest(r, d));
  EXPECT_EQ(before, r.hd);
  EXPECT_TRUE(r.tally.po_tab.empty());
  EXPECT_EQ(0u, r.tally.total_mes);
  r.hd = d.at.hd;
  r.xm = 3;
  EXPECT_FALSE(take_digest(r, d));
  EXPECT_TRUE(r.tally.po_tab.empty());

  r.xm = d.at.xm;
  ASSERT_TRUE(take_digest(r, d));
  EXPECT_EQ(d.after.hd, r.hd);
  ASSERT_EQ(1u, r.tally.po_tab.size());
  const po_rec& p = r.tally.po_tab[0];
  EXPECT_EQ("ABC00002", p.id);
  EXPECT_EQ("handle2", p.handle);
  EXPECT_EQ(7, p.point);
  EXPECT_EQ(12345, p.sno);
  EXPECT_EQ(1u, r.tally.total_mes);
  EXPECT_EQ(7, r.tally.ktmax.point);
}

// Deterministic logs of many small messages in each header form, with the
// lines that make the reader's state matter: a header with no date line
// before the next header, a header of "********", a mix message cut short,
// IDs whose digits are their number; and a poster's messages one after
// another in a block, a minute or more apart, with handles changed.
class log_maker {
 public:
  explicit log_maker(uint32_t seed) : state_(seed) {}

  std::string forum(int messages, bool short_form) {
    std::string log;
    for (int i = 0; i < messages; ++i) {
      const int sno = short_form ? 1 + i % 999 : 9990 + i;
      const int poster = next(7);
      char id[16];
      std::snprintf(id, sizeof id, "%s%05d", "ABC", poster == 6 ? sno % 100000 : poster);
      const char* stars = next(17) == 0 ? "********" : id;
      char line[160];
      std::snprintf(line, sizeof line, short_form ? "%03d/%05d %s  %-17sRE:t%d\r\n" : "%05d/%05d %s  %-17sRE:t%d\r\n",
                    sno, sno - 1, stars, handle(poster), poster);
      log += line;
      if (next(13) == 0) continue;  // no date line: the next header comes first
      std::snprintf(line, sizeof line, "( 3) 1994/05/%02d %02d:%02d\r\n", 1 + i / 1440 % 28,
                    i / 60 % 24, i % 60);
      log += line;
      body(log);
    }
    return log;
  }

  std::string mix(int messages) {
    std::string log;
    for (int i = 0; i < messages; ++i) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "MES %05d番, ABC%05d から, %04d文字, 受信 Sun May %2d %02d:%02d:00 1994\r\n",
                    100 + i, next(5), 10 + next(300), 1 + i / 1440 % 28, i / 60 % 24, i % 60);
      log += line;
      log += "----------\r\n";
      if (next(11) == 0) continue;  // cut short
      log += next(4) ? "標題： すれっど\r\n" : "** 著者が消去\r\n";
      body(log);
      log += "==========\r\n";
    }
    return log;
  }

 private:
  // Poster 5 changes handles now and then, between two of its messages in
  // a block as well.
  const char* handle(int poster) {
    if (poster == 5 && next(3) == 0) return "ﾊﾝﾄﾞﾙ5";
    return poster % 3 ? "handle" : "ﾊﾝﾄﾞﾙ";
  }

  void body(std::string& log) {
    const int lines = 1 + next(3);
    for (int k = 0; k < lines; ++k) {
      switch (next(6)) {
        case 0:
          log += "ありがとう, です\r\n";
          break;
        case 1:
          log += "123/456 and/or\n";  // a slash where a header has one; LF alone
          break;
        default:
          log += std::string(static_cast<std::size_t>(5 + next(60)), 'x') + "\r\n";
      }
    }
  }

  int next(int n) {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) % static_cast<uint32_t>(n));
  }

  uint32_t state_;
};

struct outcome {
  std::string out, err;
  std::vector<po_rec> tally;
  po_rec best;
  message_header hd;
  uint64_t taken = 0, refused = 0;
};

outcome run(memory_system& sys, const std::vector<std::string>& words, bool digests,
            bool utf8 = false) {
  console con = console::memory(utf8);
  korvanel_run r(con, sys);
  r.digest_blocks = digests;
  run_program(con, [&] { korvanel_main(r, words); });
  return {con.out_text(), con.err_text(), r.tally.po_tab, r.tally.ktmax, r.hd,
          r.digests.taken, r.digests.refused};
}

struct block_digests : testing::Test {
  void TearDown() override { text_reader::set_block_bytes(0); }
};

TEST_F(block_digests, score_every_log_as_the_lines_read_one_by_one) {
  memory_system sys;
  log_maker make(20261221);
  sys.put("long.log", make.forum(400, false));
  sys.put("short.log", make.forum(400, true));
  sys.put("mix.log", make.mix(300));
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"-f"}, {"-f", "/ZEKU"}, {"-f", "/Mirt"}, {"-f", "-idABC00003"}, {"-f", "-s50", "-e250"}};
  uint64_t taken = 0, refused = 0;
  for (std::size_t block : {std::size_t{0}, std::size_t{97}, std::size_t{256}, std::size_t{1500}}) {
    text_reader::set_block_bytes(block);
    for (const auto& options : option_sets) {
      std::vector<std::string> words = {"long.log", "short.log", "mix.log", "long.log"};
      words.insert(words.end(), options.begin(), options.end());
      std::string label = "block " + std::to_string(block) + ":";
      for (const std::string& w : options) label += " " + w;
      SCOPED_TRACE(label);
      const outcome whole = run(sys, words, true);
      const outcome lines = run(sys, words, false);
      EXPECT_EQ(lines.out, whole.out);
      // A UTF-8 console's lines, converted on the reading threads.
      EXPECT_EQ(run(sys, words, false, true).out, run(sys, words, true, true).out);
      EXPECT_EQ(lines.err, whole.err);
      EXPECT_EQ(lines.tally, whole.tally);
      EXPECT_EQ(lines.best, whole.best);
      EXPECT_EQ(lines.hd, whole.hd);
      EXPECT_EQ(0u, lines.taken + lines.refused);
      taken += whole.taken;
      refused += whole.refused;
    }
  }
  // Both ways of going on from a digest were met.
  EXPECT_GT(taken, 0u);
  EXPECT_GT(refused, 0u);
}

// A header's title is part of the reader's state, and so of the state a
// digest is taken up from: each message's own title here, and every block's
// digest is taken up where the run comes to its state.
TEST_F(block_digests, are_taken_up_where_every_title_differs) {
  memory_system sys;
  std::string log;
  for (int i = 0; i < 300; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "%05d/%05d ABC%05d  handle%-11dRE:title %d\r\n", 10 + i, 9 + i,
                  i % 7, i % 5, i);
    log += line;
    std::snprintf(line, sizeof line, "( 3) 1994/05/01 %02d:%02d\r\n", i / 60 % 24, i % 60);
    log += line;
    log += "body line\r\n";
  }
  sys.put("titles.log", log);
  text_reader::set_block_bytes(1500);
  const outcome whole = run(sys, {"titles.log"}, true);
  const outcome lines = run(sys, {"titles.log"}, false);
  EXPECT_EQ(lines.out, whole.out);
  EXPECT_EQ(lines.hd, whole.hd);
  EXPECT_GT(whole.taken, 0u);
  EXPECT_EQ(0u, whole.refused);
}

}  // namespace
