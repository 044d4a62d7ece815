// EUC-JP text to CP932, a block at a time (the shape of every conversion to
// CP932 is told in encoding.h).
//
// EUC-JP is ASCII; JIS X 0208 as two bytes of 0xA1-0xFE (row and cell plus
// 0x80), which become their CP932 code (jis.h); 0x8E and a byte of
// 0xA1-0xDF, a half-width katakana, which becomes that one byte; and 0x8F
// and two bytes of 0xA1-0xFE, JIS X 0212, which becomes "〓" (CP932 holds
// few of its characters; iconv writes CP932's ～ as one of them). Each
// ill-formed part becomes "〓": a byte that begins no character (0x80-0x8D,
// 0x90-0xA0, 0xFF), a first byte whose second is missing or out of range,
// 0x8F with one good byte after it. A byte below 0xA1 is never the second
// or third byte of a character, so the text can be converted from any
// place after one (see euc_jp_char_start).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/charset/encoding.h"

inline constexpr std::size_t euc_jp_char_max = 3;  // bytes

cp932_converted euc_jp_to_cp932(const char* in, std::size_t begin_before, std::size_t size,
                                char* out);

// The same, one character at a time: the plain twin euc_jp_to_cp932's fast
// paths are checked against (fuzz/charset_blocks_fuzz.cc, euc_jp_test.cc).
cp932_converted euc_jp_to_cp932_plain(const char* in, std::size_t begin_before, std::size_t size,
                                      char* out);

// Where the first character at or after `at` of text[0, size) begins,
// counting characters from the last byte below 0xA1 before `at`, or from
// text[0] when there is none. A reader that starts a block in the middle
// of a file hands it some bytes before the block: a line's end is enough,
// as it is such a byte. (Without one, text[0] is taken for a character's
// first byte, and the block may read wrongly up to the next such byte.)
std::size_t euc_jp_char_start(const char* text, std::size_t at, std::size_t size);

// EUC-JP text as CP932.
std::string euc_jp_to_cp932(std::string_view euc_jp);
