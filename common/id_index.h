// Finding a poster by member ID in constant time.
//
// Both tallies are tables searched from the first record for the first one
// with a given ID. The index answers the same question without the walk: it
// maps each ID to the first record that has it. It follows records appended
// to the table on its own; after the records are reordered or replaced, call
// forget().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/po_rec.h"

class id_index {
 public:
  // Index of the first of the records [0, n) of `tab` with this ID, or -1.
  long find(const std::vector<po_rec>& tab, std::size_t n, std::string_view id);

  void forget();

 private:
  void add(const std::vector<po_rec>& tab, std::size_t i);
  void grow(const std::vector<po_rec>& tab);
  std::size_t slot_of(const std::vector<po_rec>& tab, std::string_view id) const;

  std::vector<int32_t> slots_;  // record index + 1; 0 is an empty slot
  std::size_t covered_ = 0;     // records [0, covered_) are in the index
  std::size_t used_ = 0;        // filled slots
};
