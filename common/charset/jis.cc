#include "common/charset/jis.h"

#include <array>

#include "common/charset/cp932_table.h"

const uint16_t* jis0208_to_cp932_table() {
  static const std::array<uint16_t, jis_cells * jis_cells> table = [] {
    std::array<uint16_t, jis_cells * jis_cells> t{};
    for (unsigned row = 0; row < jis_cells; ++row) {
      for (unsigned cell = 0; cell < jis_cells; ++cell) {
        const uint16_t code = jis0208_shift(row + 0x21, cell + 0x21);
        const auto lead = static_cast<unsigned char>(code >> 8);
        const bool has = cp932_pair_to_unicode[cp932_lead_row(lead) * cp932_trails +
                                               ((code & 0xFF) - 0x40)] != cp932_none;
        t[row * jis_cells + cell] = has ? code : cp932_geta;
      }
    }
    return t;
  }();
  return table.data();
}
