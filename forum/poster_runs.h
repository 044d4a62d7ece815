// A block's messages gathered by poster, for the tally.
//
// Merging a message into the tally depends on the poster's message before
// it: a handle change triples the points, a quick or directly following
// message earns a bonus. Within a block, for every message of a poster but
// the first, that message before is in the block too. So the block's reading
// thread works out what a poster's later messages add among themselves, and
// the run merges one record per poster into the tally instead of one per
// message: the first message as po_add merges any, then the sum of the rest.
// Points wrap modulo 2^32 and counts modulo 2^16 as po_add's do, so the sum
// comes to the same entry as the messages one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/records/same_bytes.h"
#include "forum/scoring.h"

// One poster's messages in a block.
struct poster_run {
  uint32_t first = 0;        // the poster's first message, an index into the block's messages
  uint32_t last = 0;         // and its last
  uint32_t later = 0;        // the messages after the first
  uint32_t later_points = 0; // what they add to the entry, bonuses in, modulo 2^32
  uint16_t later_changes = 0;  // the handle changes among them, modulo 2^16
};

// What one message brings to the tally.
struct tally_message {
  // Views into the block's texts.
  std::string_view id, handle;
  uint64_t id_hash = 0;
  uint16_t sno = 0;
  int32_t time = 0;
  int32_t point = 0;
};

// Merges a poster's run into the tally: its first message as po_add merges
// it, then what the later ones add; the entry ends with the last one's
// number, time and handle.
void po_add_run(korvanel_run& r, const tally_message& first, const poster_run& run,
                const tally_message& last);

// The block's runs for messages [0, n), message(i) giving each: one for
// each poster, in the order of their first messages. A message with no ID
// is in no run (po_add merges none).
template <class MessageOf>
void gather_posters(std::size_t n, const MessageOf& message, std::vector<poster_run>& runs);

// The posters' table of the gathering, kept by each thread between blocks.
struct poster_slots {
  std::vector<uint32_t> slots;  // a run's index + 1; 0 empty
  std::vector<std::size_t> used;
};
poster_slots& thread_poster_slots();

template <class MessageOf>
void gather_posters(std::size_t n, const MessageOf& message, std::vector<poster_run>& runs) {
  runs.clear();
  poster_slots& t = thread_poster_slots();
  std::size_t size = 64;
  while (size < 2 * n) size *= 2;
  if (t.slots.size() < size) t.slots.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const tally_message m = message(i);
    if (m.id.empty()) continue;
    std::size_t s = m.id_hash & mask;
    for (;; s = (s + 1) & mask) {
      const uint32_t v = t.slots[s];
      if (v == 0) break;
      const tally_message first = message(runs[v - 1].first);
      if (first.id_hash == m.id_hash && same_bytes(first.id, m.id)) break;
    }
    if (t.slots[s] == 0) {
      runs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(i), 0, 0, 0});
      t.slots[s] = static_cast<uint32_t>(runs.size());
      t.used.push_back(s);
      continue;
    }
    poster_run& run = runs[t.slots[s] - 1];
    const tally_message before = message(run.last);
    uint32_t add = static_cast<uint32_t>(m.point);
    if (!same_bytes(before.handle, m.handle)) {
      add *= 3;
      ++run.later_changes;
    }
    add += static_cast<uint32_t>(time_bonus(before.time, m.time));
    add += static_cast<uint32_t>(seq_bonus(before.sno, m.sno));
    run.later_points += add;
    ++run.later;
    run.last = static_cast<uint32_t>(i);
  }
  for (std::size_t s : t.used) t.slots[s] = 0;
  t.used.clear();
}
