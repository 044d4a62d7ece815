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
// the index follows records appended to the table on its own; after the
// records are reordered or replaced, call forget().
#pragma once

#include <cstddef>
#include <cstdint>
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
    return ids_.find(tab, n, id, id_hash);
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
  void prefetch(uint64_t id_hash) const { ids_.prefetch(id_hash); }
  void prefetch_record(const std::vector<po_rec>& tab, uint64_t id_hash) const {
    const long i = ids_.first_guess(id_hash);
    if (i < 0 || static_cast<std::size_t>(i) >= tab.size()) return;
    const po_rec& rec = tab[static_cast<std::size_t>(i)];
    __builtin_prefetch(&rec);
    __builtin_prefetch(reinterpret_cast<const char*>(&rec) + 64);
    if (static_cast<std::size_t>(i) < handle_sets_.size()) __builtin_prefetch(&handle_sets_[static_cast<std::size_t>(i)]);
  }

  void forget() {
    ids_.forget();
    handle_sets_.clear();
  }

 private:
  id_index ids_;
  std::vector<uint64_t> handle_sets_;  // of records [0, size)
};
