#include "common/charset/iso2022jp.h"

#include <gtest/gtest.h>

#include "common/charset/testdata_files.h"

namespace {

using namespace charset_testing;

// A fresh conversion for each text, fed in order.
block_conversion fresh() {
  auto state = std::make_shared<iso2022jp_to_cp932>();
  return [state](const char* in, std::size_t begin_before, std::size_t size, char* out) {
    return state->convert(in, begin_before, size, out);
  };
}

// Plain literals are CP932.
struct iso_case {
  const char* label;
  std::string_view iso2022jp;
  std::string_view cp932;
};

const std::vector<iso_case> characters = {
    {"ASCII", "Nifty 1994\r\n", "Nifty 1994\r\n"},
    {"JIS X 0208 by ESC $ B", "\x1B$B$\"$s\x1B(B!", "あん!"},
    {"JIS X 0208 by ESC $ @", "\x1B$@0!\x1B(J\\~", "亜\\~"},
    {"ESC & @ before ESC $ B", "\x1B&@\x1B$B$\"\x1B(B", "あ"},
    {"the JIS wave dash", "\x1B$B!A\x1B(B", "～"},
    {"half-width katakana by ESC ( I", "\x1B(I1_!\x1B(B1", "ｱﾟ｡1"},
    {"half-width katakana by SO and SI", "\x0E" "1_\x0F" "1", "ｱﾟ1"},
    {"JIS X 0212", "\x1B$(D0!\x1B(Ba", "〓a"},
    {"controls and spaces in any set", "\x1B$B$\" $\"\r\n$\"\x1B(B", "あ あ\r\nあ"},
    {"an escape sequence not known", "\x1B[0m", "\x1B[0m"},
    {"a code CP932 lacks", "\x1B$B\"/\x1B(B", "〓"},
};

const std::vector<iso_case> ill_formed = {
    {"8-bit bytes", "a\x80\xB1\xFF" "b", "a〓〓〓b"},
    {"8-bit bytes in JIS X 0208", "\x1B$B$\"\xA4\xA2\x1B(B", "あ〓〓"},
    {"a first byte before a control", "\x1B$B$\n\x1B(B", "〓\n"},
    {"a first byte at the end", "\x1B$B$", "〓"},
    {"a byte that is no half-width katakana", "\x1B(I`\x1B(B", "〓"},
    {"an escape cut by the end", "a\x1B$", "a\x1B$"},
};

TEST(iso2022jp_to_cp932, characters_and_ill_formed_parts) {
  for (const auto* table : {&characters, &ill_formed}) {
    for (const iso_case& c : *table) {
      EXPECT_EQ(hex(iso2022jp_text_to_cp932(c.iso2022jp)), hex(c.cp932)) << c.label;
      const std::string in = "0123456789" + std::string(c.iso2022jp) + "\x1B(B0123456789abcdef";
      const std::string want = "0123456789" + std::string(c.cp932) + "0123456789abcdef";
      for (std::size_t block = 1; block <= 9; ++block)
        EXPECT_EQ(hex(as_stream(fresh(), in, block, iso2022jp_char_max, false)), hex(want))
            << c.label << ", blocks of " << block;
    }
  }
}

// Whatever the bytes, a stream in blocks gives what the whole text gives.
TEST(iso2022jp_to_cp932, any_bytes_convert_alike_whole_and_in_blocks) {
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    const std::string text = random_bytes(seed, 600, "\x1B\x1B$$((BBI@D&J!0\x0E\x0F\na~\x7F\x80");
    const std::string whole = iso2022jp_text_to_cp932(text);
    for (std::size_t block : {1, 2, 3, 5, 8, 13})
      EXPECT_EQ(hex(as_stream(fresh(), text, block, iso2022jp_char_max, true)), hex(whole))
          << "seed " << seed << ", blocks of " << block;
  }
}

// iconv's copies of the sample files (with the JIS wave dash for ～, see
// testdata/make.sh) convert back to their bytes, the set chosen carried
// from block to block.
TEST(iso2022jp_to_cp932, samples_convert_back_in_blocks_of_every_size) {
  for (const std::string& name : samples) {
    const std::string cp932 = sample(name), iso = sample(name, "iso-2022-jp");
    EXPECT_EQ(iso2022jp_text_to_cp932(iso), cp932) << name;
    for (std::size_t block : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 64, 1000}) {
      EXPECT_EQ(as_stream(fresh(), iso, block, iso2022jp_char_max, false), cp932)
          << name << ", blocks of " << block;
      EXPECT_EQ(as_stream(fresh(), iso, block, iso2022jp_char_max, true), cp932)
          << name << ", in place in blocks of " << block;
    }
  }
}

// The fast paths convert as the plain twin, a byte or a pair at a time, on
// every call and on a stream: runs of ASCII and of JIS X 0208 stopped by
// each escape sequence, shift, control and ill-formed byte, cut at every
// size, in every set a run may be read in.
TEST(iso2022jp_to_cp932, converts_as_its_plain_twin) {
  const std::vector<std::string> units = {
      "a", " ", "\n", "$\"", "0!", "~~", "\x1B$B", "\x1B(B", "\x1B(J", "\x1B(I", "\x1B$(D",
      "\x1B$(B", "\x1B&@", "\x1B[", "\x1B", "\x0E", "\x0F", "\x80", "\xFF",
  };
  for (const char* set : {"", "\x1B$B", "\x1B(I", "\x0E", "\x1B$(D"}) {
    for (const std::string& run : runs_and_breaks(units, 9)) {
      const std::string text = set + run;
      const block_conversion fast = [](const char* in, std::size_t b, std::size_t s, char* out) {
        return iso2022jp_to_cp932().convert(in, b, s, out);
      };
      const block_conversion plain = [](const char* in, std::size_t b, std::size_t s, char* out) {
        return iso2022jp_to_cp932().convert_plain(in, b, s, out);
      };
      ASSERT_EQ(twin_difference(fast, plain, text, iso2022jp_char_max), "") << hex(text);
    }
  }
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    const std::string text = random_bytes(seed, 400, "\x1B\x1B$$((B@DIJ&!0~~ \n\x0E\x0F\x80");
    for (std::size_t block : {1, 2, 3, 5, 8, 13, 64}) {
      auto plain_state = std::make_shared<iso2022jp_to_cp932>();
      const block_conversion plain = [plain_state](const char* in, std::size_t b, std::size_t s,
                                                   char* out) {
        return plain_state->convert_plain(in, b, s, out);
      };
      EXPECT_EQ(hex(as_stream(fresh(), text, block, iso2022jp_char_max, true)),
                hex(as_stream(plain, text, block, iso2022jp_char_max, false)))
          << "seed " << seed << ", stream in blocks of " << block;
    }
  }
}

}  // namespace
