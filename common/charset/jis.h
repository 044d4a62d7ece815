// JIS X 0208, the two-byte set of EUC-JP and ISO-2022-JP, as CP932 codes.
//
// CP932 is JIS X 0208 moved by arithmetic: row r and cell c (0x21-0x7E
// each) become the lead byte (r + 1) / 2 + 0x70, from row 0x5F on + 0xB0,
// and the trail byte c + 0x1F (odd rows, cells below 0x60), c + 0x20 (odd
// rows, the rest) or c + 0x7E (even rows). So the rows JIS leaves empty
// that Windows fills come out as CP932 has them: NEC's row 13 and the
// NEC-selected IBM extensions of rows 89-92. A code at which CP932 has no
// character reads as "〓".
#pragma once

#include <cstdint>

inline constexpr unsigned jis_cells = 94;  // rows and cells 0x21-0x7E

// The CP932 code of every JIS X 0208 code: entry (r - 0x21) * 94 + (c -
// 0x21) for row r and cell c; cp932_geta where CP932 has no character.
// Made on the first call, which may come from any thread.
const uint16_t* jis0208_to_cp932_table();

// The same code by the arithmetic alone, whether CP932 has a character
// there or not.
inline constexpr uint16_t jis0208_shift(unsigned row, unsigned cell) {
  const unsigned lead = (row + 1) / 2 + (row < 0x5F ? 0x70 : 0xB0);
  const unsigned trail = cell + ((row & 1) ? (cell < 0x60 ? 0x1F : 0x20) : 0x7E);
  return static_cast<uint16_t>(lead << 8 | trail);
}
