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

// The time of day without seconds gives what the same time with ":00"
// gives, for the usual texts and odd ones, in UTC and in zones, on days the
// clock is turned and the same day twice in a row.
TEST(log_time, hours_and_minutes_alone_as_with_zero_seconds) {
  const struct {
    const char* ydd;
    const char* hm;
  } times[] = {{"94/05/01", "21:34"}, {"94/05/01", "21:35"}, {"94/04/03", "02:30"}, {"94/10/30", "01:30"},
               {"94/13/40", "25:61"}, {"94-5 - 1", "21x34"}, {"94/05/0", "21:34"},  {"94/05/01", "2"},
               {"94/05/01", ""},      {"9a/05/01", "21:34"}, {"94/05/01", "21:3x"}, {"", "21:34"},
               {"70/01/01", "00:00"}, {"99/12/31", "23:59"}};
  for (const char* tz : {static_cast<const char*>(nullptr), "JST-9", "EST5EDT"}) {
    scoped_zone z(tz);
    for (const auto& t : times) {
      char hms[8];
      const int32_t want = log_time(t.ydd, with_zero_seconds(t.hm, hms));
      EXPECT_EQ(want, log_time_hm(t.ydd, t.hm)) << (tz ? tz : "unset") << " " << t.ydd << " " << t.hm;
      EXPECT_EQ(want, log_time_hm(t.ydd, t.hm)) << (tz ? tz : "unset") << " " << t.ydd << " " << t.hm;
    }
  }
}

}  // namespace

