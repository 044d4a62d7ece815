#include "forum/point_table.h"

#include "common/records/decimal.h"

const point_row point_table[row_count] = {
    {"ＴＯＰ", {"10", "20", "40"}},
    {"Bottom", {"10", "20", "40"}},
    {"一桁", {"1", "12", "24"}},
    {"ラスト９", {"1", "12", "24"}},
    {"ジャスト", {"0", "0", "24"}},
    {"中ジャスト", {"0", "24", "16"}},
    {"小ジャスト", {"3", "2", "1"}},
    {"ペタ目", {"0", "0", "24"}},
    {"トラ目", {"0", "12", "16"}},
    {"トリ目", {"3", "2", "1"}},
    {"上連目", {"0", "0", "24"}},
    {"中上連目", {"0", "14", "14"}},
    {"小上連目", {"1", "1", "1"}},
    {"下連目", {"0", "0", "24"}},
    {"中下連目", {"0", "14", "15"}},
    {"小下連目", {"1", "1", "2"}},
    {"山　目", {"0", "0", "24"}},
    {"谷　目", {"0", "0", "36"}},
    {"凸　目", {"0", "12", "0"}},
    {"凹　目", {"0", "12", "0"}},
    {"交互目", {"0", "1", "24"}},
    {"左右対称目", {"0", "0", "1"}},
    {"前　賞", {"1", "1", "1"}},
    {"後　賞", {"1", "1", "1"}},
    {"特別番号", {"2", "2", "2"}},
    {"", {"0", "0", "0"}},
    {"ＩＤ一致", {"5", "5", "5"}},
};

std::string_view row_name(int mn) { return point_table[mn].name; }

namespace {

// The cells read once, as the program first needs them.
struct points_by_level {
  int cell[row_count][3];
  points_by_level() {
    for (int mn = 0; mn < row_count; ++mn)
      for (int k = 0; k < 3; ++k) cell[mn][k] = dec_value(point_table[mn].points[k]);
  }
};

}  // namespace

int row_points(int mn, int xk) {
  static const points_by_level read;
  return read.cell[mn][xk - 3];
}
