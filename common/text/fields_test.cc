#include "common/text/fields.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(fields, numbers_as_printf_writes_them) {
  const int64_t values[] = {0, 1, -1, 7, 42, -42, 999, 1000, 65535, -99999, 2147483647,
                            -2147483648LL, 123456789012LL};
  for (int64_t v : values) {
    for (int width : {0, 1, 3, 5, 6, 8}) {
      char want[64];
      std::string got;
      std::snprintf(want, sizeof want, "%*lld", width, static_cast<long long>(v));
      put_number(got, v, width, ' ');
      EXPECT_EQ(want, got) << v << " " << width;
      char at[64];
      EXPECT_EQ(want, std::string(at, put_number(at, v, width, ' '))) << v << " " << width;
      std::snprintf(want, sizeof want, "%0*lld", width, static_cast<long long>(v));
      got.clear();
      put_number(got, v, width, '0');
      EXPECT_EQ(want, got) << v << " 0" << width;
      EXPECT_EQ(want, std::string(at, put_number(at, v, width, '0'))) << v << " 0" << width;
    }
  }
}

TEST(fields, texts_as_printf_writes_them) {
  for (const char* t : {"", "ab", "ZEKU", "1234567890", "12345678901"}) {
    for (int width : {0, 8, 10}) {
      char want[64];
      std::string got;
      std::snprintf(want, sizeof want, "%*s", width, t);
      put_text(got, t, width, false);
      EXPECT_EQ(want, got);
      char at[64];
      EXPECT_EQ(want, std::string(at, put_text(at, t, width, false)));
      std::snprintf(want, sizeof want, "%-*s", width, t);
      got.clear();
      put_text(got, t, width, true);
      EXPECT_EQ(want, got);
      EXPECT_EQ(want, std::string(at, put_text(at, t, width, true)));
    }
  }
}

}  // namespace
