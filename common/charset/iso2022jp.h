// ISO-2022-JP text to CP932, in order from the start of the text, a block
// at a time (the shape of every conversion to CP932 is told in
// encoding.h).
//
// The text is 7-bit; escape sequences choose how the bytes after them read:
// ESC ( B (ASCII) and ESC ( J (JIS X 0201 Roman, whose yen sign and overline
// are CP932's 0x5C and 0x7E), ESC ( I (half-width katakana: 0x21-0x5F are
// CP932's 0xA1-0xDF), ESC $ @ and ESC $ B (JIS X 0208: byte pairs of
// 0x21-0x7E, as their CP932 codes, jis.h), ESC $ ( D (JIS X 0212, which CP932
// lacks: "〓" a pair). SO and SI shift to half-width katakana and back.
// ESC & @, which only says that ESC $ B follows, is dropped; an ESC that
// begins no sequence known is kept as it is. Control bytes and the space
// read as themselves in any set. Each ill-formed part becomes "〓": a byte
// of 0x80 or more, a two-byte character cut short, a byte that is no
// half-width katakana. The text begins in ASCII, and the set chosen lasts
// from one block to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/charset/encoding.h"

inline constexpr std::size_t iso2022jp_char_max = 4;  // bytes, ESC $ ( D

class iso2022jp_to_cp932 {
 public:
  cp932_converted convert(const char* in, std::size_t begin_before, std::size_t size, char* out);
  // The same, a byte or a pair at a time: the plain twin convert's fast
  // paths are checked against (fuzz/charset_blocks_fuzz.cc,
  // iso2022jp_test.cc).
  cp932_converted convert_plain(const char* in, std::size_t begin_before, std::size_t size,
                                char* out);

 private:
  enum class set : uint8_t { ascii, kana, jis0208, jis0212 };
  set set_ = set::ascii;
  bool shifted_out_ = false;  // SO: half-width katakana until SI
};

// ISO-2022-JP text as CP932.
std::string iso2022jp_text_to_cp932(std::string_view iso2022jp);
