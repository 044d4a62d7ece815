#include "common/records/short_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every length up to the room and past it: the text as given (its first N
// bytes when longer), its c_str() ending there, read again after a longer
// text was held.
TEST(short_text, holds_the_text_it_is_given) {
  const std::string source = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  short_text<15> t;
  for (std::size_t n = 0; n <= 20; ++n) {
    t = "a text longer than fifteen bytes";
    const std::string text = source.substr(0, n);
    t.assign(text);
    const std::string held = text.substr(0, 15);
    EXPECT_EQ(held, t) << n;
    EXPECT_EQ(held.size(), t.size()) << n;
    EXPECT_EQ(held, std::string(t.c_str())) << n;
    EXPECT_TRUE(t == short_text<15>(text)) << n;
    EXPECT_FALSE(t == std::string_view(held + "x")) << n;
  }
  t.assign("A\0B", 3);  // NUL bytes are bytes like any other
  EXPECT_EQ(std::string_view("A\0B", 3), t);
}

}  // namespace
