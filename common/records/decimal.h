// The decimal conversion every number read from a text goes through.
//
// Blanks and tabs are skipped, one sign is accepted, then digits are taken up
// to the first other byte (none gives 0). The digits accumulate modulo 2^32
// like a classic atoi loop and the result is read as signed 32-bit; a 16-bit
// field keeps the low 16 bits of it.
#pragma once

#include <cstdint>
#include <string_view>

// A text that does not begin with a digit: its blanks and sign first.
int32_t dec_value_after_blanks(std::string_view s);

// Most texts the programs convert begin with their digits; those are read
// here without a call.
inline int32_t dec_value(std::string_view s) {
  uint32_t value = 0;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    unsigned digit = static_cast<unsigned char>(s[i]) - unsigned{'0'};
    if (digit > 9) break;
    value = value * 10u + digit;
  }
  if (i != 0 || s.empty()) return static_cast<int32_t>(value);
  return dec_value_after_blanks(s);
}

inline uint16_t dec_u16(std::string_view s) { return static_cast<uint16_t>(dec_value(s)); }
inline int16_t dec_i16(std::string_view s) { return static_cast<int16_t>(dec_value(s)); }
