// Calendar arithmetic under the platform's local-time conversion.
//
// Counting days needs no operating system: both platform sources convert a
// date in UTC with utc_seconds. Windows has no POSIX TZ rules of its own,
// so its platform source takes the zone's offset from TZ with
// standard_offset.
#pragma once

#include <cstdint>
#include <string_view>

// Days from 1970-01-01 to the first of a month, for any year and any month
// number (months beyond 0-11 roll into the years around), as timegm counts.
int64_t days_to_month(int64_t year, int64_t month0);

// Seconds from 1970-01-01 00:00:00 UTC to a date and time in UTC, the fields
// out of range rolling over as timegm rolls them.
inline int64_t utc_seconds(int year, int month0, int mday, int hour, int min, int sec) {
  const int64_t days = days_to_month(year, month0) + mday - 1;
  return days * 86400 + int64_t{hour} * 3600 + int64_t{min} * 60 + sec;
}

// The offset of the standard zone that a POSIX TZ value names, in seconds
// west of UTC (JST-9 gives -32400, EST5 18000, UTC0 0). The value is a zone
// name (three or more letters, or any text inside '<' and '>') followed by
// [+|-]hh[:mm[:ss]]; anything after that (a daylight-saving zone and its
// rules) is not read. False when the value does not begin that way.
bool standard_offset(std::string_view tz, int64_t& seconds_west);
