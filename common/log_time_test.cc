#include "common/log_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
