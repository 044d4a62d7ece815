#include "common/records/calendar.h"

namespace {

int64_t count_days_to_month(int64_t year, int64_t month0) {
  year += month0 >= 0 ? month0 / 12 : -((11 - month0) / 12);
  month0 = ((month0 % 12) + 12) % 12;
  // Count from March so the leap day ends the year.
  int64_t y = month0 < 2 ? year - 1 : year;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (month0 + 10) % 12;
  int64_t doy = (153 * mp + 2) / 5;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

// A log's dates come in order, many a month: the last month counted is
// kept, on each thread.
int64_t days_to_month(int64_t year, int64_t month0) {
  thread_local int64_t last_year = 0, last_month0 = -1, last_days = 0;
  if (year != last_year || month0 != last_month0) {
    last_days = count_days_to_month(year, month0);
    last_year = year;
    last_month0 = month0;
  }
  return last_days;
}

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One or two digits at `at`, no more than `limit`.
bool number(std::string_view s, std::size_t& at, int limit, int64_t& value) {
  if (at >= s.size() || !is_digit(s[at])) return false;
  value = s[at++] - '0';
  if (at < s.size() && is_digit(s[at])) value = value * 10 + (s[at++] - '0');
  return value <= limit;
}

}  // namespace

bool standard_offset(std::string_view tz, int64_t& seconds_west) {
  std::size_t at = 0;
  if (!tz.empty() && tz[0] == '<') {
    at = tz.find('>');
    if (at == std::string_view::npos || at < 4) return false;  // <ABC> at the least
    ++at;
  } else {
    while (at < tz.size() && is_letter(tz[at])) ++at;
    if (at < 3) return false;
  }
  int64_t sign = 1;
  if (at < tz.size() && (tz[at] == '+' || tz[at] == '-')) sign = tz[at++] == '-' ? -1 : 1;
  int64_t hours = 0, minutes = 0, seconds = 0;
  if (!number(tz, at, 24, hours)) return false;
  if (at + 1 < tz.size() && tz[at] == ':' && is_digit(tz[at + 1])) {
    ++at;
    if (!number(tz, at, 59, minutes)) return false;
    if (at + 1 < tz.size() && tz[at] == ':' && is_digit(tz[at + 1])) {
      ++at;
      if (!number(tz, at, 59, seconds)) return false;
    }
  }
  seconds_west = sign * (hours * 3600 + minutes * 60 + seconds);
  return true;
}
