// The ranking order of both scorers: by total points, highest first.
#pragma once

#include <cstddef>
#include <vector>

#include "common/records/po_rec.h"

// -1 when a has more points than b, 0 when equal, 1 when fewer.
int cmp_point(const po_rec& a, const po_rec& b);

// Sorts the first n records by cmp_point. Equal totals keep their order, so
// every listing and every written file comes out the same from the same input.
void sort_by_point(std::vector<po_rec>& table, std::size_t n);
