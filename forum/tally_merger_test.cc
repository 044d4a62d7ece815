#include "forum/tally_merger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forum/scoring.h"
#include "tests/support/memory_system.h"

namespace {

// "ID" or "h" and a number (put together so, GCC 12 warns of nothing).
std::string text(const char* head, uint32_t n) {
  std::string t = head;
  t += std::to_string(n);
  return t;
}

struct message_texts {
  std::string id, handle;
  uint16_t sno;
  int32_t time, point;
  tally_message message() const { return {id, handle, id_index::hash(id), sno, time, point}; }
};

// Blocks handed over as their runs, with messages of the run's own reader
// between them (more than a set holds, in one place), come to the tally that
// merging every message in turn on one thread makes: a log's first blocks,
// and blocks of few posters while nothing waits, merged at once, the rest on
// the thread, each hand-over then giving back an emptied set; the tally is
// whole once finish() returns, for one log after another.
TEST(tally_merger, merges_in_the_order_handed_over) {
  console con = console::memory();
  memory_system sys;
  korvanel_run one(con, sys), apart(con, sys);
  apart.merger = std::make_unique<tally_merger>(apart.tally);
  uint32_t state = 1221;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  int32_t time = 700000000;
  uint16_t sno = 1;
  auto make = [&](int n) {
    std::vector<message_texts> m;
    for (int i = 0; i < n; ++i) {
      time += static_cast<int32_t>(next(200));
      sno = static_cast<uint16_t>(sno + 1 + next(2));
      const uint32_t poster = next(40) == 0 ? 2000 : next(600);
      m.push_back({poster == 2000 ? "" : text("ID", poster), text("h", next(3)),
                   sno, time, static_cast<int32_t>(next(30))});
    }
    return m;
  };
  for (int log = 0; log < 3; ++log) {
    bool handed = false;  // a set went to the thread, and all after it
    for (int block = 0; block < 40; ++block) {
      // The reader's own messages: a few, or (once) more than a set takes.
      for (const message_texts& m : make(block == 17 ? 2500 : static_cast<int>(next(3)))) {
        po_add(one, m.sno, m.id, id_index::hash(m.id), m.handle, m.time, m.point);
        po_add(apart, m.sno, m.id, id_index::hash(m.id), m.handle, m.time, m.point);
      }
      // Blocks of few posters and of many.
      const std::vector<message_texts> messages = make(1 + static_cast<int>(next(block % 2 ? 60 : 1500)));
      poster_runs runs;
      gather_start(runs);
      for (const message_texts& m : messages) {
        po_add(one, m.sno, m.id, id_index::hash(m.id), m.handle, m.time, m.point);
        gather_message(runs, m.message());
      }
      gather_end();
      // A log's first eight blocks are merged at once, and after them a
      // block of few posters while none waits before it.
      const bool hands = handed || (block >= 8 && runs.runs.size() >= 256);
      apart.merger->hand_over(runs);
      EXPECT_EQ(hands, apart.merger->busy()) << block;
      if (hands) {
        EXPECT_TRUE(runs.runs.empty() && runs.texts_end == 0);
      }
      handed = hands;
    }
    apart.merger->finish();
    EXPECT_FALSE(apart.merger->busy());
    ASSERT_EQ(one.tally.po_tab, apart.tally.po_tab) << "log " << log;
  }
  EXPECT_GT(one.tally.po_tab.size(), 500u);
}

// A run that ends while sets are still being merged (a log cut short) stops
// the thread without waiting for finish().
TEST(tally_merger, stops_while_busy) {
  poster_tally t;
  auto merger = std::make_unique<tally_merger>(t);
  for (int block = 0; block < 20; ++block) {
    poster_runs runs;
    gather_start(runs);
    for (int i = 0; i < 500; ++i) {
      const std::string id = text("ID", static_cast<uint32_t>(i));
      gather_message(runs, {id, "h", id_index::hash(id), static_cast<uint16_t>(i), i, 1});
    }
    gather_end();
    merger->hand_over(runs);
  }
  merger.reset();
  EXPECT_LE(t.po_tab.size(), 500u);
}

}  // namespace
