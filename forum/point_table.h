// The built-in table of number patterns and their prices.
//
// Row numbers are the pattern codes of the classifier; each row holds the
// pattern's name and its points at the levels 3, 4 and 5 as decimal texts.
// Row 25 is "no pattern" (empty name, 0 points); row 26, the ID match, is
// never returned by the classifier. Names are at most 10 bytes, which the
// per-message line relies on.
#pragma once

#include <string_view>

inline constexpr int row_count = 27;
inline constexpr int row_none = 25;
inline constexpr int row_id_match = 26;

struct point_row {
  std::string_view name;
  std::string_view points[3];  // levels 3, 4, 5
};

extern const point_row point_table[row_count];

// The name of row mn.
std::string_view row_name(int mn);

// The points of row mn at level xk (3, 4 or 5), read from the table's text.
int row_points(int mn, int xk);
