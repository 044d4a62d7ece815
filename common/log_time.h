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
#include <string_view>

int32_t log_time(std::string_view ydd, std::string_view hm);
