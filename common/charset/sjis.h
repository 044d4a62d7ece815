// Shift-JIS (code page 932) text rules shared by both scorers.
//
// Every text the programs handle is CP932 bytes. A byte in 0x81-0x9F or
// 0xE0-0xFC is the lead byte of a two-byte character; the byte after it is
// its second byte, whatever its value. A lead byte that is the last byte of a
// text stands alone. Byte ranges are always tested with numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr bool sjis_is_lead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

inline constexpr bool sjis_is_kana(unsigned char b) {  // half-width katakana
  return b >= 0xA1 && b <= 0xDF;
}

inline constexpr bool is_ascii_digit(unsigned char b) { return b >= '0' && b <= '9'; }

inline constexpr bool is_ascii_letter(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Number of characters in `s`: a lead byte and the byte after it count 1,
// every other byte counts 1, a lead byte that ends the text counts 0.
std::size_t sjis_char_count(std::string_view s);

// The same count for the `len` bytes at bit `from` of `lead_marks`, a bitmap
// of the lead-range bytes (0x81-0x9F, 0xE0-0xFC) of a larger text, one bit a
// byte from bit 0 of its first word. The bytes around them do not count.
std::size_t sjis_char_count_marked(const uint64_t* lead_marks, std::size_t from, std::size_t len);

// The lead bytes that begin a two-byte character, from `lead_marks` as above
// for a whole text of `words` * 64 bytes: bit i of `first_bytes` is set when
// byte i starts a two-byte character. The characters of any part of the text
// that begins where a character does are then its bytes less the bits set in
// that part. `second_next` says that bit 0 of the first word is the second
// byte of a character begun before it; the same for the word after the last
// is returned, so a text can be marked a part at a time.
uint64_t sjis_first_bytes(const uint64_t* lead_marks, uint64_t* first_bytes, std::size_t words,
                          uint64_t second_next = 0);

// The first bytes of the two-byte characters of one word of 64 bytes, from
// the word's lead-range bytes (bit i for byte i), as sjis_first_bytes finds
// them; `second_next` is 1 when bit 0 is the second byte of a character
// begun in the word before. Inside a run of lead-range bytes the first bytes
// are at the run's start and every second byte after it: at even positions
// in runs that start at an even one, at odd positions in the others. Adding
// a run's start bit to the run clears it, so runs that start at an even
// position drop out of (leads + even starts) & leads.
inline uint64_t sjis_word_first_bytes(uint64_t leads, uint64_t second_next) {
  constexpr uint64_t even_bits = 0x5555555555555555ull;
  leads &= ~second_next;
  const uint64_t starts = leads & ~(leads << 1);
  const uint64_t odd_runs = (leads + (starts & even_bits)) & leads;
  const uint64_t even_runs = leads & ~odd_runs;
  return (even_runs & even_bits) | (odd_runs & ~even_bits);
}

// Byte offset of the first occurrence of `needle` in `hay` that starts at a
// character boundary of `hay` and matches it character for character, or
// npos. An empty needle is found at offset 0 of every non-empty text and
// nowhere in an empty one.
std::size_t sjis_find(std::string_view hay, std::string_view needle);

inline bool sjis_contains(std::string_view hay, std::string_view needle) {
  return sjis_find(hay, needle) != std::string_view::npos;
}

// The longest prefix of `s` of at most `max_bytes` bytes that does not split
// a two-byte character.
std::string_view sjis_cut(std::string_view s, std::size_t max_bytes);
