// Finding a poster of the table by ID, and what the hit test needs to know
// of the poster's handle before it searches it.
//
// The hit test asks whether a poster's handle contains a header's text, for
// every message. A text holds every byte value of a text it is contained
// in, so a text with a byte value its handle lacks is not in it: byte_set
// gives each text a set of its byte values (one bit for each value modulo
// 64), the reading threads take one of a few bytes of each header's text
// (ends_set), and the index keeps the set of each poster's handle, so that
// only a text whose set the handle's covers is searched for. Like id_index,
// whose hash it files IDs under, the index follows records appended to the
// table on its own; after the records are reordered or replaced, call
// forget().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/records/id_index.h"
#include "common/records/po_rec.h"

// The byte values of `text`, value modulo 64 as the bit.
inline uint64_t byte_set(std::string_view text) {
  uint64_t set = 0;
  for (unsigned char c : text) set |= uint64_t{1} << (c & 63);
  return set;
}

// The byte_set of the first two and the last two bytes of `text` alone
// (those it has): taken in a few steps whatever the length, and as sure a
// no, since a text contains each of its bytes.
inline uint64_t ends_set(std::string_view text) {
  if (text.empty()) return 0;
  const auto bit = [](char c) { return uint64_t{1} << (static_cast<unsigned char>(c) & 63); };
  const std::size_t last = text.size() - 1;
  return bit(text[0]) | bit(text[last]) | bit(text[last > 0 ? 1 : 0]) | bit(text[last > 0 ? last - 1 : 0]);
}

// False when `text`, whose byte_set is `text_set`, cannot be in a text
// whose byte_set is `hay_set`; true when it may be.
inline bool may_contain(uint64_t hay_set, uint64_t text_set) { return (text_set & ~hay_set) == 0; }

class poster_index {
 public:
  // Index of the first of the records [0, n) of `tab` with this ID, whose
  // id_index::hash is `id_hash`, or -1.
  long find(const std::vector<po_rec>& tab, std::size_t n, std::string_view id, uint64_t id_hash) {
    if (id.size() > key_bytes) {
      cover(tab, n);
      return find_long(tab, n, id);
    }
    char padded[key_bytes] = {};
    id.copy(padded, key_bytes);
    return find(tab, n, padded, id.size(), id_hash);
  }
  // The same for an ID of `bytes` bytes (at most 8) held in `padded`, zeros
  // after it, as a header's fields hold it.
  long find(const std::vector<po_rec>& tab, std::size_t n, const char (&padded)[8], std::size_t bytes,
            uint64_t id_hash) {
    if (n != covered_) cover(tab, n);
    if (slots_.empty()) return -1;
    uint64_t key;
    std::memcpy(&key, padded, sizeof key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = id_hash & mask;; s = (s + 1) & mask) {
      const slot& v = slots_[s];
      if (v.record == 0) return -1;
      if (v.key == key && v.bytes == bytes) return static_cast<long>(v.record) - 1;
    }
  }

  // The byte_set of the handle of record i, one of the records [0, n) of
  // `tab`.
  uint64_t handle_set(const std::vector<po_rec>& tab, std::size_t n, std::size_t i) {
    if (n < handle_sets_.size()) handle_sets_.clear();
    while (handle_sets_.size() <= i) handle_sets_.push_back(byte_set(tab[handle_sets_.size()].handle));
    return handle_sets_[i];
  }

  // Asks the cache for what finding an ID of this hash will read, a few
  // messages ahead of the find: first the slot it is looked for in, then,
  // a little later, the record that slot names and its handle's set. Only a
  // guess; it changes nothing.
  void prefetch(uint64_t id_hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[id_hash & (slots_.size() - 1)]);
  }
  void prefetch_record(const std::vector<po_rec>& tab, uint64_t id_hash) const {
    if (slots_.empty()) return;
    const std::size_t i = slots_[id_hash & (slots_.size() - 1)].record;
    if (i == 0 || i > tab.size()) return;
    const po_rec& rec = tab[i - 1];
    __builtin_prefetch(&rec);
    __builtin_prefetch(reinterpret_cast<const char*>(&rec) + 64);
    if (i <= handle_sets_.size()) __builtin_prefetch(&handle_sets_[i - 1]);
  }

  void forget() {
    slots_.clear();
    covered_ = used_ = 0;
    handle_sets_.clear();
  }

 private:
  // The IDs of the log headers are at most 8 bytes long: each slot holds
  // one whole, so that a find reads no record. A record with a longer ID
  // is not in the slots; a longer ID is looked for record by record.
  static constexpr std::size_t key_bytes = 8;
  struct slot {
    uint64_t key = 0;     // the ID's bytes, zeros after them
    uint32_t record = 0;  // the record's index + 1; 0: empty
    uint32_t bytes = 0;   // the ID's length
  };

  // Records [0, n) in the index, from scratch when there are fewer than
  // before.
  [[gnu::noinline]] void cover(const std::vector<po_rec>& tab, std::size_t n) {
    if (n < covered_) forget();
    for (; covered_ < n; ++covered_) add(tab[covered_].id, covered_);
  }

  static long find_long(const std::vector<po_rec>& tab, std::size_t n, std::string_view id) {
    for (std::size_t i = 0; i < n; ++i)
      if (tab[i].id == id) return static_cast<long>(i);
    return -1;
  }

  // Record i, whose ID is `id`, unless a record before it has that ID.
  void add(std::string_view id, std::size_t i) {
    if (id.size() > key_bytes) return;
    if ((used_ + 1) * 2 > slots_.size()) {
      std::vector<slot> old = std::move(slots_);
      slots_.assign(old.empty() ? 1024 : old.size() * 2, slot{});
      // The IDs in the index are all different: each goes to the first
      // empty slot from its own.
      for (const slot& v : old)
        if (v.record != 0) slots_[free_slot(key_text(v))] = v;
    }
    uint64_t key = 0;
    if (!id.empty()) std::memcpy(&key, id.data(), id.size());
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = id_index::hash(id) & mask;
    for (; slots_[s].record != 0; s = (s + 1) & mask)
      if (slots_[s].key == key && slots_[s].bytes == id.size()) return;
    slots_[s] = {key, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(id.size())};
    ++used_;
  }

  std::size_t free_slot(std::string_view id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = id_index::hash(id) & mask;
    while (slots_[s].record != 0) s = (s + 1) & mask;
    return s;
  }

  static std::string_view key_text(const slot& v) {
    return {reinterpret_cast<const char*>(&v.key), v.bytes};
  }

  std::vector<slot> slots_;
  std::size_t covered_ = 0;  // records [0, covered_) are in the index
  std::size_t used_ = 0;     // filled slots
  std::vector<uint64_t> handle_sets_;  // of records [0, size)
};
