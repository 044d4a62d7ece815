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

// One poster's messages in a block.
struct poster_run {
  static constexpr uint32_t first_handle = ~uint32_t{0};
  uint64_t id_hash = 0;
  short_text<15> id;            // as message_header holds it
  short_text<23> handle;        // the first message's
  // The last message's handle: the first's, or the one of poster_runs'
  // `handles` at this index (few posters change handles).
  uint32_t last_handle = first_handle;
  uint16_t sno = 0, last_sno = 0;
  int32_t time = 0, last_time = 0;
  int32_t point = 0;            // the first message's
  uint32_t later = 0;           // the messages after the first
  uint32_t later_points = 0;    // what they add to the entry, bonuses in, modulo 2^32
  uint16_t later_changes = 0;   // the handle changes among them, modulo 2^16
};

// A block's runs, one for each poster in the order of their first messages.
struct poster_runs {
  std::vector<poster_run> runs;
  std::vector<short_text<23>> handles;

  std::string_view last_handle(const poster_run& run) const {
    return run.last_handle == poster_run::first_handle ? std::string_view(run.handle)
                                                       : std::string_view(handles[run.last_handle]);
  }
  std::size_t bytes_held() const {
    return runs.capacity() * sizeof(poster_run) + handles.capacity() * sizeof(short_text<23>);
  }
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
void po_add_run(korvanel_run& r, const poster_runs& p, std::size_t i);
