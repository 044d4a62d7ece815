/*
 * Looks up IDs in an open-addressed hash table whose slots hold record numbers, not IDs, so every
 * comparison reads the caller's table, and find() first adds the records appended since the last
 * call.
 */
#include "common/id_index.h"

namespace {

uint64_t hash_of(std::string_view id) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : id) h = (h ^ c) * 1099511628211ull;
  return h ^ (h >> 29);
}

}  // namespace

void id_index::forget() {
  slots_.clear();
  covered_ = used_ = 0;
}

// The slot that holds this ID, or the empty slot where it would go.
std::size_t id_index::slot_of(const std::vector<po_rec>& tab, std::string_view id) const {
  // The size is 1024 times a power of two, so size - 1 works as a mask; at least half the slots
  // stay empty, which ends the probe.
  std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash_of(id) & mask;; s = (s + 1) & mask) {
    int32_t v = slots_[s];
    if (v == 0 || tab[static_cast<std::size_t>(v - 1)].id == id) return s;
  }
}

void id_index::grow(const std::vector<po_rec>& tab) {
  std::vector<int32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  for (int32_t v : old)
    if (v != 0) slots_[slot_of(tab, tab[static_cast<std::size_t>(v - 1)].id)] = v;
}

void id_index::add(const std::vector<po_rec>& tab, std::size_t i) {
  // With 512 of 1024 slots filled, 513 * 2 = 1026 exceeds the size and the table doubles first.
  if ((used_ + 1) * 2 > slots_.size()) grow(tab);
  std::size_t s = slot_of(tab, tab[i].id);
  if (slots_[s] == 0) {  // a later record with the same ID stays behind the first
    slots_[s] = static_cast<int32_t>(i + 1);
    ++used_;
  }
}

long id_index::find(const std::vector<po_rec>& tab, std::size_t n, std::string_view id) {
  // The index may hold records past a smaller n, so it is rebuilt.
  if (n < covered_) forget();
  for (; covered_ < n; ++covered_) add(tab, covered_);
  if (slots_.empty()) return -1;
  int32_t v = slots_[slot_of(tab, id)];
  return v == 0 ? -1 : v - 1;
}
