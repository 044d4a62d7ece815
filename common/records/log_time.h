// Message dates as calendar seconds, for both scorers.
//
// log_time reads a date text YY/MM/DD and a time text HH:MM:SS at fixed
// positions (bytes 0-1, 3-4 and 6-7 of each; the separators are not read),
// converts each two-byte piece with the decimal conversion, and hands year
// 1900 + YY and the rest to the local-time conversion of the platform (TZ
// decides the zone, UTC when TZ is unset). A text too short for a piece gives
// that piece the bytes it has. Nothing is validated: the value is taken
// modulo 2^32 as a signed 32-bit number.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

int32_t log_time(std::string_view ydd, std::string_view hm);

// A log's HH:MM (the five bytes of its column, or those the line has) with
// ":00" after it, the time of day log_time takes, put together in `buf`.
inline std::string_view with_zero_seconds(std::string_view hm, char (&buf)[8]) {
  const std::size_t n = hm.copy(buf, 5);
  std::memcpy(buf + n, ":00", 3);
  return std::string_view(buf, n + 3);
}

// log_time(ydd, with_zero_seconds(hm)), without the text put together.
int32_t log_time_hm(std::string_view ydd, std::string_view hm);
