#include "common/records/cmp_point.h"

#include <algorithm>

int cmp_point(const po_rec& a, const po_rec& b) {
  if (a.point > b.point) return -1;
  if (a.point < b.point) return 1;
  return 0;
}

void sort_by_point(std::vector<po_rec>& table, std::size_t n) {
  if (n > table.size()) n = table.size();
  std::stable_sort(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n),
                   [](const po_rec& a, const po_rec& b) { return cmp_point(a, b) < 0; });
}
