#include "common/charset/cp932.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

#include "common/charset/cp932_table.h"
#include "common/charset/sjis.h"
#include "common/charset/testdata_files.h"

namespace {

// UTF-8 from a u8 literal; plain literals here are CP932.
std::string utf8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

std::string hex(std::string_view bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  return out;
}

uint16_t read_as(uint16_t code) {
  if (code < 0x100) return cp932_single_to_unicode[code];
  const int trail = code & 0xFF;
  if (trail < 0x40 || trail > 0xFC) return cp932_none;
  return cp932_pair_to_unicode[cp932_lead_row(static_cast<unsigned char>(code >> 8)) *
                                   cp932_trails +
                               (trail - 0x40)];
}

// Every code of CP932: the single bytes and the lead and trail byte pairs.
std::vector<uint16_t> all_codes() {
  std::vector<uint16_t> codes;
  for (int b = 0; b < 0x100; ++b)
    if (!sjis_is_lead(static_cast<unsigned char>(b))) codes.push_back(static_cast<uint16_t>(b));
  for (int lead = 0x81; lead <= 0xFC; ++lead)
    if (sjis_is_lead(static_cast<unsigned char>(lead)))
      for (int trail = 0x40; trail <= 0xFC; ++trail)
        codes.push_back(static_cast<uint16_t>(lead << 8 | trail));
  return codes;
}

// Where several codes stand for one character, Windows writes the JIS code
// first, then NEC row 13, then the IBM extensions, then their NEC-selected
// copies.
int rank(uint16_t code) {
  const int lead = code >> 8;
  if (lead == 0x87) return 1;
  if (lead >= 0xFA) return 2;
  if (lead == 0xED || lead == 0xEE) return 3;
  return 0;
}

// The characters the JIS and Windows mappings read differently: the code,
// the character Windows reads it as, and the JIS one.
struct disagreement {
  uint16_t code;
  uint16_t windows;
  uint16_t jis;
};
constexpr disagreement disagreements[] = {
    {0x8160, 0xFF5E, 0x301C},  // ～ 〜
    {0x8161, 0x2225, 0x2016},  // ∥ ‖
    {0x817C, 0xFF0D, 0x2212},  // － −
    {0x8191, 0xFFE0, 0x00A2},  // ￠ ¢
    {0x8192, 0xFFE1, 0x00A3},  // ￡ £
    {0x81CA, 0xFFE2, 0x00AC},  // ￢ ¬
    {0x815C, 0x2015, 0x2014},  // ― —
    {0x5C, 0x005C, 0x00A5},    // \ ¥
    {0x7E, 0x007E, 0x203E},    // ~ ‾
};

TEST(cp932_table, every_code_reads_as_a_character_that_is_written_back_as_windows_writes_it) {
  std::map<uint16_t, std::vector<uint16_t>> codes_of;  // character -> its codes
  for (uint16_t code : all_codes())
    if (uint16_t c = read_as(code); c != cp932_none) codes_of[c].push_back(code);
  for (const auto& [c, codes] : codes_of) {
    const uint16_t written = cp932_code_of(c);
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << c << " written as " << written);
    EXPECT_EQ(c, read_as(written)) << "a character goes out and comes back";
    for (uint16_t code : codes) EXPECT_LE(rank(written), rank(code)) << "code " << code;
  }
  for (uint32_t c = 0; c < 0x10000; ++c)
    EXPECT_EQ(cp932_code_of(c) < 0x100, cp932_single_byte(c)) << "U+" << std::hex << c;
  // The other way: a character is written as a code only when that code
  // reads as it, or when the JIS mapping reads the code as it.
  for (uint32_t c = 0; c < 0x10000; ++c) {
    const uint16_t written = cp932_code_of(c);
    if (read_as(written) == c || (written == cp932_geta && c != 0x3013)) continue;
    bool listed = false;
    for (const disagreement& d : disagreements) listed |= d.jis == c && d.code == written;
    EXPECT_TRUE(listed) << "U+" << std::hex << c << " written as " << written;
  }
}

TEST(cp932_table, reads_as_windows_and_writes_both_forms_where_jis_disagrees) {
  for (const disagreement& d : disagreements) {
    SCOPED_TRACE(testing::Message() << std::hex << d.code);
    EXPECT_EQ(d.windows, read_as(d.code));
    EXPECT_EQ(d.code, cp932_code_of(d.windows));
    EXPECT_EQ(d.code, cp932_code_of(d.jis));
  }
}

TEST(cp932_table, holds_the_single_bytes_the_extensions_and_the_user_defined_area) {
  struct {
    uint16_t code;
    uint16_t c;  // cp932_none: no character
  } cases[] = {
      {0x41, 0x0041},   {0x1B, 0x001B},   {0xA1, 0xFF61},   {0xB1, 0xFF71},   {0xDF, 0xFF9F},
      {0x80, cp932_none}, {0xA0, cp932_none}, {0xFD, cp932_none}, {0xFF, cp932_none},
      {0x82A0, 0x3042},  // あ
      {0x81AC, 0x3013},  // 〓
      {0x84BF, cp932_none},
      {0x8740, 0x2460},  // ① in NEC row 13
      {0x8754, 0x2160},  // Ⅰ in NEC row 13, also in the IBM extensions
      {0xFA40, 0x2170},  // ⅰ in the IBM extensions, also NEC-selected
      {0xED40, 0x7E8A},  // 纊, NEC-selected
      {0xFA5C, 0x7E8A},  // 纊, IBM
      {0xF040, 0xE000},  {0xF9FC, 0xE757},  // the user-defined area
      {0x817F, cp932_none},
  };
  for (const auto& k : cases) EXPECT_EQ(k.c, read_as(k.code)) << std::hex << k.code;
  EXPECT_EQ(0x8754, cp932_code_of(0x2160));
  EXPECT_EQ(0xFA40, cp932_code_of(0x2170));
  EXPECT_EQ(0xFA5C, cp932_code_of(0x7E8A));
  EXPECT_EQ(cp932_geta, cp932_code_of(0x00E9));  // é
  EXPECT_EQ(cp932_geta, cp932_code_of(0xD800));  // a surrogate is no character
}

TEST(cp932, utf8_converts_character_by_character_with_geta_for_what_cp932_lacks) {
  const std::string geta = "\x81\xAC";
  struct {
    std::string utf8;
    std::string cp932;
  } cases[] = {
      {"", ""},
      {"plain ASCII, longer than a word\r\n\x1A", "plain ASCII, longer than a word\r\n\x1A"},
      {utf8(u8"あいう漢字"), "あいう漢字"},
      {utf8(u8"ｶﾀｶﾅ"), "ｶﾀｶﾅ"},
      {utf8(u8"αБ§"), "αБ§"},  // two-byte UTF-8
      {utf8(u8"＼～￢"), "＼～￢"},
      {utf8(u8"é"), geta},
      {utf8(u8"😀x"), geta + "x"},   // beyond the Basic Multilingual Plane
      {utf8(u8"\uFEFF"), geta},      // a byte-order mark inside the text
      {utf8(u8"〓"), geta},
      // Each ill-formed part is one 〓.
      {"\x80", geta},
      {"\xFF" "a", geta + "a"},
      {"\xC0\x80", geta + geta},                // overlong
      {"\xE0\x80\x80", geta + geta + geta},     // overlong
      {"\xED\xA0\x80", geta + geta + geta},     // a surrogate
      {"\xF4\x90\x80\x80", geta + geta + geta + geta},  // beyond U+10FFFF
      {"\xE3\x81" "A", geta + "A"},             // a lead and one continuation byte
      {"\xE3\x81", geta},                       // cut by the end
      {"\xF0\x9F\x98", geta},
      {"\xE3\x81\x82\x82", "あ" + geta},        // a stray continuation byte
  };
  for (const auto& k : cases) EXPECT_EQ(hex(k.cp932), hex(utf8_to_cp932(k.utf8))) << hex(k.utf8);
}

// The ASCII taken eight bytes at a time ends where a character begins,
// wherever that is in its word.
TEST(cp932, utf8_characters_at_every_place_of_a_word) {
  for (std::size_t before = 0; before < 20; ++before) {
    for (std::size_t after = 0; after < 20; ++after) {
      const std::string a(before, 'a'), b(after, 'b');
      EXPECT_EQ(a + "ア" + b, utf8_to_cp932(a + utf8(u8"ア") + b)) << before << " " << after;
      EXPECT_EQ(a + "ｱ" + b, utf8_to_cp932(a + utf8(u8"ｱ") + b)) << before << " " << after;
    }
  }
}

// The converter may write into the buffer it reads, behind what it reads.
TEST(cp932, utf8_converts_in_place_and_stops_after_the_character_begun_last) {
  const std::string text = utf8(u8"aあ\xFF\xFF\xFFいb");
  std::string buf(text.size() + 16 + 2 * text.size(), '\0');
  char* in = buf.data() + buf.size() - text.size();
  text.copy(in, text.size());
  const std::string want = "aあ\x81\xAC\x81\xAC\x81\xACいb";
  const utf8_converted all = utf8_to_cp932(in, text.size(), text.size(), buf.data());
  EXPECT_EQ(text.size(), all.read);
  EXPECT_EQ(hex(want), hex(std::string_view(buf.data(), all.written)));

  // Only the characters that begin before byte 2, "a" and "あ".
  const utf8_converted first = utf8_to_cp932(text.data(), 2, text.size(), buf.data());
  EXPECT_EQ(4u, first.read);
  EXPECT_EQ(hex("aあ"), hex(std::string_view(buf.data(), first.written)));
}

TEST(cp932, utf8_words_convert_exactly_or_not_at_all) {
  std::string out = "kept";
  EXPECT_TRUE(utf8_to_cp932_exact(utf8(u8"ﾌﾟｷｭﾗﾝもけぴぃ〓"), out));
  EXPECT_EQ("ﾌﾟｷｭﾗﾝもけぴぃ〓", out);
  EXPECT_TRUE(utf8_to_cp932_exact(utf8(u8"〜"), out));
  EXPECT_EQ("～", out);
  out = "kept";
  const std::string lacking = utf8(u8"café");  // out of the macro, whose text is CP932
  EXPECT_FALSE(utf8_to_cp932_exact(lacking, out));
  EXPECT_FALSE(utf8_to_cp932_exact("\xE3\x81", out));
  EXPECT_FALSE(utf8_to_cp932_exact("ﾌﾟｷｭﾗﾝ", out));  // CP932 bytes are not UTF-8
  EXPECT_EQ("kept", out);
}

TEST(cp932, tells_utf8_from_its_first_bytes) {
  const std::string kana = utf8(u8"かな");
  struct {
    const char* label;
    std::string head;
    bool cut;
    bool utf8;
  } cases[] = {
      {"byte-order mark alone", std::string(utf8_bom), false, true},
      {"byte-order mark before CP932", std::string(utf8_bom) + "かな", false, true},
      {"ASCII only", "plain text\r\n", true, false},
      {"empty", "", false, false},
      {"a multi-byte character", "abc" + kana + "\r\n", false, true},
      {"CP932", "かな\r\n", false, false},
      {"half-width katakana pairs that are UTF-8", "\xC3\xBD", false, true},
      {"ill-formed after a character", kana + "\xFF", false, false},
      {"surrogate", "\xED\xA0\x80", false, false},
      {"a character cut where the head is cut", kana + "\xE3\x81", true, true},
      {"a character cut where the file ends", kana + "\xE3\x81", false, false},
      {"only a cut character", "abc\xE3\x81", true, false},
  };
  for (const auto& k : cases) EXPECT_EQ(k.utf8, looks_utf8(k.head, k.cut)) << k.label;
}

TEST(cp932, converts_to_utf8_with_a_lead_byte_waiting_between_pieces) {
  struct {
    const char* label;
    std::vector<std::string> pieces;
    std::string utf8;
  } cases[] = {
      {"ASCII, escapes, backslash and tilde", {"\x1b[2J\\~a\n"}, "\x1b[2J\\~a\n"},
      {"two-byte characters", {"あ～■"}, utf8(u8"あ～■")},
      {"half-width katakana", {"ﾊﾊﾊ"}, utf8(u8"ﾊﾊﾊ")},
      {"a character split between two pieces", {"x\x82", "\xA0y"}, utf8(u8"xあy")},
      {"split at every byte", {"\x82", "\xA0", "\x82", "\xA2"}, utf8(u8"あい")},
      {"a lead byte before a newline", {"\x82\n"}, utf8(u8"\uFFFD\n")},
      {"a lead byte before an unassigned trail", {"\x85\x40"}, utf8(u8"\uFFFD@")},
      {"bytes that are no character", {"\x80\xA0\xFD\xFF"}, utf8(u8"\uFFFD\uFFFD\uFFFD\uFFFD")},
      {"a lead byte at the very end", {"a\x82"}, utf8(u8"a\uFFFD")},
  };
  for (const auto& k : cases) {
    cp932_to_utf8 conv;
    std::string out;
    for (const std::string& p : k.pieces) conv.convert(p, out);
    conv.finish(out);
    EXPECT_EQ(hex(k.utf8), hex(out)) << k.label;
  }
}

// The fast paths of UTF-8 to CP932 convert as the plain twin, a character
// at a time, on every call: runs of ASCII and of three-byte characters
// stopped by each other character and ill-formed part, cut at every size.
TEST(cp932, utf8_converts_as_its_plain_twin) {
  using namespace charset_testing;
  const block_conversion fast = [](const char* in, std::size_t b, std::size_t s, char* out) {
    return utf8_to_cp932(in, b, s, out);
  };
  const std::vector<std::string> units = {
      "a", "\n", utf8(u8"あ"), utf8(u8"亜"), utf8(u8"ｱ"), utf8(u8"\u00A5"), utf8(u8"\u203E"),
      utf8(u8"×"), utf8(u8"\u0800"), utf8(u8"\uD7FF"), utf8(u8"\U0001F600"), utf8(u8"\uFFFF"),
      "\xE3\x81", "\xED\xA0\x80", "\xE0\x80\x80", "\xC0\xAF", "\x80", "\xFF", "\xF4\x90",
  };
  for (const std::string& text : runs_and_breaks(units, 9))
    EXPECT_EQ(twin_difference(fast, utf8_to_cp932_plain, text, 4), "") << hex(text);
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    const std::string text =
        random_bytes(seed, 300, "aa\n\x80\x81\xBF\xBF\xC2\xE0\xE3\xE3\xED\xEF\xF0\xF4");
    EXPECT_EQ(twin_difference(fast, utf8_to_cp932_plain, text, 4), "") << "seed " << seed;
  }
}

// The fast paths of CP932 to UTF-8 convert as the plain twin, a byte at a
// time: runs of ASCII and of other characters stopped by each character and
// byte that is none, in two pieces cut at every place, after UTF-8 already
// in the string.
TEST(cp932, converts_to_utf8_as_its_plain_twin) {
  using namespace charset_testing;
  const std::vector<std::string> units = {
      "a", "\n", "\\", "~", "あ", "亜", "ｱ", "\x81\x40", "\xFC\xFC", "\x85\x40",
      "\x82\n", "\x82", "\x80", "\xA0", "\xFD", "\xFF",
  };
  std::vector<std::string> texts = runs_and_breaks(units, 17);
  for (uint64_t seed = 1; seed <= 40; ++seed)
    texts.push_back(random_bytes(seed, 200, "aa\n\x40\x80\x81\x82\x9F\xA0\xA4\xDF\xE0\xFC\xFD"));
  for (const std::string& text : texts) {
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      cp932_to_utf8 fast, plain;
      std::string a = "x", b = "x";
      fast.convert(std::string_view(text).substr(0, cut), a);
      fast.convert(std::string_view(text).substr(cut), a);
      fast.finish(a);
      plain.convert_plain(std::string_view(text).substr(0, cut), b);
      plain.convert_plain(std::string_view(text).substr(cut), b);
      plain.finish(b);
      ASSERT_EQ(hex(a), hex(b)) << hex(text) << ", cut at " << cut;
    }
  }
}

}  // namespace
