// The blocks of a home-party log read through on the reading threads: a run
// that takes them up scores every log as one that reads each block's lines
// itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/records/run_end.h"
#include "common/text/text_reader.h"
#include "homeparty/pelzo.h"
#include "tests/support/memory_system.h"

namespace {

// A deterministic log with what the scan must count alike either way: body
// lines before the first header, headers with no body, lines longer than a
// piece, a bare CR and a NUL (put together byte by byte, a header too),
// lines ending in LF alone, lines that begin as a header does but are
// none, and numbers out of order, 0 and past 999 among them.
std::string home_log(int messages, uint32_t seed) {
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  std::string log = "before the first header\r\n12345[94/05/01 10:00]  x\r\n";
  for (int i = 0; i < messages; ++i) {
    // The text after the ID is at times a poster's handle: a hit.
    char text[32];
    std::snprintf(text, sizeof text, "%s%d", next(2) ? "ありがとう" : "ハンドル", next(9));
    // A bare CR among the blanks before the text: the line is put together
    // byte by byte, the CR dropped.
    char head[96];
    std::snprintf(head, sizeof head, "%05d[94/%02d/%02d %02d:%02d]  ABC%05d%s%s\r\n", i * 7919 % 1201,
                  1 + i / 900 % 12, 1 + i / 30 % 28, i / 60 % 24, i % 60, next(9),
                  next(8) ? "      " : "  \r    ", text);
    log += head;
    const int lines = next(4);
    for (int k = 0; k < lines; ++k) {
      switch (next(8)) {
        case 0:
          log += std::string(static_cast<std::size_t>(500 + next(300)), 'y') + "\r\n";
          break;
        case 1:
          log += std::string("NUL\0in it\r\n", 11);
          break;
        case 2:
          log += "LF alone\n";
          break;
        case 3:
          log += "12345[94/05/01 10:00]  1 not a header\r\n";
          break;
        default:
          log += std::string(static_cast<std::size_t>(3 + next(70)), 'z') + "\r\n";
      }
    }
  }
  return log;
}

struct home_digests : testing::Test {
  void TearDown() override { text_reader::set_block_bytes(0); }
};

TEST_F(home_digests, score_every_log_as_the_lines_read_one_by_one) {
  memory_system sys;
  std::string id_lst;
  for (int p = 0; p < 9; ++p) {
    char line[32];
    std::snprintf(line, sizeof line, "ABC%05d\tハンドル%d\r\n", p, p);
    id_lst += line;
  }
  sys.put("id.lst", id_lst);
  sys.put("a.log", home_log(600, 7));
  sys.put("b.log", home_log(300, 8));
  uint64_t taken = 0;
  for (std::size_t block : {std::size_t{0}, std::size_t{113}, std::size_t{1024}, std::size_t{4096}}) {
    text_reader::set_block_bytes(block);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"a.log", "b.log", "a.log"}, {"-x", "a.log", "b.log"}}) {
      SCOPED_TRACE("block " + std::to_string(block) + " " + words[0]);
      std::string out[2], err[2];
      std::vector<po_rec> tab[2];
      for (int digests = 0; digests < 2; ++digests) {
        console con = console::memory();
        pelzo_run r(con, sys);
        r.digest_blocks = digests != 0;
        run_program(con, [&] { pelzo_main(r, "/bin/pelzo", words); });
        out[digests] = con.out_text();
        err[digests] = con.err_text();
        tab[digests] = r.hp_tab;
        taken += r.digests_taken;
      }
      EXPECT_EQ(out[0], out[1]);
      EXPECT_EQ(err[0], err[1]);
      EXPECT_EQ(tab[0], tab[1]);
    }
  }
  EXPECT_GT(taken, 0u);
}

}  // namespace
