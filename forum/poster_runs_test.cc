#include "forum/poster_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forum/scoring.h"
#include "tests/support/memory_system.h"

namespace {

// Blocks of messages merged run by run come to the same tally as the
// messages merged one by one: with posters already in the tally and new
// ones, handles changed between two messages of a block, messages a minute
// to hours apart and numbers one after another, points that wrap, messages
// without ID, and more posters in a block than the gathering's first table
// holds.
TEST(poster_runs, merge_as_the_messages_one_by_one) {
  console con = console::memory();
  memory_system sys;
  korvanel_run one(con, sys), runs(con, sys);
  uint32_t state = 20261221;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  std::vector<std::string> ids, handles;
  for (int p = 0; p < 1500; ++p) ids.push_back("ABC" + std::to_string(10000 + p * 7));
  ids.push_back("");
  int32_t time = 800000000;
  uint16_t sno = 1;
  poster_runs gathered;
  for (int block = 0; block < 12; ++block) {
    // Blocks of few posters and of many: from 1 to 1,500.
    const uint32_t posters = block % 3 == 0 ? 1500 : 1 + next(block % 3 == 1 ? 5 : 900);
    const int messages = block % 3 == 0 ? 3000 : 1 + static_cast<int>(next(400));
    std::vector<tally_message> block_messages;
    std::vector<std::string> texts;
    texts.reserve(2 * static_cast<std::size_t>(messages));
    for (int i = 0; i < messages; ++i) {
      const uint32_t p = next(8) == 0 ? 1500 : next(posters);
      texts.push_back(ids[p]);
      const std::string& id = texts.back();
      texts.push_back(next(5) == 0 ? "ﾊﾝﾄﾞﾙ" + std::to_string(next(3)) : "handle");
      const std::string& handle = texts.back();
      time += static_cast<int32_t>(next(4) == 0 ? next(20000) : next(120));
      sno = static_cast<uint16_t>(next(3) == 0 ? sno + 1 : sno + 2 + next(5));
      const int32_t point = next(50) == 0 ? 0x7FFFFFF0 : static_cast<int32_t>(next(40));
      block_messages.push_back({id, handle, id_index::hash(id), sno, time, point});
    }
    for (const tally_message& m : block_messages)
      po_add(one, m.sno, m.id, m.id_hash, m.handle, m.time, m.point);
    gather_start(gathered);
    for (const tally_message& m : block_messages) gather_message(gathered, m);
    gather_end();
    for (std::size_t i = 0; i < gathered.runs.size(); ++i) po_add_run(runs, gathered, i);
    ASSERT_EQ(one.tally.po_tab, runs.tally.po_tab) << "block " << block;
  }
  EXPECT_GT(one.tally.po_tab.size(), 1000u);
}

}  // namespace
