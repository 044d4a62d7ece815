// Finding a record by member ID in constant time.
//
// The tallies and the ID list are tables searched from the first record for
// the first one with a given ID. The index answers the same question without
// the walk: it maps each ID to the first record that has it. It follows
// records appended to the table on its own; after the records are reordered
// or replaced, call forget(). Any record type with a member `id` will do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class id_index {
 public:
  // Index of the first of the records [0, n) of `tab` with this ID, or -1.
  template <typename Record>
  long find(const std::vector<Record>& tab, std::size_t n, std::string_view id) {
    auto id_of = [&tab](std::size_t i) -> std::string_view { return tab[i].id; };
    if (n < covered_) forget();
    for (; covered_ < n; ++covered_) add(covered_, id_of);
    if (slots_.empty()) return -1;
    int32_t v = slots_[slot_of(id, id_of)];
    return v == 0 ? -1 : v - 1;
  }

  void forget() {
    slots_.clear();
    covered_ = used_ = 0;
  }

 private:
  // IDs are a few bytes long: they are hashed eight bytes at a time, and the
  // high bits of the products are folded into the low ones the slots use.
  static uint64_t hash_of(std::string_view id) {
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = id.size();
    std::size_t i = 0;
    for (; i + 8 <= id.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, id.data() + i, 8);
      h = (h ^ word) * k;
      h ^= h >> 32;
    }
    uint64_t tail = 0;
    for (; i < id.size(); ++i) tail = (tail << 8) | static_cast<unsigned char>(id[i]);
    h = (h ^ tail) * k;
    return h ^ (h >> 32);
  }

  // The slot that holds this ID, or the empty slot where it would go.
  template <typename IdOf>
  std::size_t slot_of(std::string_view id, const IdOf& id_of) const {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t s = hash_of(id) & mask;; s = (s + 1) & mask) {
      int32_t v = slots_[s];
      if (v == 0 || id_of(static_cast<std::size_t>(v - 1)) == id) return s;
    }
  }

  template <typename IdOf>
  void add(std::size_t i, const IdOf& id_of) {
    if ((used_ + 1) * 2 > slots_.size()) {
      std::vector<int32_t> old = std::move(slots_);
      slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
      for (int32_t v : old)
        if (v != 0) slots_[slot_of(id_of(static_cast<std::size_t>(v - 1)), id_of)] = v;
    }
    std::size_t s = slot_of(id_of(i), id_of);
    if (slots_[s] == 0) {  // a later record with the same ID stays behind the first
      slots_[s] = static_cast<int32_t>(i + 1);
      ++used_;
    }
  }

  std::vector<int32_t> slots_;  // record index + 1; 0 is an empty slot
  std::size_t covered_ = 0;     // records [0, covered_) are in the index
  std::size_t used_ = 0;        // filled slots
};
