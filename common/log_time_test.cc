#include "common/log_time.h"

#include <gtest/gtest.h>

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
  }
  ~zone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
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

// The conversion agrees with the C library's for dates in and out of range.
TEST(log_time, agrees_with_the_c_library) {
  for (const char* tz : {static_cast<const char*>(nullptr), "JST-9", "EST5EDT"}) {
    zone z(tz ? tz : "UTC0");
    for (int yy : {0, 1, 38, 69, 70, 71, 94, 99}) {
      for (int mm : {-13, 0, 1, 2, 3, 11, 12, 13, 99}) {
        for (int dd : {-1, 0, 1, 28, 29, 31, 40}) {
          for (int hh : {-1, 0, 1, 23, 24, 99}) {
            struct tm t {};
            t.tm_year = yy;
            t.tm_mon = mm - 1;
            t.tm_mday = dd;
            t.tm_hour = hh;
            t.tm_min = 59;
            t.tm_sec = 7;
            t.tm_isdst = -1;
            auto want = static_cast<int32_t>(static_cast<uint32_t>(mktime(&t)));
            char ydd[16], hm[16];
            std::snprintf(ydd, sizeof ydd, "%02d/%02d/%02d", yy, mm, dd);
            std::snprintf(hm, sizeof hm, "%02d:59:07", hh);
            if (std::strlen(ydd) != 8 || std::strlen(hm) != 8) continue;
            {
              zone inner(tz);  // the converter's own view of TZ
              EXPECT_EQ(want, log_time(ydd, hm)) << (tz ? tz : "unset") << " " << ydd << " " << hm;
            }
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// Minute by minute through the days a daylight-saving zone changes its clock.
TEST(log_time, agrees_with_the_c_library_through_clock_changes) {
  zone z("EST5EDT");
  for (const char* day : {"94/04/03", "94/10/30"}) {
    for (int hh = 0; hh < 5; ++hh) {
      for (int mi = 0; mi < 60; ++mi) {
        char hm[16];
        std::snprintf(hm, sizeof hm, "%02d:%02d:30", hh, mi);
        int32_t got = log_time(day, hm);
        struct tm t {};
        t.tm_year = 94;
        t.tm_mon = day[4] - '1' + (day[3] - '0') * 10;
        t.tm_mday = (day[6] - '0') * 10 + day[7] - '0';
        t.tm_hour = hh;
        t.tm_min = mi;
        t.tm_sec = 30;
        t.tm_isdst = -1;
        EXPECT_EQ(static_cast<int32_t>(mktime(&t)), got) << day << " " << hm;
      }
    }
  }
}

}  // namespace
