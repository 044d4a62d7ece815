#include "common/records/same_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every length to past two words, a byte apart at each place, and texts of
// other lengths that begin alike: the same answers as ==.
TEST(same_bytes, answers_as_the_comparison_of_the_texts) {
  for (std::size_t n = 0; n <= 20; ++n) {
    const std::string a = std::string("HVQ38605ZEKU-handle-x").substr(0, n);
    EXPECT_TRUE(same_bytes(a, std::string(a))) << n;
    for (std::size_t at = 0; at < n; ++at) {
      std::string b = a;
      b[at] = static_cast<char>(b[at] ^ 0x80);
      EXPECT_FALSE(same_bytes(a, b)) << n << " " << at;
    }
    EXPECT_FALSE(same_bytes(a, a + "x")) << n;
    EXPECT_EQ(n == 0, same_bytes(a, "")) << n;
  }
}

}  // namespace
