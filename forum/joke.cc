#include "forum/joke.h"

#include <cstdint>

#include "common/system/console.h"
#include "common/records/run_end.h"

namespace {

// The DOS shows paused by counting; here the counts are timed waits of about
// what they took: 200001 steps 20 ms, 500001 steps 50 ms, 100001 steps 10 ms.
constexpr int before_column_ms = 20;
constexpr int text_shown_ms = 50;
constexpr int anim_step_ms = 10;

// Waits with everything written so far on the screen.
void pause(console& con, os::system& sys, int ms) {
  con.flush();
  sys.sleep_ms(ms);
}

// The laughing face. Each cell of the picture is two columns: a "■" or two
// blanks; the texts take whole cells too.
constexpr const char* picture[] = {
    "            ■■■■■",
    "        ■■          ■■              ■■■■■■■■■■■■■■",
    "    ■■                  ■■        ■                            ■",
    "  ■                          ■      ■                            ■",
    "  ■    ■■          ■■    ■      ■            ﾊﾊﾊ             ■",
    "■    ■    ■      ■    ■    ■    ■                            ■",
    "■                              ■    ■                            ■",
    "■                              ■    ■■■■■■■■■■■■■■■",
    "■    ■■■■■■■■■■■    ■  ■",
    "■    ■                  ■    ■",
    "  ■    ■              ■    ■",
    "  ■      ■■■■■■■      ■",
    "    ■■                  ■■",
    "        ■■          ■■                            by HASK.",
    "            ■■■■■",
};

struct animation {
  int count_limit;  // the piece is repeated rnd(count_limit) times
  const char* opening;
  const char* piece;
  const char* closing;
};

constexpr animation animations[] = {
    {30, "\n       ちゅど", "～", "ん(^_^;)\n"},
    {50, "\n       (-_-)／", "~", "ピシッ★\n"},
    {16, "\n       すり", "すり", "すり(^_^;)\n"},
    {16, "\n       めろぴんに", "ちぅ", "～(^_^;)\n"},
};

}  // namespace

int rnd(os::system& sys, int n) {
  uint32_t state = static_cast<uint16_t>(sys.now());
  state = state * 1103515245u + 12345u;
  int draw = static_cast<int>((state >> 16) & 0x7FFF);
  return draw % n;
}

void hit_any_key(console& con, os::system& sys, std::string_view text) {
  const std::unique_ptr<os::keys> keys = sys.keyboard();
  con.out("\x1b[2J");
  con.outf("\x1b[%d;%dH", 24, 30);
  con.out("\x1b[5m");
  con.out("----  hit any key!! ----\n");
  con.out("\x1b[0m");
  while (!keys->key_waiting()) {
    int row = rnd(sys, 23);
    pause(con, sys, before_column_ms);
    int column = rnd(sys, 60);
    con.outf("\x1b[%d;%dH", row, column);
    con.outf("\x1b[3%dm", rnd(sys, 6) + 1);
    con.out(text);
    con.out("\n");
    con.outf("\x1b[3%dm", 7);
    pause(con, sys, text_shown_ms);
    con.outf("\x1b[%d;%dH", row, column);
    con.out("                  \n");
  }
  keys->read_key();
  con.out("\x1b[2J");
  end_run();
}

void block_art(console& con) {
  con.out("\n");
  for (const char* line : picture) {
    con.out(line);
    con.out("\n");
  }
  con.out("\n");
}

void joke_anim(console& con, os::system& sys) {
  const animation& a = animations[rnd(sys, 4)];
  int n = rnd(sys, a.count_limit);
  con.err(a.opening);
  for (int i = 0; i < n; ++i) {
    con.err(a.piece);
    pause(con, sys, anim_step_ms);
  }
  con.err(a.closing);
}
