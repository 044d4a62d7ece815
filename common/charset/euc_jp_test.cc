#include "common/charset/euc_jp.h"

#include <gtest/gtest.h>

#include "common/charset/testdata_files.h"

namespace {

using namespace charset_testing;

const block_conversion convert = [](const char* in, std::size_t begin_before, std::size_t size,
                                    char* out) {
  return euc_jp_to_cp932(in, begin_before, size, out);
};

// Plain literals are CP932.
struct euc_case {
  const char* label;
  std::string_view euc_jp;
  std::string_view cp932;
};

const std::vector<euc_case> characters = {
    {"ASCII", "Nifty 1994\r\n", "Nifty 1994\r\n"},
    {"hiragana", "\xA4\xA2\xA4\xF3", "あん"},
    {"level-1 and level-2 kanji", "\xB0\xA1\xCF\xD3\xD0\xA1\xF4\xA6", "亜腕弌熙"},
    {"JIS wave dash is CP932's 0x8160", "\xA1\xC1", "～"},
    {"half-width katakana", "\x8E\xB1\x8E\xDF\x8E\xA1", "ｱﾟ｡"},
    {"NEC row 13", "\xAD\xA1\xAD\xE2", "①№"},
    {"NEC-selected IBM extensions", "\xF9\xA1\xFC\xFE", "\xED\x40\xEE\xFC"},
    {"JIS X 0212, as iconv writes CP932's ～", "\x8F\xA2\xB7", "〓"},
    {"JIS X 0212 kanji", "\x8F\xB0\xA1" "A", "〓A"},
    {"a code JIS leaves empty", "\xA2\xAF", "〓"},
    {"the user-defined rows", "\xF5\xA1\xFE\xFE", "〓〓"},
    {"〓 itself", "\xA2\xAE", "〓"},
};

const std::vector<euc_case> ill_formed = {
    {"bytes that begin nothing", "\x80\x8D\x90\xA0\xFF" "a", "〓〓〓〓〓a"},
    {"a first byte before ASCII", "\xA4" "a", "〓a"},
    {"a first byte before one that begins nothing", "\xA4\xFF", "〓〓"},
    {"a first byte at the end", "a\xA4", "a〓"},
    {"SS2 before a byte that is no katakana", "\x8E\xE0\xA1", "〓\xE0\x9F"},
    {"SS2 at the end", "\x8E", "〓"},
    {"SS3 with one good byte", "\x8F\xB0" "a", "〓a"},
    {"SS3 with none", "\x8F" "a", "〓a"},
    {"SS3 cut by the end", "\x8F\xB0", "〓"},
    {"SS3 before SS2", "\x8F\x8E\xB1", "〓ｱ"},
};

TEST(euc_jp_to_cp932, characters_and_ill_formed_parts) {
  for (const auto* table : {&characters, &ill_formed}) {
    for (const euc_case& c : *table) {
      const std::string in(c.euc_jp);
      EXPECT_EQ(hex(euc_jp_to_cp932(in)), hex(c.cp932)) << c.label;
      // Whatever the text around it, from ASCII runs long enough for the
      // fast path, as a stream in blocks of every small size.
      const std::string around = "0123456789" + in + "0123456789abcdef" + in;
      const std::string want = "0123456789" + std::string(c.cp932) + "0123456789abcdef" +
                               std::string(c.cp932);
      for (std::size_t block = 1; block <= 9; ++block)
        EXPECT_EQ(hex(as_stream(convert, around, block, euc_jp_char_max, false)), hex(want))
            << c.label << ", blocks of " << block;
    }
  }
}

// iconv's copies of the sample files (with the JIS wave dash for ～, see
// testdata/make.sh) convert back to their bytes, in any blocks.
TEST(euc_jp_to_cp932, samples_convert_back_in_blocks_of_every_size) {
  const char_start start = euc_jp_char_start;
  for (const std::string& name : samples) {
    const std::string cp932 = sample(name), euc = sample(name, "euc-jp");
    EXPECT_EQ(euc_jp_to_cp932(euc), cp932) << name;
    for (std::size_t block : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 64, 1000}) {
      EXPECT_EQ(as_stream(convert, euc, block, euc_jp_char_max, false), cp932)
          << name << ", stream in blocks of " << block;
      EXPECT_EQ(as_stream(convert, euc, block, euc_jp_char_max, true), cp932)
          << name << ", in place in blocks of " << block;
      EXPECT_EQ(by_blocks(convert, start, euc, block, 256, euc_jp_char_max), cp932)
          << name << ", blocks on their own of " << block;
    }
  }
}

// Whatever the bytes, a stream and blocks converted each on its own give
// what the whole text gives.
TEST(euc_jp_to_cp932, any_bytes_convert_alike_whole_and_in_blocks) {
  const char_start start = euc_jp_char_start;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    const std::string text = random_bytes(seed, 600, "a\n\x8E\x8F\xA1\xA4\xB0\xDF\xE0\xFE\xFF\x80");
    const std::string whole = euc_jp_to_cp932(text);
    for (std::size_t block : {1, 2, 3, 5, 8, 13}) {
      EXPECT_EQ(hex(as_stream(convert, text, block, euc_jp_char_max, true)), hex(whole))
          << "seed " << seed << ", stream in blocks of " << block;
      EXPECT_EQ(hex(by_blocks(convert, start, text, block, 64, euc_jp_char_max)),
                hex(whole))
          << "seed " << seed << ", blocks on their own of " << block;
    }
  }
}

// A block may begin in the middle of a character; the character it belongs
// to is found from the last byte below 0xA1 before it.
TEST(euc_jp_to_cp932, char_start_counts_from_a_byte_that_only_begins_characters) {
  struct start_case {
    const char* label;
    std::string_view text;
    std::size_t at, start;
  };
  const start_case cases[] = {
      {"at a first byte", "a\xA4\xA2\xA4\xA2", 3, 3},
      {"at a second byte", "a\xA4\xA2\xA4\xA2", 2, 3},
      {"no such byte before: from the start", "\xA4\xA2\xA4\xA2", 1, 2},
      {"after SS2's katakana", "\x8E\xB1\xA4\xA2", 2, 2},
      {"inside SS3", "a\x8F\xB0\xA1" "b", 3, 4},
      {"an ill-formed first byte alone", "a\xA4" "b", 2, 2},
  };
  for (const start_case& c : cases)
    EXPECT_EQ(euc_jp_char_start(c.text.data(), c.at, c.text.size()), c.start) << c.label;
}

// The fast paths convert as the plain twin, one character at a time, on
// every call: runs of ASCII, JIS X 0208 and half-width katakana stopped by
// each character and ill-formed part, cut at every size.
TEST(euc_jp_to_cp932, converts_as_its_plain_twin) {
  const std::vector<std::string> units = {
      "a", "\n", "\xA4\xA2", "\xB0\xA1", "\xFE\xFE", "\x8E\xB1", "\x8F\xB0\xA1",
      "\x8E\xE0", "\x8F\xB0", "\x80", "\xA0", "\xFF", "\xA4",
  };
  for (const std::string& text : runs_and_breaks(units, 17))
    EXPECT_EQ(twin_difference(convert, euc_jp_to_cp932_plain, text, euc_jp_char_max), "")
        << hex(text);
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    const std::string text = random_bytes(seed, 300, "aa\n\x8E\x8F\xA1\xA4\xA4\xB0\xDF\xE0\xFE\xFF\x80");
    EXPECT_EQ(twin_difference(convert, euc_jp_to_cp932_plain, text, euc_jp_char_max), "")
        << "seed " << seed;
  }
}

}  // namespace
