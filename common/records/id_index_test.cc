#include "common/records/id_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct rec {
  std::string id;
};

// The plain answer the index stands in for: the first record with the ID.
long walk(const std::vector<rec>& tab, std::size_t n, std::string_view id) {
  for (std::size_t i = 0; i < n; ++i)
    if (tab[i].id == id) return static_cast<long>(i);
  return -1;
}

// An ID of one byte and one of two whose first byte is 0 and whose second
// is the first's with the two lengths folded in hash alike.
std::string twin_of(char c) { return "\0"s + static_cast<char>(c ^ 1 ^ 2); }

// Both finds, with the hash worked out by the index and beforehand, against
// the walk, for every ID asked.
void expect_as_walk(id_index& index, const std::vector<rec>& tab, std::size_t n,
                    const std::vector<std::string>& asked) {
  for (const std::string& id : asked) {
    const long want = walk(tab, n, id);
    EXPECT_EQ(want, index.find(tab, n, id)) << "n=" << n << " id=" << testing::PrintToString(id);
    EXPECT_EQ(want, index.find(tab, n, id, id_index::hash(id)))
        << "n=" << n << " id=" << testing::PrintToString(id) << " (hash given)";
  }
}

TEST(id_index, ids_that_hash_alike_are_told_apart) {
  ASSERT_EQ(id_index::hash("A"), id_index::hash(twin_of('A')));
  ASSERT_EQ(id_index::hash("k"), id_index::hash(twin_of('k')));
  // Each alone, then both, in either order; the other one is asked for too.
  const std::vector<std::string> asked = {"A", twin_of('A'), "k", twin_of('k'), "", "B"};
  const std::vector<std::vector<rec>> tables = {
      {{"A"}},
      {{twin_of('A')}},
      {{"A"}, {twin_of('A')}, {"k"}},
      {{twin_of('k')}, {twin_of('A')}, {"A"}, {"k"}, {"A"}},
  };
  for (const auto& tab : tables) {
    id_index index;
    expect_as_walk(index, tab, tab.size(), asked);
  }
}

TEST(id_index, follows_a_growing_table_as_a_walk_finds) {
  // IDs of 0 to 12 bytes over a few letters, many given more than once,
  // among them IDs of eight bytes that differ in one byte and the twins of
  // one-byte IDs; the table grows past several sizes of the index, and then
  // is taken as shorter and as reordered.
  std::vector<rec> tab;
  std::vector<std::string> asked = {"", "zzzzzzzz", "ABC0123", "ABC01234 "};
  uint32_t x = 12345;
  for (int i = 0; i < 1500; ++i) {
    x = x * 1103515245u + 12345u;
    std::string id;
    for (std::size_t len = (x >> 16) % 13; id.size() < len;) {
      x = x * 1103515245u + 12345u;
      id += static_cast<char>('A' + (x >> 16) % 4);
    }
    if (i % 7 == 0) id = "ABC0" + std::to_string(1000 + i % 400);
    if (i % 11 == 0) id = std::string(1, static_cast<char>('A' + i % 5));
    if (i % 13 == 0) id = twin_of(static_cast<char>('A' + i % 5));
    tab.push_back({id});
    asked.push_back(id);
    if (i % 5 == 0) asked.push_back(id + "x");
  }
  id_index index;
  for (std::size_t n : {0, 1, 2, 100, 511, 512, 513, 1023, 1024, 1025, 1500})
    expect_as_walk(index, tab, n, asked);
  expect_as_walk(index, tab, 700, asked);  // fewer records than before: built again

  std::swap(tab[0], tab[1499]);
  index.forget();
  expect_as_walk(index, tab, 1500, asked);
}

}  // namespace
