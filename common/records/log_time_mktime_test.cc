#include "common/records/log_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "tests/support/scoped_zone.h"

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
              scoped_zone z(tz ? tz : "UTC0");
              want = c_library(yy, mm, dd, hh, 59, 7);
            }
            scoped_zone z(tz);  // the converter's own view of TZ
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
  scoped_zone z("EST5EDT");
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
