// The character sets a text file the programs read may be kept in, and the
// one shape every conversion of them to CP932 has.
//
// CP932 is the programs' own; the others are converted to it as they are
// read: UTF-8, UTF-16 in either byte order (with its byte-order mark, as
// Windows Notepad writes "Unicode"), EUC-JP (Unix machines) and ISO-2022-JP
// (mail and news). detect.h tells which of them a file is.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "common/charset/cp932.h"

enum class text_encoding : uint8_t { cp932, utf8, utf16le, utf16be, euc_jp, iso2022jp };

// The encodings a caller allows a file to be in. CP932 is what a file is
// when it is none of the others, whether or not the set holds it.
class encoding_set {
 public:
  constexpr encoding_set() = default;
  constexpr encoding_set(std::initializer_list<text_encoding> encodings) {
    for (text_encoding e : encodings) bits_ |= bit(e);
  }
  constexpr bool has(text_encoding e) const { return (bits_ & bit(e)) != 0; }

 private:
  static constexpr uint8_t bit(text_encoding e) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(e));
  }
  uint8_t bits_ = 0;
};

inline constexpr encoding_set every_encoding = {
    text_encoding::cp932,   text_encoding::utf8,   text_encoding::utf16le,
    text_encoding::utf16be, text_encoding::euc_jp, text_encoding::iso2022jp};

// The encoding's usual name ("CP932", "UTF-8", "UTF-16LE", "UTF-16BE",
// "EUC-JP", "ISO-2022-JP"), ASCII, for messages.
std::string_view encoding_name(text_encoding e);

// What one call of a block conversion did: `read` is where the next
// character begins in the input, `written` the CP932 bytes put out. Every
// conversion to CP932 (utf8_to_cp932 in cp932.h, euc_jp_to_cp932,
// utf16le_to_cp932, utf16be_to_cp932 and iso2022jp_to_cp932::convert) takes
// (in, begin_before, size, out): it converts the characters of in[0, size)
// that begin before `begin_before`, the last of them reaching past it when
// it must, and a character that `size` cuts is ill-formed ("〓"). `out` has
// room for 2 * size bytes, and may lie in the same buffer as `in` when it
// begins at least size + 16 bytes before it: the bytes are written behind
// those read. A reader of a stream passes begin_before = size - (max - 1),
// max being the encoding's longest character, until the stream ends, and
// keeps the bytes from `read` on for the next block.
using cp932_converted = utf8_converted;
