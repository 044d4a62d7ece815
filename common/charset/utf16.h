// UTF-16 text to CP932, a block at a time (the shape of every conversion to
// CP932 is told in encoding.h), little-endian or big-endian.
//
// A file in UTF-16 begins with its byte-order mark, which the caller skips;
// the text is then read in units of two bytes from an even offset of the
// file. Each character becomes its CP932 code (cp932_table.h), "〓" where
// CP932 lacks it, as every character beyond the Basic Multilingual Plane (a
// surrogate pair, taken as one character) and a U+FEFF inside the text do.
// Each ill-formed part becomes "〓": a surrogate without its other half, and
// a last byte without its pair. A block can begin at any even offset: see
// utf16_char_start.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/charset/encoding.h"

inline constexpr std::string_view utf16le_bom = "\xFF\xFE";
inline constexpr std::string_view utf16be_bom = "\xFE\xFF";
inline constexpr std::size_t utf16_char_max = 4;  // bytes, a surrogate pair

cp932_converted utf16le_to_cp932(const char* in, std::size_t begin_before, std::size_t size,
                                 char* out);
cp932_converted utf16be_to_cp932(const char* in, std::size_t begin_before, std::size_t size,
                                 char* out);

// Either of them one unit at a time: the plain twin their fast paths are
// checked against (fuzz/charset_blocks_fuzz.cc, utf16_test.cc).
cp932_converted utf16_to_cp932_plain(const char* in, std::size_t begin_before, std::size_t size,
                                     char* out, bool big_endian);

// Where the first character at or after `at` begins in text[0, size), `at`
// being even: after it when the unit there is the second half of a
// surrogate pair begun before it.
std::size_t utf16_char_start(const char* text, std::size_t at, std::size_t size,
                             bool big_endian);

// UTF-16 text, without its byte-order mark, as CP932.
std::string utf16_to_cp932(std::string_view utf16, bool big_endian);
