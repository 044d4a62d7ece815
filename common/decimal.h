// The decimal conversion every number read from a text goes through.
//
// Blanks and tabs are skipped, one sign is accepted, then digits are taken up
// to the first other byte (none gives 0). The digits accumulate modulo 2^32
// like a classic atoi loop and the result is read as signed 32-bit; a 16-bit
// field keeps the low 16 bits of it.
#pragma once

#include <cstdint>
#include <string_view>

int32_t dec_value(std::string_view s);

inline uint16_t dec_u16(std::string_view s) { return static_cast<uint16_t>(dec_value(s)); }
inline int16_t dec_i16(std::string_view s) { return static_cast<int16_t>(dec_value(s)); }
