// Telling which encoding a Japanese text file is kept in, from its first
// bytes.
//
// A byte-order mark decides at once (UTF-8 EF BB BF, UTF-16LE FF FE,
// UTF-16BE FE FF); UTF-16 is only ever told by it. Text of 7-bit bytes that
// shifts to JIS X 0208 or to half-width katakana by escape sequences (ESC $
// B, ESC $ @, ESC ( I) is ISO-2022-JP. Otherwise the text is read as CP932,
// UTF-8 and EUC-JP, and of those readings that are well-formed the one
// that reads most as Japanese text wins: each character weighs by its bytes,
// hiragana, katakana, level-1 kanji and sensible half-width katakana most,
// the symbols and full-width letters of JIS rows 1-3 half as much, level-2
// kanji, JIS X 0212, Greek, Cyrillic, box drawing and the NEC and IBM
// extensions nothing, and against it count what Japanese text does not hold:
// characters CP932 lacks, the user-defined area, bytes that are no
// character, and half-width katakana that make no sense (a comma or middle
// dot beginning a run of them, punctuation every other character, a
// voiced-sound mark after a kana it cannot follow, a small kana beginning a
// run). ASCII reads the same in each and weighs nothing, and of each
// reading no more than the characters of the first 4096 other bytes are
// weighed (the rest must still be well-formed). Another reading must outweigh CP932's;
// a tie is CP932, and so is text that is none of the others.
//
// The rule for the programs' own data files is stricter: another reading
// must also hold kana or level-1 kanji and nothing that counts against it.
// Text of ASCII and half-width katakana that make sense then always stays
// CP932, as no other reading can outweigh it, while a copy in UTF-8 or
// EUC-JP of text with kana is still told. Short EUC-JP text may tie with
// its CP932 reading and stay CP932: 店長 is ﾅｹﾄｹ.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/charset/encoding.h"

// The bytes of a file that are enough to tell: 64 KiB.
inline constexpr std::size_t detect_head_bytes = 64 * 1024;

enum class detect_rule { text, data_file };

struct detected {
  text_encoding encoding = text_encoding::cp932;
  std::size_t bom_bytes = 0;  // of a byte-order mark that begins the text
};

// The encoding of the text whose first bytes are `head`, of those `allowed`
// (CP932 whether allowed or not, when none of the others fits). When `cut`,
// the text goes on after `head`, and a character begun at its end may be
// unfinished.
detected detect_encoding(std::string_view head, bool cut, encoding_set allowed,
                         detect_rule rule = detect_rule::text);
