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
// comes to the same entry as the messages one by one. A record holds its
// texts in itself: the run reads the records one after another, and nothing
// else of the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/short_text.h"
#include "forum/korvanel.h"

// What one message brings to the tally.
struct tally_message {
  std::string_view id, handle;
  uint64_t id_hash = 0;  // id_index::hash of the ID
  uint16_t sno = 0;
  int32_t time = 0;
  int32_t point = 0;
};

// One poster's messages in a block. Its texts are in poster_runs' `texts`.
struct poster_run {
  static constexpr uint32_t first_handle = ~uint32_t{0};
  uint64_t id_hash = 0;
  uint32_t text_at = 0;             // its ID, then the first message's handle
  uint32_t last_at = first_handle;  // the last message's handle, when not the first's
  uint16_t id_bytes = 0, handle_bytes = 0, last_bytes = 0;
  uint16_t sno = 0, last_sno = 0;
  uint16_t later_changes = 0;   // the handle changes among the later ones, modulo 2^16
  int32_t time = 0, last_time = 0;
  int32_t point = 0;            // the first message's
  uint32_t later = 0;           // the messages after the first
  uint32_t later_points = 0;    // what they add to the entry, bonuses in, modulo 2^32
};

// A block's runs, one for each poster in the order of their first messages,
// and their texts: each run's ID and first handle one after the other, and
// the handles that later messages changed to.
struct poster_runs {
  std::vector<poster_run> runs;
  // The texts are its first texts_end bytes; it only grows.
  std::string texts;
  std::size_t texts_end = 0;

  std::string_view id(const poster_run& run) const { return {texts.data() + run.text_at, run.id_bytes}; }
  std::string_view handle(const poster_run& run) const {
    return {texts.data() + run.text_at + run.id_bytes, run.handle_bytes};
  }
  std::string_view last_handle(const poster_run& run) const {
    return run.last_at == poster_run::first_handle ? handle(run)
                                                   : std::string_view(texts.data() + run.last_at, run.last_bytes);
  }
  // A run for a message that starts it.
  poster_run& start_run(const tally_message& m) {
    poster_run& run = runs.emplace_back();
    run.id_hash = m.id_hash;
    run.text_at = static_cast<uint32_t>(texts_end);
    run.id_bytes = static_cast<uint16_t>(m.id.size());
    run.handle_bytes = static_cast<uint16_t>(m.handle.size());
    add_text(m.id);
    add_text(m.handle);
    run.sno = run.last_sno = m.sno;
    run.time = run.last_time = m.time;
    run.point = m.point;
    return run;
  }
  // Puts a text after the others, a word at a time where it has eight
  // bytes (the last word ending at its end), as short_text does.
  void add_text(std::string_view t) {
    const std::size_t n = t.size();
    if (texts.size() < texts_end + n) texts.resize(texts_end + n + 4096);
    char* to = texts.data() + texts_end;
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(to + i, t.data() + i, 8);
      std::memcpy(to + n - 8, t.data() + n - 8, 8);
    } else {
      for (std::size_t i = 0; i < n; ++i) to[i] = t[i];
    }
    texts_end += n;
  }
  void clear() {
    runs.clear();
    texts_end = 0;
  }
  bool empty() const { return runs.empty(); }
  std::size_t bytes_held() const { return runs.capacity() * sizeof(poster_run) + texts.capacity(); }
};

// Gathering a block's messages into runs on the thread that reads the
// block: start, each message in turn (one with no ID is in no run: po_add
// merges none), end. The table that finds a poster's run is the thread's
// own.
void gather_start(poster_runs& p);
void gather_message(poster_runs& p, const tally_message& m);
void gather_end();

// Merges run `i` into the tally: its first message as po_add merges it,
// then what the later ones add; the entry ends with the last one's number,
// time and handle.
void po_add_run(poster_tally& t, const poster_runs& p, std::size_t i);

// Merges every run in turn.
void merge_runs(poster_tally& t, const poster_runs& p);
