#include "forum/joke.h"

#include "common/console.h"
#include "common/platform.h"
#include "common/run_end.h"

int rnd(int n) {
  uint32_t state = static_cast<uint16_t>(os::now());
  state = state * 1103515245u + 12345u;
  int draw = static_cast<int>((state >> 16) & 0x7FFF);
  return draw % n;
}

void hit_any_key(console& con, std::string_view text) {
  con.out("\x1b[2J");
  con.outf("\x1b[%d;%dH", 24, 30);
  con.out("\x1b[5m");
  con.out("----  hit any key!! ----\n");
  con.out("\x1b[0m");
  (void)text;
  con.out("\x1b[2J");
  end_run();
}

void block_art(console& con) { con.out("\n"); }

void joke_anim(console& con) { con.err("\n"); }
