// The character sets a text file may be kept in, as whoever opens it knows
// them: a log, an ID list and a data file each say what they may hold, and
// whether the file is one of the programs' own data files, which are told by
// a stricter rule (detect.h). The reader tells the one a file is in from its
// first bytes among those allowed (utf8_source.h), and reads it as the CP932
// text it stands for.
#pragma once

#include "common/charset/detect.h"
#include "common/charset/encoding.h"

enum class text_charsets : unsigned {
  cp932 = 1u << 0,  // CP932 (Shift-JIS as Windows reads it), read as it stands
  utf8 = 1u << 1,   // the others are converted to CP932 as they are read
  utf16le = 1u << 2,
  utf16be = 1u << 3,
  euc_jp = 1u << 4,
  iso2022jp = 1u << 5,
  // Not a character set: the file is a data file of the programs' own,
  // CP932 unless it begins with a byte-order mark or reads unmistakably as
  // Japanese text in another of its sets.
  data_file = 1u << 8,
};

constexpr text_charsets operator|(text_charsets a, text_charsets b) {
  return static_cast<text_charsets>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// True when `set` holds `one`.
constexpr bool allows(text_charsets set, text_charsets one) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(one)) != 0;
}

// Every character set a log or an ID list may be in.
inline constexpr text_charsets every_text_charset =
    text_charsets::cp932 | text_charsets::utf8 | text_charsets::utf16le |
    text_charsets::utf16be | text_charsets::euc_jp | text_charsets::iso2022jp;

// Every character set a data file of the programs' own may be in, told by
// the data files' rule.
inline constexpr text_charsets every_data_charset = every_text_charset | text_charsets::data_file;

// The encodings of `set`, as the detector takes them. (CP932 stands in for
// each one left out: the detector reads a file as CP932 when it is none of
// the others, whether the set holds CP932 or not.)
constexpr encoding_set encodings_of(text_charsets set) {
  auto one = [set](text_charsets c, text_encoding e) {
    return allows(set, c) ? e : text_encoding::cp932;
  };
  return {one(text_charsets::utf8, text_encoding::utf8),
          one(text_charsets::utf16le, text_encoding::utf16le),
          one(text_charsets::utf16be, text_encoding::utf16be),
          one(text_charsets::euc_jp, text_encoding::euc_jp),
          one(text_charsets::iso2022jp, text_encoding::iso2022jp)};
}

// The rule `set` is told by.
constexpr detect_rule rule_of(text_charsets set) {
  return allows(set, text_charsets::data_file) ? detect_rule::data_file : detect_rule::text;
}
