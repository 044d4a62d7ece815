#include "forum/classifier.h"

#include <array>

#include "common/system/console.h"
#include "common/records/run_end.h"
#include "forum/point_table.h"

using namespace meme_row;
static_assert(r_none == row_none);

namespace {

// The row of a number n of `level`, already cut to the level's digits, when
// btm is the level's top number: the top, the bottom, one digit and the last
// nine before the bottom first, then the level's own patterns; no pattern at
// a level other than 3 to 5.
constexpr int row_at(int n, int btm, int level) {
  if (n == 1) return r_top;
  if (n == btm) return r_bottom;
  if (n >= 1 && n <= 9) return r_one_digit;
  if (n >= btm - 8 && n <= btm - 1) return r_last9;
  switch (level) {
    case 5: return meme5(n);
    case 4: return meme4(n);
    case 3: return meme3(n);
    default: return row_none;
  }
}

// The row top_btm gives a number of `level` that is already cut to the
// level's digits. The tables below ask only for levels 3 to 5; any other
// level is taken as level 3's patterns below a top of 65000.
constexpr int level_row(int n, int level) {
  const int btm = level == 3 ? 999 : level == 4 ? 9999 : 65000;
  return row_at(n, btm, level == 5 || level == 4 ? level : 3);
}

// Those rows for every number of a level, made by the compiler.
template <int level, int size>
constexpr std::array<uint8_t, size> rows_of() {
  std::array<uint8_t, size> rows{};
  for (int n = 0; n < size; ++n) rows[static_cast<std::size_t>(n)] = static_cast<uint8_t>(level_row(n, level));
  return rows;
}
}  // namespace

constexpr std::array<uint8_t, 1000> meme_rows3 = rows_of<3, 1000>();
constexpr std::array<uint8_t, 10000> meme_rows4 = rows_of<4, 10000>();
constexpr std::array<uint8_t, 65536> meme_rows5 = rows_of<5, 65536>();

void chk_meme(uint16_t cnl, int k, int xm, int& mn, int& xk, console& con, bool trace) {
  if (!trace && meme_rows_apply(k, xm)) {
    chk_meme_rows(cnl, k, xm, mn, xk);
    return;
  }
  if (trace) con.errf("1......chk_meme:cnl=[%u] k=[%d] xm[%d] mn=[%d]\n", cnl, k, xm, mn);
  for (int level = k; level >= xm; --level) {
    uint16_t btm = level_max(level, con);
    mn = top_btm(cnl, btm, level, con, trace);
    if (trace) con.errf("2......chk_meme:mn=[%d] k=[%d] xm[%d] btm=[%u]\n", mn, level, xm, btm);
    xk = level;
    if (mn >= r_bottom && mn <= r_after) break;
  }
  if (trace) con.errf("------------------- xk=[%d]\n", xk);
}

int top_btm(uint16_t cnl, uint16_t btm, int level, console& con, bool trace) {
  if (trace) con.errf("--- in top_btm --- :[%u][%u][%d]\n", cnl, btm, level);
  int n = cnl <= btm ? cnl : down_keta(cnl, level, con);
  if (trace) con.errf("=== in top_btm === :[%u][%u][%d]\n", n, btm, level);
  return row_at(n, btm, level);
}

uint16_t level_max(int level, console& con) {
  switch (level) {
    case 3: return 999;
    case 4: return 9999;
    case 5: return 65000;
    default:
      con.errf(" ******** bad range(3-5)!!　[%d]\n", level);
      return 0;
  }
}

uint16_t down_keta(uint16_t number, int kk, console& con) {
  switch (kk) {
    case 3: return number % 1000;
    case 4: return number % 10000;
    case 5: return number;
    default:
      con.errf("なんかおかしいです。[kk=%d] in down_keta()\n", kk);
      end_run();
  }
}

