// Which pattern a message number forms, and at which digit level.
//
// Pure arithmetic on one 16-bit number. A level is 3, 4 or 5 trailing
// digits, each with its top number (999, 9999, 65000). chk_meme tries the
// levels from k (the log's digit length) down to xm and stops at the first
// real hit (rows 1 to 23); "ＴＯＰ", "特別番号" and "no pattern" fall through
// to the next level. With -x1 the search is traced on standard error.
#pragma once

#include <cstdint>

class console;

// Classifies cnl for digit length k and lowest level xm (3 <= xm <= k <= 5):
// mn is the point-table row (0 to 25), xk the level whose points apply.
// With `trace` each step is printed on the console's standard error.
void chk_meme(uint16_t cnl, int k, int xm, int& mn, int& xk, console& con, bool trace);

int top_btm(uint16_t cnl, uint16_t btm, int level, console& con, bool trace);
// The top number of a level; 0 and a message for a bad level.
uint16_t level_max(int level, console& con);
// The last kk digits of a number; a bad kk ends the run.
uint16_t down_keta(uint16_t number, int kk, console& con);
int meme3(int n);
int meme4(int n);
int meme5(int n);
int shape4(int n);
int shape5(int n);
