// Which pattern a message number forms, and at which digit level.
//
// Pure arithmetic on one 16-bit number. A level is 3, 4 or 5 trailing
// digits, each with its top number (999, 9999, 65000). chk_meme tries the
// levels from k (the log's digit length) down to xm and stops at the first
// real hit (rows 1 to 23); "ＴＯＰ", "特別番号" and "no pattern" fall through
// to the next level. With -x1 the search is traced on standard error.
#pragma once

#include <array>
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
// The pattern tests of each level, on the level's last digits (constexpr, so
// that the classifier's tables are made by the compiler).
// Point-table rows by name, as the pattern tests give them.
namespace meme_row {
enum : int {
  r_top = 0, r_bottom, r_one_digit, r_last9, r_just, r_mid_just, r_small_just, r_peta,
  r_tora, r_tori, r_up5, r_up4, r_up3, r_down5, r_down4, r_down3, r_mountain, r_valley,
  r_convex, r_concave, r_alternate, r_mirror, r_before, r_after, r_special, r_none,
};

constexpr int meme3(int n) {
  if (n == 386 || n == 486 || n == 586) return r_special;
  if (n == 98) return r_down3;  // 0-9-8, the 0 read as ten
  if (n == 97) return r_before;
  if (n == 890) return r_up3;  // 8-9-0
  switch (n % 100) {
    case 0: return r_small_just;
    case 99: return r_before;
    case 1: return r_after;
  }
  switch (n % 111) {
    case 0: return r_tori;
    case 110: return r_before;
    case 1: return r_after;
    case 12: return r_up3;  // 012, 123, ..., 789
    case 11: return r_before;
    case 13: return r_after;
    case 99: return r_down3;  // 210, 321, ..., 987
    case 98: return r_before;
    case 100: return r_after;
  }
  return r_none;
}

constexpr int shape4(int n) {
  int d1 = n / 1000 % 10, d2 = n / 100 % 10, d3 = n / 10 % 10, d4 = n % 10;
  if (d1 == d3 && d2 == d4) return r_alternate;
  if (d2 == d3 && d1 == d4) return d2 < d1 ? r_concave : r_convex;
  return r_none;
}

constexpr int meme4(int n) {
  if (n == 7890) return r_up4;
  if (n == 987) return r_down4;
  switch (n) {
    case 9801: case 9821: case 8801: case 8800: case 8086: case 8080: case 8001: case 8087:
      return r_special;
  }
  if (n == 1001) return r_concave;  // ahead of the after-prize of 1000
  switch (n % 1000) {
    case 0: return r_mid_just;
    case 999: return r_before;
    case 1: return r_after;
  }
  // The descending residue is 987 (0987, 2098, ..., 9875); 3210 to 9876 have
  // 988 and are after-prizes.
  switch (n % 1111) {
    case 0: return r_tora;
    case 1110: return r_before;
    case 1: return r_after;
    case 123: return r_up4;  // 0123, 1234, ..., 6789
    case 122: return r_before;
    case 124: return r_after;
    case 987: return r_down4;
    case 986: return r_before;
    case 988: return r_after;
  }
  return shape4(n);
}

constexpr int shape5(int n) {
  int d1 = n / 10000 % 10, d2 = n / 1000 % 10, d4 = n / 10 % 10, d5 = n % 10;
  if (d1 == d5 && d2 == d4) return r_mirror;
  return r_none;
}

constexpr int meme5(int n) {
  if (n == 9890) return r_valley;  // 0-9-8-9-0, the 0 read as ten
  switch (n % 10000) {
    case 0: return r_just;
    case 9999: return r_before;
    case 1: return r_after;
  }
  // The descending residue is 9876 (09876, ..., 54320); 43210 and 54321 have
  // 9877 and are after-prizes.
  int r = n % 11111;
  switch (r) {
    case 0: return r_peta;
    case 11110: return r_before;
    case 1: return r_after;
    case 1234: return r_up5;  // 01234, ..., 56789
    case 1233: return r_before;
    case 1235: return r_after;
    case 9876: return r_down5;
    case 9875: return r_before;
    case 9877: return r_after;
    case 1210: return r_mountain;  // 01210, 12321, ..., 56765
    case 1209: return r_before;
    case 1211: return r_after;
  }
  if (r == 9901 && n != 9901) return r_valley;  // 21012, 32123, 43234, 54345
  if (r == 9900 && n != 9900) return r_before;
  if (r == 9902 && n != 9902) return r_after;
  if (r == 10101 || r == 1010) return r_alternate;
  return shape5(n);
}
}  // namespace meme_row

using meme_row::meme3;
using meme_row::meme4;
using meme_row::meme5;
using meme_row::shape4;
using meme_row::shape5;

// chk_meme's search where it looks each level's row up (no trace, xm at
// least 3, k at most 5: meme_rows_apply), inline for the scorer: the rows of
// every number of each level, made by the compiler.
extern const std::array<uint8_t, 1000> meme_rows3;
extern const std::array<uint8_t, 10000> meme_rows4;
extern const std::array<uint8_t, 65536> meme_rows5;
inline bool meme_rows_apply(int k, int xm) { return xm >= 3 && k <= 5; }
inline void chk_meme_rows(uint16_t cnl, int k, int xm, int& mn, int& xk) {
  for (int level = k; level >= xm; --level) {
    if (level == 5)
      mn = meme_rows5[cnl];
    else if (level == 4)
      mn = meme_rows4[cnl <= 9999 ? cnl : cnl % 10000];
    else
      mn = meme_rows3[cnl <= 999 ? cnl : cnl % 1000];
    xk = level;
    if (mn >= meme_row::r_bottom && mn <= meme_row::r_after) break;  // a real hit
  }
}
