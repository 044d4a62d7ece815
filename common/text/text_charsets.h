// The character sets a text file may be kept in, as whoever opens it knows
// them: a log, an ID list and a data file each say what they may hold. The
// reader tells the one a file is in from its first bytes among those allowed
// (utf8_source.h), and reads it as the CP932 text it stands for.
#pragma once

enum class text_charsets : unsigned {
  cp932 = 1u << 0,  // CP932 (Shift-JIS as Windows reads it), read as it stands
  utf8 = 1u << 1,   // UTF-8, converted to CP932 as it is read
};

constexpr text_charsets operator|(text_charsets a, text_charsets b) {
  return static_cast<text_charsets>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// True when `set` holds `one`.
constexpr bool allows(text_charsets set, text_charsets one) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(one)) != 0;
}
