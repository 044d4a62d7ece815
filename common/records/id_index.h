// Finding a record by member ID in constant time.
//
// The tallies and the ID list are tables searched from the first record for
// the first one with a given ID. The index answers the same question without
// the walk: it maps each ID to the first record that has it. It follows
// records appended to the table on its own; after the records are reordered
// or replaced, call forget(). Any record type with a member `id` will do.
//
// An ID's hash may be worked out beforehand, away from the lookup (a reading
// thread does it for a log's headers), and handed to find: hash() is the one
// the index files IDs under. Each slot keeps the upper half of its ID's hash
// beside the record number, so a probe that meets another ID looks at no
// record; only a slot whose half matches has its record's ID compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/records/same_bytes.h"

class id_index {
 public:
  // Index of the first of the records [0, n) of `tab` with this ID, or -1.
  template <typename Record>
  long find(const std::vector<Record>& tab, std::size_t n, std::string_view id) {
    return find(tab, n, id, hash(id));
  }

  // The same, for an ID whose hash(id) is `id_hash`.
  template <typename Record>
  long find(const std::vector<Record>& tab, std::size_t n, std::string_view id, uint64_t id_hash) {
    auto id_of = [&tab](std::size_t i) -> std::string_view { return tab[i].id; };
    if (n < covered_) forget();
    for (; covered_ < n; ++covered_) add(covered_, id_of);
    if (slots_.empty()) return -1;
    const uint64_t v = slots_[slot_of(id, id_hash, id_of)];
    return v == 0 ? -1 : static_cast<long>(static_cast<uint32_t>(v)) - 1;
  }

  // The slot an ID of this hash is looked for in first, for prefetching;
  // null while the index is empty.
  const void* first_slot(uint64_t id_hash) const {
    return slots_.empty() ? nullptr : &slots_[id_hash & (slots_.size() - 1)];
  }
  // The record the first slot for this hash names, when the slot's half of
  // the hash matches; else -1. A guess for prefetching: the index may not
  // yet cover the newest records.
  long first_guess(uint64_t id_hash) const {
    if (slots_.empty()) return -1;
    const uint64_t v = slots_[id_hash & (slots_.size() - 1)];
    if (v == 0 || (v & ~uint64_t{0xFFFFFFFF}) != (id_hash & ~uint64_t{0xFFFFFFFF})) return -1;
    return static_cast<long>(static_cast<uint32_t>(v)) - 1;
  }

  void forget() {
    slots_.clear();
    covered_ = used_ = 0;
  }

  // IDs are a few bytes long: they are hashed eight bytes at a time, and the
  // high bits of the products are folded into the low ones the slots use.
  static uint64_t hash(std::string_view id) {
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

 private:
  // A slot: the record's index + 1 in the low half (0: empty), the upper
  // half of its ID's hash in the high one.
  static uint64_t slot_value(std::size_t i, uint64_t id_hash) {
    return (id_hash & ~uint64_t{0xFFFFFFFF}) | static_cast<uint32_t>(i + 1);
  }


  // The slot that holds this ID, or the empty slot where it would go.
  template <typename IdOf>
  std::size_t slot_of(std::string_view id, uint64_t id_hash, const IdOf& id_of) const {
    const std::size_t mask = slots_.size() - 1;
    const uint64_t half = id_hash & ~uint64_t{0xFFFFFFFF};
    for (std::size_t s = id_hash & mask;; s = (s + 1) & mask) {
      const uint64_t v = slots_[s];
      if (v == 0) return s;
      if ((v & ~uint64_t{0xFFFFFFFF}) == half && same_bytes(id_of(static_cast<uint32_t>(v) - 1u), id)) return s;
    }
  }

  template <typename IdOf>
  void add(std::size_t i, const IdOf& id_of) {
    if ((used_ + 1) * 2 > slots_.size()) {
      std::vector<uint64_t> old = std::move(slots_);
      slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
      // The IDs in the index are all different: each goes to the first
      // empty slot from its own.
      const std::size_t mask = slots_.size() - 1;
      for (uint64_t v : old) {
        if (v == 0) continue;
        std::size_t s = hash(id_of(static_cast<uint32_t>(v) - 1u)) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = v;
      }
    }
    const std::string_view id = id_of(i);
    const uint64_t id_hash = hash(id);
    const std::size_t s = slot_of(id, id_hash, id_of);
    if (slots_[s] == 0) {  // a later record with the same ID stays behind the first
      slots_[s] = slot_value(i, id_hash);
      ++used_;
    }
  }

  std::vector<uint64_t> slots_;
  std::size_t covered_ = 0;  // records [0, covered_) are in the index
  std::size_t used_ = 0;     // filled slots
};
