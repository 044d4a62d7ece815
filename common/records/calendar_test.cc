#include "common/records/calendar.h"

#include <gtest/gtest.h>

namespace {

TEST(calendar, standard_offset_of_posix_zones) {
  const struct {
    const char* tz;
    int64_t seconds_west;
  } good[] = {
      {"JST-9", -32400},
      {"UTC0", 0},
      {"EST5", 18000},
      {"EST+5", 18000},
      {"EST5EDT", 18000},  // the daylight-saving part is not read
      {"CET-1CEST,M3.5.0,M10.5.0/3", -3600},
      {"NST3:30", 12600},
      {"XXX-05:30:15", -19815},
      {"<+0545>-5:45", -20700},
      {"ABCD-14", -50400},
  };
  for (const auto& g : good) {
    int64_t west = 1;
    EXPECT_TRUE(standard_offset(g.tz, west)) << g.tz;
    EXPECT_EQ(g.seconds_west, west) << g.tz;
  }
  // Not the POSIX form: a zone file's name, a name too short, no offset, an
  // offset out of range. The offset is left as it was.
  for (const char* bad : {"", "Asia/Tokyo", ":Asia/Tokyo", "JS-9", "JST", "JST-", "JST-25",
                          "JST-9:60", "<+9>-9", "<JST-9", "9JST"}) {
    int64_t west = 7;
    EXPECT_FALSE(standard_offset(bad, west)) << bad;
    EXPECT_EQ(7, west) << bad;
  }
}

}  // namespace
