#include "common/records/decimal.h"

#include <gtest/gtest.h>

namespace {

TEST(decimal, reads_like_atoi_from_blanks_and_tabs) {
  struct {
    std::string_view text;
    int32_t value;
  } cases[] = {
      {"", 0},           {"abc", 0},        {"123", 123},     {"  \t42x", 42},
      {"-1", -1},        {"+7", 7},         {"--1", 0},       {"\n5", 0},
      {"00120", 120},    {"70000", 70000},  {"4294967297", 1}, {"2147483648", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, dec_value(c.text)) << c.text;
}

TEST(decimal, sixteen_bit_fields_keep_the_low_bits) {
  EXPECT_EQ(4464, dec_u16("70000"));
  EXPECT_EQ(65535, dec_u16("-1"));
  EXPECT_EQ(-1, dec_i16("65535"));
}

}  // namespace
