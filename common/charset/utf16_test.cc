/*
 * Checks the UTF-16 conversions against hand-written cases, sample files, seeded random bytes and
 * the plain twin. Each test runs in both byte orders and compares strings of CP932 bytes. The text
 * is converted whole, as a stream cut into blocks, or by blocks that each find their own first
 * character through utf16_char_start. All these ways must agree, so a unit or surrogate pair cut
 * by a block's edge must leave no trace in the output.
 */
#include "common/charset/utf16.h"

#include <gtest/gtest.h>

#include "common/charset/testdata_files.h"

namespace {

using namespace charset_testing;

// Shifts, not a copy of memory, split each unit, so the bytes do not depend on the machine's own
// order: U+3042 gives 30 42 big-endian and 42 30 little-endian.
std::string bytes_of(std::u16string_view units, bool big_endian) {
  std::string out;
  for (char16_t u : units) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  }
  return out;
}

// Plain literals are CP932.
struct utf16_case {
  const char* label;
  std::u16string_view units;
  std::string_view cp932;
  // Kept apart from the units because a char16_t string can't hold half a unit; it is appended as
  // it stands in both byte orders.
  std::string_view odd_byte = {};  // a last byte alone, after the units
};

// The literals with lone halves are split, as in u"\xD83D" "a", because a hex escape takes every
// hex digit after it and would swallow the a. In the row of JIS and Windows forms two different
// characters share one code, so that conversion can't be reversed.
const utf16_case cases[] = {
    {"ASCII", u"Nifty 1994\r\n", "Nifty 1994\r\n"},
    {"kana and kanji", u"あアｱ亜熙", "あアｱ亜熙"},
    {"the JIS and the Windows forms", u"\u301C\uFF5E\u2016\u2225\u2212\uFF0D\u00A5\u203E",
     "～～∥∥－－\\~"},
    {"NEC and IBM extensions", u"\u2460\u2170\u7E8A", "①\xFA\x40\xFA\x5C"},
    {"characters CP932 lacks", u"\u00E9\u4E02\uFEFF", "〓〓〓"},
    {"beyond the Basic Multilingual Plane", u"a\U0001F600b", "a〓b"},
    {"a first half alone", u"\xD83D" "a\xD83D", "〓a〓"},
    {"a second half alone", u"\xDE00\xDE00" "a", "〓〓a"},
    {"halves the wrong way round", u"\xDE00\xD83D", "〓〓"},
    {"a last byte alone", u"a", "a〓", "b"},
};

TEST(utf16_to_cp932, characters_and_ill_formed_parts) {
  for (bool big : {false, true}) {
    const block_conversion convert = big ? utf16be_to_cp932 : utf16le_to_cp932;
    for (const utf16_case& c : cases) {
      const std::string units = bytes_of(c.units, big);
      // Sixteen ASCII units, 32 bytes, stand before every case, so its characters are met after a
      // run of ASCII and not at the start of the text.
      const std::string in = bytes_of(u"0123456789abcdef", big) + units + std::string(c.odd_byte);
      const std::string want = "0123456789abcdef" + std::string(c.cp932);
      EXPECT_EQ(hex(utf16_to_cp932(in, big)), hex(want)) << c.label << (big ? ", BE" : ", LE");
      // Odd sizes cut through the two bytes of a unit, and sizes below 4 cut every surrogate pair;
      // the stream must carry the cut part over to the next block.
      for (std::size_t block = 1; block <= 9; ++block)
        EXPECT_EQ(hex(as_stream(convert, in, block, utf16_char_max, false)), hex(want))
            << c.label << (big ? ", BE" : ", LE") << ", blocks of " << block;
    }
  }
}

// iconv's copies of the sample files convert back to their bytes, in any
// blocks; a block of a file begins at an even offset.
TEST(utf16_to_cp932, samples_convert_back_in_blocks_of_every_size) {
  for (const std::string& name : samples) {
    const std::string cp932 = sample(name);
    for (bool big : {false, true}) {
      const std::string file = sample(name, big ? "utf-16be" : "utf-16le");
      const std::string_view bom = big ? utf16be_bom : utf16le_bom;
      ASSERT_TRUE(std::string_view(file).starts_with(bom)) << name;
      // The mark has to go first: left in the text, U+FEFF would become 〓 and the result would
      // differ from the sample.
      const std::string text = file.substr(bom.size());
      const block_conversion convert = big ? utf16be_to_cp932 : utf16le_to_cp932;
      // Binds the byte order, which the char_start shape has no parameter for.
      const char_start start = [big](const char* t, std::size_t at, std::size_t size) {
        return utf16_char_start(t, at, size, big);
      };
      const std::string label = name + (big ? ", BE" : ", LE");
      EXPECT_EQ(utf16_to_cp932(text, big), cp932) << label;
      for (std::size_t block : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 64, 1000}) {
        EXPECT_EQ(as_stream(convert, text, block, utf16_char_max, false), cp932)
            << label << ", stream in blocks of " << block;
        EXPECT_EQ(as_stream(convert, text, block, utf16_char_max, true), cp932)
            << label << ", in place in blocks of " << block;
        // Blocks on their own begin at multiples of their size, and utf16_char_start takes even
        // offsets only, so odd sizes are left to the streams.
        if (block % 2 == 0) {
          EXPECT_EQ(by_blocks(convert, start, text, block, 2, utf16_char_max), cp932)
              << label << ", blocks on their own of " << block;
        }
      }
    }
  }
}

// Whatever the bytes, a stream and blocks converted each on its own give
// what the whole text gives.
TEST(utf16_to_cp932, any_bytes_convert_alike_whole_and_in_blocks) {
  for (bool big : {false, true}) {
    const block_conversion convert = big ? utf16be_to_cp932 : utf16le_to_cp932;
    const char_start start = [big](const char* t, std::size_t at, std::size_t size) {
      return utf16_char_start(t, at, size, big);
    };
    for (uint64_t seed = 1; seed <= 40; ++seed) {
      // The length 9 is needed: the literal begins with NUL bytes, and without it the string would
      // end at the first one and be empty. D8 and DC are there as high bytes of surrogate halves,
      // so pairs and lone halves can both come up.
      const std::string text = random_bytes(seed, 601, std::string("\0\0\0a\xD8\xDC\x30\xFF\x7F", 9));
      // The whole-text result is the yardstick here, so this test shows that cutting changes
      // nothing, not that the characters are right.
      const std::string whole = utf16_to_cp932(text, big);
      for (std::size_t block : {1, 2, 3, 5, 8, 14}) {
        EXPECT_EQ(hex(as_stream(convert, text, block, utf16_char_max, true)), hex(whole))
            << "seed " << seed << ", stream in blocks of " << block;
        if (block % 2 == 0) {
          EXPECT_EQ(hex(by_blocks(convert, start, text, block, 2, utf16_char_max)), hex(whole))
              << "seed " << seed << ", blocks on their own of " << block;
        }
      }
    }
  }
}

TEST(utf16_to_cp932, a_block_that_begins_inside_a_surrogate_pair_leaves_it_to_the_one_before) {
  for (bool big : {false, true}) {
    const std::string text = bytes_of(u"a\U0001F600b", big);
    const block_conversion convert = big ? utf16be_to_cp932 : utf16le_to_cp932;
    const char_start start = [big](const char* t, std::size_t at, std::size_t size) {
      return utf16_char_start(t, at, size, big);
    };
    // In bytes, a lies at 0-1, the pair at 2-5 and b at 6-7. Offset 4 is the pair's second half,
    // so the next character begins at 6; offset 2 is its first half and stays.
    EXPECT_EQ(utf16_char_start(text.data(), 4, text.size(), big), 6u);
    EXPECT_EQ(utf16_char_start(text.data(), 2, text.size(), big), 2u);
    // Both sizes start a block at offset 4, inside the pair. If that block also converted the half
    // it begins with, a second 〓 would appear before b.
    for (std::size_t block : {2, 4})
      EXPECT_EQ(hex(by_blocks(convert, start, text, block, 2, utf16_char_max)), hex("a〓b"))
          << (big ? "BE" : "LE") << ", blocks of " << block;
  }
}

// The fast paths convert as the plain twin, a unit at a time, on every
// call: runs of ASCII and of other characters stopped by each character and
// ill-formed part, cut at every size (odd ones too).
TEST(utf16_to_cp932, converts_as_its_plain_twin) {
  for (bool big : {false, true}) {
    const block_conversion fast = big ? utf16be_to_cp932 : utf16le_to_cp932;
    // The twin takes the byte order as a last argument; the lambda gives it the same shape as the
    // fast conversions.
    const block_conversion plain = [big](const char* in, std::size_t b, std::size_t s, char* out) {
      return utf16_to_cp932_plain(in, b, s, out, big);
    };
    std::vector<std::string> units;
    for (std::u16string_view u : {u"a", u"\n", u"\u00A5", u"\u203E", u"\u0080", u"\u00E9",
                                  u"\u3042", u"\u4E9C", u"\uFF71", u"\uFEFF", u"\U0001F600",
                                  u"\xD83D", u"\xDE00"})
      units.push_back(bytes_of(u, big));
    for (const std::string& text : runs_and_breaks(units, 9))
      EXPECT_EQ(twin_difference(fast, plain, text, utf16_char_max), "")
          << (big ? "big-endian " : "little-endian ") << hex(text);
    for (uint64_t seed = 1; seed <= 40; ++seed) {
      // The length 10 keeps the NUL bytes after the a, which a plain literal would lose with all
      // that follows them.
      const std::string text = random_bytes(seed, 301, std::string("a\0\0\0\x30\x42\xD8\xDC\xFF\xFE", 10));
      EXPECT_EQ(twin_difference(fast, plain, text, utf16_char_max), "") << "seed " << seed;
    }
  }
}

}  // namespace
