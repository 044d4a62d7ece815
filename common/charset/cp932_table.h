// CP932 as Windows defines it, as tables between its codes and Unicode.
//
// The tables are generated (common/charset/make_cp932_table.cc writes
// cp932_table.cc) and checked by cp932_test.cc. 0x5C is the backslash and
// 0x7E the tilde; the NEC row 13, the NEC-selected IBM extensions, the IBM
// extensions and the user-defined area (U+E000-U+E757) are included. Where
// several codes stand for one character, each code reads as that character
// and the character is written as the one code Windows writes. The JIS forms
// of the characters the JIS and Windows mappings disagree on are written as
// the Windows forms are: U+301C and U+FF5E as 0x8160, U+2016 and U+2225 as
// 0x8161, U+2212 and U+FF0D as 0x817C, U+00A2, U+00A3 and U+00AC as their
// full-width forms, U+00A5 as 0x5C, U+203E as 0x7E, U+2014 as 0x815C.
#pragma once

#include <cstdint>

// No character, in the tables that give a Unicode character.
inline constexpr uint16_t cp932_none = 0xFFFF;

// "〓" (U+3013), written for a character CP932 lacks.
inline constexpr uint16_t cp932_geta = 0x81AC;

// Single bytes: the character each byte is, or cp932_none for a lead byte
// and for a byte that is no character (0x80, 0xA0, 0xFD-0xFF).
extern const uint16_t cp932_single_to_unicode[256];

// Two bytes: the lead bytes 0x81-0x9F and then 0xE0-0xFC are the rows, the
// trail bytes 0x40-0xFC the columns; cp932_none where the pair is no
// character.
inline constexpr int cp932_leads = 60;
inline constexpr int cp932_trails = 189;
extern const uint16_t cp932_pair_to_unicode[cp932_leads * cp932_trails];

inline int cp932_lead_row(unsigned char lead) {
  return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

// Unicode to CP932, for the Basic Multilingual Plane (CP932 has nothing
// beyond it), in pages of 256 characters: character c is entry c & 0xFF of
// page unicode_page[c >> 8]. An entry is a byte below 0x100, else the lead
// byte times 256 plus the trail byte, and cp932_geta where CP932 lacks the
// character (and for the surrogates, which are no characters). Page 0 has
// no character at all.
extern const uint8_t unicode_page[256];
extern const uint16_t unicode_to_cp932[][256];

inline uint16_t cp932_code_of(uint32_t c) {
  return unicode_to_cp932[unicode_page[c >> 8]][c & 0xFF];
}

// True when CP932 writes character `c` as one byte: ASCII, the half-width
// katakana, and U+00A5 and U+203E (as 0x5C and 0x7E). The length of a code
// is then known before it is looked up.
inline constexpr bool cp932_single_byte(uint32_t c) {
  return c < 0x80 || c - 0xFF61 < 0x3F || c == 0x00A5 || c == 0x203E;
}
