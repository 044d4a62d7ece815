#include "common/charset/detect.h"

#include <gtest/gtest.h>

#include "common/charset/cp932.h"
#include "common/charset/euc_jp.h"
#include "common/charset/sjis.h"
#include "common/charset/testdata_files.h"
#include "common/charset/utf16.h"

namespace {

using namespace charset_testing;

// CP932 text of JIS X 0208 characters and half-width katakana as EUC-JP,
// and as ISO-2022-JP, by the arithmetic of Shift-JIS undone.
std::string euc_jp_of(std::string_view cp932) {
  std::string out;
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    const auto b = static_cast<unsigned char>(cp932[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (sjis_is_kana(b)) {
      out += '\x8E';
      out += static_cast<char>(b);
    } else {
      const auto t = static_cast<unsigned char>(cp932[++i]);
      unsigned row = (b - (b <= 0x9F ? 0x70u : 0xB0u)) * 2 - 1, cell;
      if (t >= 0x9F) {
        ++row;
        cell = t - 0x7Eu;
      } else {
        cell = t - (t >= 0x80 ? 0x20u : 0x1Fu);
      }
      out += static_cast<char>(row | 0x80);
      out += static_cast<char>(cell | 0x80);
    }
  }
  return out;
}

std::string iso2022jp_of(std::string_view cp932) {
  const std::string euc = euc_jp_of(cp932);
  std::string out;
  bool jis = false;
  for (std::size_t i = 0; i < euc.size(); ++i) {
    const auto b = static_cast<unsigned char>(euc[i]);
    if ((b >= 0x80) != jis) out += (jis = b >= 0x80) ? "\x1B$B" : "\x1B(B";
    out += static_cast<char>(b & 0x7F);
  }
  return jis ? out + "\x1B(B" : out;
}

std::string utf16_of(std::u16string_view units, bool big_endian) {
  std::string out(big_endian ? utf16be_bom : utf16le_bom);
  for (char16_t u : units) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  }
  return out;
}

std::string utf8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

std::string name(text_encoding e) { return std::string(encoding_name(e)); }

const std::pair<const char*, text_encoding> sample_copies[] = {
    {"utf-8", text_encoding::utf8},        {"euc-jp", text_encoding::euc_jp},
    {"iso-2022-jp", text_encoding::iso2022jp}, {"utf-16le", text_encoding::utf16le},
    {"utf-16be", text_encoding::utf16be},
};

// Each sample file and each of iconv's copies of it is told, by either
// rule, from the whole file and from a head cut anywhere in its first
// characters.
TEST(detect_encoding, tells_the_samples_and_their_copies) {
  for (detect_rule rule : {detect_rule::text, detect_rule::data_file}) {
    for (const std::string& file : samples) {
      std::vector<std::pair<std::string, text_encoding>> copies = {
          {sample(file), text_encoding::cp932}};
      for (const auto& [suffix, encoding] : sample_copies)
        copies.emplace_back(sample(file, suffix), encoding);
      for (const auto& [bytes, encoding] : copies) {
        const std::string label =
            file + " in " + name(encoding) + (rule == detect_rule::text ? "" : ", data file");
        EXPECT_EQ(name(detect_encoding(bytes, false, every_encoding, rule).encoding),
                  name(encoding))
            << label;
        for (std::size_t cut = 120; cut < 140 && cut < bytes.size(); ++cut)
          EXPECT_EQ(name(detect_encoding(std::string_view(bytes).substr(0, cut), true,
                                         every_encoding, rule).encoding),
                    name(encoding))
              << label << ", cut at " << cut;
      }
    }
  }
}

TEST(detect_encoding, byte_order_marks_decide_when_their_encoding_is_allowed) {
  struct bom_case {
    std::string_view head;
    text_encoding encoding;
    std::size_t bom_bytes;
  };
  const bom_case cases[] = {
      {"\xEF\xBB\xBF" "abc", text_encoding::utf8, 3},
      {"\xFF\xFE" "a\0b\0", text_encoding::utf16le, 2},
      {"\xFE\xFF\0a\0b", text_encoding::utf16be, 2},
  };
  for (const bom_case& c : cases) {
    const detected d = detect_encoding(c.head, false, every_encoding);
    EXPECT_EQ(name(d.encoding), name(c.encoding));
    EXPECT_EQ(d.bom_bytes, c.bom_bytes) << name(c.encoding);
    const detected cp932 = detect_encoding(c.head, false, {text_encoding::euc_jp});
    EXPECT_EQ(name(cp932.encoding), name(text_encoding::cp932)) << name(c.encoding);
    EXPECT_EQ(cp932.bom_bytes, 0u) << name(c.encoding);
  }
}

// A line of kana and a line of level-1 kanji, each in every encoding; not
// allowed, its encoding is CP932.
TEST(detect_encoding, tells_a_line_of_kana_or_of_kanji) {
  struct line {
    std::string_view cp932;
    std::u8string_view utf8;
    std::u16string_view utf16;
  };
  const line lines[] = {
      {"きょうはいいてんきですね。", u8"きょうはいいてんきですね。", u"きょうはいいてんきですね。"},
      {"キリバンゲット", u8"キリバンゲット", u"キリバンゲット"},
      {"会議室発言記録", u8"会議室発言記録", u"会議室発言記録"},
  };
  for (const line& l : lines) {
    const std::pair<std::string, text_encoding> copies[] = {
        {std::string(l.cp932), text_encoding::cp932},
        {utf8(l.utf8), text_encoding::utf8},
        {euc_jp_of(l.cp932), text_encoding::euc_jp},
        {iso2022jp_of(l.cp932), text_encoding::iso2022jp},
        {utf16_of(l.utf16, false), text_encoding::utf16le},
        {utf16_of(l.utf16, true), text_encoding::utf16be},
    };
    for (const auto& [bytes, encoding] : copies) {
      for (detect_rule rule : {detect_rule::text, detect_rule::data_file}) {
        const std::string label = name(encoding) + ": " + hex(bytes);
        EXPECT_EQ(name(detect_encoding(bytes + "\r\n", false, every_encoding, rule).encoding),
                  name(encoding))
            << label;
        EXPECT_EQ(name(detect_encoding(bytes + "\r\n", false, {text_encoding::cp932}, rule)
                           .encoding),
                  name(text_encoding::cp932))
            << label;
      }
    }
  }
}

// CP932 text that is also well-formed EUC-JP or UTF-8, as nonsense: level-2
// kanji, Latin letters, Arabic, characters CP932 lacks.
TEST(detect_encoding, keeps_cp932_that_other_readings_make_nonsense_of) {
  struct nonsense {
    std::string_view cp932;
    text_encoding also;
  };
  const nonsense cases[] = {
      {"ﾗｰﾒﾝ ﾀﾍﾞﾀｲﾖ\r\n", text_encoding::euc_jp},
      {"ｹﾞｰﾑ ｵﾒﾃﾞﾄｳ\r\n", text_encoding::euc_jp},
      {"ﾀﾞﾒﾃﾞｽ, ﾊﾞﾝｻﾞｲ\r\n", text_encoding::euc_jp},
      {"ﾃｽ ﾊｲﾎｰ\r\n", text_encoding::utf8},
      {"ﾐｽ ﾄｵﾘｽ\r\n", text_encoding::utf8},
      {"ﾒｰﾙｱ ﾃｽ\r\n", text_encoding::utf8},
  };
  for (const nonsense& c : cases) {
    const std::string label = hex(c.cp932);
    if (c.also == text_encoding::utf8) {
      ASSERT_TRUE(utf8_valid(c.cp932)) << label;
    } else {
      ASSERT_EQ(euc_jp_to_cp932(c.cp932).find("〓"), std::string::npos) << label;
      ASSERT_EQ(euc_jp_of(euc_jp_to_cp932(c.cp932)), c.cp932) << label;
    }
    for (detect_rule rule : {detect_rule::text, detect_rule::data_file})
      EXPECT_EQ(name(detect_encoding(c.cp932, false, every_encoding, rule).encoding),
                name(text_encoding::cp932))
          << label;
  }
}

// Every handle of two half-width katakana that is also UTF-8 (ﾂ-ﾟ and then
// ｡-ｿ, as ﾃｽ is "ý"), alone in a data file, stays CP932; so do those that
// are also EUC-JP kanji.
TEST(detect_encoding, keeps_every_data_file_of_half_width_katakana_handles_cp932) {
  int pairs = 0;
  for (unsigned first = 0xC2; first <= 0xDF; ++first) {
    for (unsigned second = 0xA1; second <= 0xBF; ++second) {
      const std::string handle{static_cast<char>(first), static_cast<char>(second)};
      const std::string dat = "00000,HVQ38605," + handle + ",0,001,00100,020\r\n" +
                              "00001,PFB01733,ZEKU" + handle + ",0,001,00100,010\r\n";
      ASSERT_TRUE(utf8_valid(dat)) << hex(handle);
      for (detect_rule rule : {detect_rule::data_file, detect_rule::text})
        EXPECT_EQ(name(detect_encoding(dat, false, every_encoding, rule).encoding),
                  name(text_encoding::cp932))
            << hex(handle) << (rule == detect_rule::text ? "" : ", data file");
      ++pairs;
    }
  }
  EXPECT_EQ(pairs, 930);
}

// A long data file of such handles stays CP932 too, though its EUC-JP
// reading is all level-1 kanji: that reading weighs no more of the head
// than the CP932 one does, which it can only tie.
TEST(detect_encoding, keeps_a_long_data_file_of_half_width_katakana_cp932) {
  for (const char* handle : {"\xB6\xB1\xB6\xB1\xB6\xB1", "\xB1\xAB\xB1\xAB"}) {  // ｶｱｶｱｶｱ, ｱｫｱｫ
    std::string dat;
    while (dat.size() < detect_head_bytes)
      dat += "00000,HVQ38605," + std::string(handle) + ",0,001,00100,020\r\n";
    for (bool cut : {false, true})
      EXPECT_EQ(name(detect_encoding(std::string_view(dat).substr(0, detect_head_bytes), cut,
                                     every_encoding, detect_rule::data_file)
                         .encoding),
                name(text_encoding::cp932))
          << hex(handle) << (cut ? ", cut" : "");
  }
}

// The rule for data files asks more of another reading than the rule for
// text: kana or level-1 kanji, and nothing against it.
TEST(detect_encoding, the_data_file_rule_wants_japanese_text_without_a_fault) {
  struct rule_case {
    const char* label;
    std::string head;
    text_encoding as_text, as_data_file;
  };
  const rule_case cases[] = {
      {"symbols alone", utf8(u8"00000,A,★☆→※,0\r\n"), text_encoding::utf8,
       text_encoding::cp932},
      {"kana beside a character CP932 lacks", utf8(u8"00000,A,ゼクé,0\r\n"), text_encoding::utf8,
       text_encoding::cp932},
      {"kana", utf8(u8"00000,A,ゼク,0\r\n"), text_encoding::utf8, text_encoding::utf8},
      {"katakana in EUC-JP", euc_jp_of("00000,A,タロウ,0\r\n"), text_encoding::euc_jp,
       text_encoding::euc_jp},
      // Its CP932 reading, ﾅｹﾄｹ, makes as much sense: a tie, CP932.
      {"two level-1 kanji in EUC-JP", euc_jp_of("00000,A,店長,0\r\n"), text_encoding::cp932,
       text_encoding::cp932},
  };
  for (const rule_case& c : cases) {
    EXPECT_EQ(name(detect_encoding(c.head, false, every_encoding).encoding), name(c.as_text))
        << c.label;
    EXPECT_EQ(name(detect_encoding(c.head, false, every_encoding, detect_rule::data_file)
                       .encoding),
              name(c.as_data_file))
        << c.label;
  }
}

TEST(detect_encoding, iso2022jp_is_told_by_its_escapes_in_7_bit_text) {
  struct iso_case {
    const char* label;
    std::string_view head;
    text_encoding encoding;
  };
  const iso_case cases[] = {
      {"ESC $ B", "a\x1B$B$\"$$\x1B(B\r\n", text_encoding::iso2022jp},
      {"ESC $ @", "\x1B$@0!\x1B(J\r\n", text_encoding::iso2022jp},
      {"ESC ( I", "\x1B(I1234\x1B(B\r\n", text_encoding::iso2022jp},
      {"cut in a pair", "\x1B$B$\"$", text_encoding::iso2022jp},
      {"ESC ( B alone is ASCII", "\x1B(Babc\r\n", text_encoding::cp932},
      {"an 8-bit byte", "\x1B$B$\"\x1B(B\x82\xA0\r\n", text_encoding::cp932},
      {"ANSI colours", "\x1B[31mred\x1B[0m\r\n", text_encoding::cp932},
  };
  for (const iso_case& c : cases)
    EXPECT_EQ(name(detect_encoding(c.head, c.label == std::string_view("cut in a pair"),
                                   every_encoding).encoding),
              name(c.encoding))
        << c.label;
}

}  // namespace
