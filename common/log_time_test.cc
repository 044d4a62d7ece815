#include "common/log_time.h"

#include <gtest/gtest.h>

#include "common/platform.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Sets TZ (or unsets it) for one test and puts the old value back.
class zone {
 public:
  explicit zone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    if (tz)
      setenv("TZ", tz, 1);
    else
      unsetenv("TZ");
    tzset();
    os::zone_changed();
  }
  ~zone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    os::zone_changed();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(log_time, utc_when_tz_is_unset) {
  zone z(nullptr);
  EXPECT_EQ(767828040, log_time("94/05/01", "21:34:00"));
  EXPECT_EQ(0, log_time("70/01/01", "00:00:00"));
  EXPECT_EQ(946684799, log_time("99/12/31", "23:59:59"));
}

TEST(log_time, tz_names_the_zone) {
  zone z("JST-9");
  EXPECT_EQ(767828040 - 32400, log_time("94/05/01", "21:34:00"));
}

TEST(log_time, minutes_apart_across_day_and_month_ends) {
  zone z(nullptr);
  EXPECT_EQ(60, log_time("94/05/01", "00:00:00") - log_time("94/04/30", "23:59:00"));
  EXPECT_EQ(60, log_time("95/01/01", "00:00:00") - log_time("94/12/31", "23:59:00"));
  EXPECT_EQ(60, log_time("96/03/01", "00:00:00") - log_time("96/02/29", "23:59:00"));
}

TEST(log_time, pieces_read_at_fixed_positions) {
  zone z(nullptr);
  // Blanks and leading zeros do not change a piece; separators are not read.
  EXPECT_EQ(log_time("94/05/01", "21:34:00"), log_time("94-5 - 1", "21x34x 0"));
  // Early years keep their differences.
  EXPECT_EQ(86400, log_time("10/01/02", "00:00:00") - log_time("10/01/01", "00:00:00"));
  // Short texts do not read beyond their end.
  EXPECT_EQ(log_time("94/05/01", "21:00:00"), log_time("94/05/01", "21"));
}

}  // namespace

namespace {

// What mktime gives for a local time, and the other answer when the time is
// one a zone's clock shows twice (when it is turned back): then either is
// right, and which one mktime picks depends on the calls before.
struct c_library_time {
  int32_t value;
  int32_t other;
};

c_library_time c_library(int yy, int mm, int dd, int hh, int mi, int ss) {
  auto convert = [&](int isdst) {
    struct tm t {};
    t.tm_year = yy;
    t.tm_mon = mm - 1;
    t.tm_mday = dd;
    t.tm_hour = hh;
    t.tm_min = mi;
    t.tm_sec = ss;
    t.tm_isdst = isdst;
    time_t v = mktime(&t);
    return std::pair<int32_t, struct tm>(static_cast<int32_t>(static_cast<uint32_t>(v)), t);
  };
  auto [value, shown] = convert(-1);
  auto [standard, s_shown] = convert(0);
  auto [daylight, d_shown] = convert(1);
  bool twice = standard != daylight && s_shown.tm_hour == d_shown.tm_hour &&
               s_shown.tm_min == d_shown.tm_min && s_shown.tm_mday == d_shown.tm_mday &&
               s_shown.tm_hour == shown.tm_hour;
  return {value, twice ? (value == standard ? daylight : standard) : value};
}

// The conversion agrees with the C library's for dates in and out of range.
TEST(log_time, agrees_with_the_c_library) {
  for (const char* tz : {static_cast<const char*>(nullptr), "JST-9", "EST5EDT"}) {
    for (int yy : {0, 1, 38, 69, 70, 71, 94, 99}) {
      for (int mm : {-13, 0, 1, 2, 3, 11, 12, 13, 99}) {
        for (int dd : {-1, 0, 1, 28, 29, 31, 40}) {
          for (int hh : {-1, 0, 1, 23, 24, 99}) {
            char ydd[16], hm[16];
            std::snprintf(ydd, sizeof ydd, "%02d/%02d/%02d", yy, mm, dd);
            std::snprintf(hm, sizeof hm, "%02d:59:07", hh);
            if (std::strlen(ydd) != 8 || std::strlen(hm) != 8) continue;
            c_library_time want;
            {
              zone z(tz ? tz : "UTC0");
              want = c_library(yy, mm, dd, hh, 59, 7);
            }
            zone z(tz);  // the converter's own view of TZ
            int32_t got = log_time(ydd, hm);
            EXPECT_TRUE(got == want.value || got == want.other)
                << (tz ? tz : "unset") << " " << ydd << " " << hm << ": " << got;
          }
        }
      }
    }
  }
}

// Minute by minute through the days a daylight-saving zone changes its clock.
TEST(log_time, agrees_with_the_c_library_through_clock_changes) {
  zone z("EST5EDT");
  for (int mm : {4, 10}) {
    int dd = mm == 4 ? 3 : 30;
    for (int hh = 0; hh < 5; ++hh) {
      for (int mi = 0; mi < 60; ++mi) {
        char ydd[16], hm[16];
        std::snprintf(ydd, sizeof ydd, "94/%02d/%02d", mm, dd);
        std::snprintf(hm, sizeof hm, "%02d:%02d:30", hh, mi);
        int32_t got = log_time(ydd, hm);
        c_library_time want = c_library(94, mm, dd, hh, mi, 30);
        EXPECT_TRUE(got == want.value || got == want.other) << ydd << " " << hm << ": " << got;
      }
    }
  }
}

}  // namespace
