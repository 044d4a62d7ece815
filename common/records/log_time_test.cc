#include "common/records/log_time.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_zone.h"

namespace {

TEST(log_time, utc_when_tz_is_unset) {
  scoped_zone z(nullptr);
  EXPECT_EQ(767828040, log_time("94/05/01", "21:34:00"));
  EXPECT_EQ(0, log_time("70/01/01", "00:00:00"));
  EXPECT_EQ(946684799, log_time("99/12/31", "23:59:59"));
}

TEST(log_time, tz_names_the_zone) {
  scoped_zone z("JST-9");
  EXPECT_EQ(767828040 - 32400, log_time("94/05/01", "21:34:00"));
}

// A zone without daylight saving shifts every time by its offset, also
// before 1970 and for fields out of range; the Windows build takes such
// zones from TZ on its own and must give the same values.
TEST(log_time, zones_without_daylight_saving_shift_by_their_offset) {
  const struct {
    const char* tz;
    int32_t seconds_west;
  } zones[] = {{"JST-9", -32400}, {"UTC0", 0}, {"EST5", 18000}, {"<+0530>-05:30", -19800}};
  const struct {
    const char* ydd;
    const char* hm;
  } times[] = {{"94/05/01", "21:34:00"}, {"70/01/01", "00:00:00"}, {"10/01/02", "03:04:05"},
               {"99/12/31", "23:59:59"}, {"94/13/40", "25:61:70"}, {"00/00/00", "00:00:00"}};
  for (const auto& t : times) {
    int32_t utc;
    {
      scoped_zone z(nullptr);
      utc = log_time(t.ydd, t.hm);
    }
    for (const auto& zone : zones) {
      scoped_zone z(zone.tz);
      const uint32_t shifted = static_cast<uint32_t>(utc) + static_cast<uint32_t>(zone.seconds_west);
      EXPECT_EQ(static_cast<int32_t>(shifted), log_time(t.ydd, t.hm))
          << zone.tz << " " << t.ydd << " " << t.hm;
    }
  }
}

TEST(log_time, minutes_apart_across_day_and_month_ends) {
  scoped_zone z(nullptr);
  EXPECT_EQ(60, log_time("94/05/01", "00:00:00") - log_time("94/04/30", "23:59:00"));
  EXPECT_EQ(60, log_time("95/01/01", "00:00:00") - log_time("94/12/31", "23:59:00"));
  EXPECT_EQ(60, log_time("96/03/01", "00:00:00") - log_time("96/02/29", "23:59:00"));
}

TEST(log_time, pieces_read_at_fixed_positions) {
  scoped_zone z(nullptr);
  // Blanks and leading zeros do not change a piece; separators are not read.
  EXPECT_EQ(log_time("94/05/01", "21:34:00"), log_time("94-5 - 1", "21x34x 0"));
  // Early years keep their differences.
  EXPECT_EQ(86400, log_time("10/01/02", "00:00:00") - log_time("10/01/01", "00:00:00"));
  // Short texts do not read beyond their end.
  EXPECT_EQ(log_time("94/05/01", "21:00:00"), log_time("94/05/01", "21"));
}

}  // namespace

