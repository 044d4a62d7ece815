#include "forum/log_reader.h"
#include "tests/support/memory_system.h"

#include <gtest/gtest.h>

#include "common/text/text_reader.h"
#include "tests/support/process.h"
#include "tests/support/small_blocks.h"
#include "tests/support/text_model.h"

namespace {

struct reader : testing::Test {
  console con = console::memory();
  memory_system sys;
  korvanel_run r{con, sys};

  void feed(std::initializer_list<std::string_view> lines) {
    for (auto line : lines) take_line(r, line);
  }
};

constexpr std::string_view long_header = "00123/00120 HVQ38605  ZEKU             ご挨拶\n";
constexpr std::string_view short_header = "123/00120 HVQ38605  ZEKU             ご挨拶\n";
constexpr std::string_view date_line = "( 8) 1994/05/01 21:34\n";
constexpr std::string_view mix_header =
    "MIX 01234番, HVQ38605 から, 0567文字, DATE Sun May 01 21:34:56 1994\n";

TEST_F(reader, line_kinds) {
  struct {
    std::string_view line;
    int tr;
    int kind;
  } cases[] = {
      {long_header, 0, kind_long_header},
      {short_header, 0, kind_short_header},
      {"00123/00120 HVQ38605\n", 0, kind_long_header},
      {"00123/00120 ********  x\n", 0, kind_ordinary},  // no letters in columns 12-14
      {"0a123/00120 HVQ38605\n", 0, kind_ordinary},
      {"123/", 0, kind_ordinary},
      {mix_header, 0, kind_mix_header},
      {"1番,から,文字,\n", 0, kind_mix_header},
      {"番, から, 文\n", 0, kind_ordinary},
      {"\x94番,から,文字,\n", 0, kind_ordinary},  // 番 hidden behind a lead byte...
      {"\x94\x94番,から,文字,\n", 0, kind_mix_header},  // ...but not behind a whole character
      {"\x94から,文字,番,から,\n", 0, kind_mix_header},  // the second から, counts
      {"番,から,文字\n", 0, kind_ordinary},
      {",番,から,,文字,", 0, kind_mix_header},
      {date_line, 0, kind_date},
      {"( 8) 1994/05/01 21", 0, kind_ordinary},  // too short for column 18
      {"----------\n", 0, kind_separator},
      {"---------\n", 0, kind_ordinary},
      {"==========\n", 3, kind_end},
      {"==========\n", 1, kind_ordinary},
      {"", 0, kind_ordinary},
  };
  for (const auto& c : cases) {
    r.hd.tr = static_cast<int16_t>(c.tr);
    EXPECT_EQ(c.kind, line_type(r, c.line)) << c.line;
  }
}

TEST_F(reader, line_kinds_set_the_mix_flag) {
  line_type(r, mix_header);
  EXPECT_EQ(1, r.hd.mix_flag);
  line_type(r, "123/x\n");  // reaches the forum-header rules, kind 0
  EXPECT_EQ(0, r.hd.mix_flag);
  r.hd.mix_flag = 1;
  line_type(r, "ab/de\n");  // no digits in columns 0-2: untouched
  EXPECT_EQ(1, r.hd.mix_flag);
}

TEST_F(reader, forum_message_worked_example) {
  feed({long_header});
  const message_header& h = r.hd;
  EXPECT_EQ(1, h.tr);
  EXPECT_EQ(123, h.p_sno);
  EXPECT_EQ(120, h.p_no2);
  EXPECT_EQ("HVQ38605", h.p_id);
  EXPECT_EQ("ZEKU", h.p_handle);
  EXPECT_EQ(std::string(12, ' ') + "ご挨拶", h.p_title);
  EXPECT_EQ(5, h.p_keta);
  EXPECT_EQ(4, r.xm);
  feed({date_line});
  EXPECT_EQ(3, h.tr);
  EXPECT_EQ(8, h.p_forum);
  EXPECT_EQ("94/05/01", h.p_ydd);
  EXPECT_EQ("21:34:00", h.p_hm);
  feed({"本文の一行目\n", "本文の二行目\n"});
  EXPECT_EQ(2u, h.line_count);
  EXPECT_EQ(14u, h.char_count);

  feed({short_header});  // finishes the message and starts the next one
  EXPECT_EQ(2u, h.p_lines);
  EXPECT_EQ(14u, h.p_bytes);
  EXPECT_EQ(1u, r.tally.po_tab.size());
  EXPECT_EQ(3, h.p_keta);
  EXPECT_EQ(3, r.xm);
  EXPECT_EQ("ZEKU", h.p_handle);
}

TEST_F(reader, forum_fields_never_keep_the_line_end) {
  feed({"00123/00120 HVQ38605  ZEKU\n"});
  EXPECT_EQ("ZEKU", r.hd.p_handle);
  EXPECT_EQ("", r.hd.p_title);
  r.hd.tr = 0;
  feed({"00124/00120 HVQ38605\n"});
  EXPECT_EQ("HVQ38605", r.hd.p_id);
  EXPECT_EQ("", r.hd.p_handle);
  EXPECT_EQ("", r.hd.p_title);
}

TEST_F(reader, forum_fields_are_cut_to_their_sizes) {
  feed({"00123/00120 ABCDEFGH  HANDLE4567890123456789 "
        "一二三四五六七八九十一二三四五六七八九十\n"});
  EXPECT_EQ("ABCDEFGH", r.hd.p_id);
  EXPECT_EQ("HANDLE45678901234", r.hd.p_handle);
  EXPECT_EQ("一二三四五六七八九十一二三四五六七八九", r.hd.p_title);  // 38 bytes
  r.hd.tr = 0;
  // The handle is read from column 22 up to where a split ended a token,
  // here inside a long ID.
  feed({"00124/00120 ABCDEFGHIJKL  X\n"});
  EXPECT_EQ("ABCDEFGHI", r.hd.p_id);
  EXPECT_EQ("KL", r.hd.p_handle);
}

// Headers in the usual columns and headers that miss them by a byte give
// the fields a split of the line by its '/' and blanks gives.
TEST_F(reader, forum_header_layouts) {
  struct {
    std::string_view line;
    uint16_t sno, no2;
    std::string_view id, handle, title;
    int keta;
  } cases[] = {
      {"00123/00120 HVQ38605  ZEKU  ご挨拶\n", 123, 120, "HVQ38605", "ZEKU", " ご挨拶", 5},
      {"123/00120 HVQ38605  ZEKU ご挨拶\n", 123, 120, "HVQ38605", "ZEKU", "ご挨拶", 3},
      // More blanks before the handle: the handle column holds them.
      {"00123/00120 HVQ38605    ZEKU x\n", 123, 120, "HVQ38605", "  ZEKU", "x", 5},
      {"00123/00120 HVQ38605  \n", 123, 120, "HVQ38605", "", "", 5},
      {"00123/00120 HVQ38605     \n", 123, 120, "HVQ38605", "   ", "", 5},
      {"00123/00120 HVQ38605  ZEKU\n", 123, 120, "HVQ38605", "ZEKU", "", 5},
      // A short ID: the handle column falls into the handle's first word.
      {"00123/00120 HVQ3860  ZEKU x\n", 123, 120, "HVQ3860", "EKU", "x", 5},
      // One blank after the ID: the column is one byte into the word.
      {"00123/00120 HVQ38605 ZEKU x\n", 123, 120, "HVQ38605", "EKU", "x", 5},
      // A number of four digits: the first '/' decides the handle column.
      {"0123/00120 HVQ38605  ZEKU x\n", 123, 120, "HVQ38605", " ZEKU", "x", 4},
      {"00123/0012 HVQ38605  ZEKU x\n", 123, 12, "HVQ38605", "EKU", "x", 5},
      {"00123/00120  HVQ38605  ZEKU x\n", 123, 120, "HVQ38605", " ZEKU", "x", 5},
      {"001x3/00120 HVQ38605  ZEKU x\n", 1, 120, "HVQ38605", "ZEKU", "x", 5},
      // A handle of 17 bytes and more is cut, even inside a character.
      {"00123/00120 HVQ38605  ABCDEFGHIJKLMNOPQ x\n", 123, 120, "HVQ38605", "ABCDEFGHIJKLMNOPQ", "x", 5},
      {"00123/00120 HVQ38605  ABCDEFGHIJKLMNOPQR x\n", 123, 120, "HVQ38605", "ABCDEFGHIJKLMNOPQ", "x", 5},
      {"00123/00120 HVQ38605  ABCDEFGHIJKLMNOP漢 x\n", 123, 120, "HVQ38605", "ABCDEFGHIJKLMNOP\x8a", "x", 5},
  };
  for (const auto& c : cases) {
    r.hd.tr = 0;
    get_forum(r, c.line);
    const message_header& h = r.hd;
    EXPECT_EQ(1, h.tr) << c.line;
    EXPECT_EQ(c.sno, h.p_sno) << c.line;
    EXPECT_EQ(c.no2, h.p_no2) << c.line;
    EXPECT_EQ(c.id, h.p_id) << c.line;
    EXPECT_EQ(c.handle, h.p_handle) << c.line;
    EXPECT_EQ(c.title, h.p_title) << c.line;
    EXPECT_EQ(c.keta, h.p_keta) << c.line;
  }
}

// A NUL byte ends the text for the split, as it ends a C string, but the
// columns are counted over every byte.
TEST_F(reader, forum_header_with_a_nul_byte) {
  using namespace std::string_view_literals;
  get_forum(r, "00123/00120 HVQ38605  ZE\0KU x\n"sv);
  EXPECT_EQ("ZE", r.hd.p_handle);
  EXPECT_EQ("", r.hd.p_title);
  r.hd.tr = 0;
  get_forum(r, "00123/00120 HVQ38605  ZEKU a\0b\n"sv);
  EXPECT_EQ("ZEKU", r.hd.p_handle);
  EXPECT_EQ("a", r.hd.p_title);
  r.hd.tr = 0;
  get_forum(r, "00123/00120 HVQ38605 \0 ZEKU x\n"sv);
  EXPECT_EQ(" ZEKU x", r.hd.p_handle);  // from column 22 on, beyond the NUL
  EXPECT_EQ("", r.hd.p_title);
}

TEST_F(reader, asterisk_id_skips_the_header) {
  feed({"00123/00120 HVQ38605  A\n"});  // sets p_id
  // Such a line is no header by its columns; parsed as one, only the numbers
  // are taken.
  r.hd.tr = 0;
  EXPECT_EQ(kind_ordinary, line_type(r, "123/00777 ********  B\n"));
  get_forum(r, "123/00777 ********  B\n");
  EXPECT_EQ(0, r.hd.tr);
  EXPECT_EQ(123, r.hd.p_sno);
  EXPECT_EQ(777, r.hd.p_no2);
  EXPECT_EQ("HVQ38605", r.hd.p_id);
  get_forum(r, "124/00777 ********\n");  // recognised at the end of the line too
  EXPECT_EQ(0, r.hd.tr);
  EXPECT_EQ("HVQ38605", r.hd.p_id);
}

TEST_F(reader, pending_header_ignores_a_second_one) {
  feed({"00123/00120 AAA00001  A\n", "00124/00120 BBB00002  B\n", date_line});
  EXPECT_EQ(3, r.hd.tr);
  EXPECT_EQ(123, r.hd.p_sno);
  EXPECT_EQ("AAA00001", r.hd.p_id);
}

TEST_F(reader, range_and_id_filter) {
  r.opt.st = 200;
  r.opt.debug2 = 1;
  feed({long_header});
  EXPECT_EQ(0, r.hd.tr);
  EXPECT_EQ("n.-- skip -- opt.st[200] opt.ed[65000] p_sno[123]\n", con.err_text());
  r.opt.st = 1;
  r.opt.id = "HVQ3860";
  feed({long_header});
  EXPECT_EQ(0, r.hd.tr);  // the forum filter is exact
  r.opt.id = "HVQ";
  feed({mix_header});
  EXPECT_EQ(1, r.hd.tr);  // the mix filter is a substring test
}

TEST_F(reader, mix_message_worked_example) {
  feed({mix_header});
  const message_header& h = r.hd;
  EXPECT_EQ(1, h.tr);
  EXPECT_EQ(1, h.mix_flag);
  EXPECT_EQ(1234, h.p_sno);
  EXPECT_EQ("HVQ38605", h.p_id);
  EXPECT_EQ("-- mix --", h.p_handle);
  EXPECT_EQ("21:34:56", h.p_hm);
  EXPECT_EQ("94/05/01", h.p_ydd);
  EXPECT_EQ(4, h.p_keta);
  EXPECT_EQ(3, r.xm);
  feed({"----------\n"});
  EXPECT_EQ(3, h.tr);
  feed({"標題： ご挨拶\n", "本文の一行目\n"});
  EXPECT_EQ("ご挨拶", h.p_title);
  EXPECT_EQ(2u, h.line_count);
  EXPECT_EQ(15u, h.char_count);
  feed({"==========\n"});
  EXPECT_EQ(0, h.tr);
  ASSERT_EQ(1u, r.tally.po_tab.size());
  EXPECT_EQ(1234, r.tally.po_tab[0].sno);
}

TEST_F(reader, separator_completes_only_at_its_lengths) {
  struct {
    std::string_view sep;
    int tr;
  } cases[] = {
      {"----------\n", 3},
      {"--------------------------\n", 3},
      {"------------------------------\n", 1},
      {"----------", 1},
      {"----------x\n", 1},
  };
  for (const auto& c : cases) {
    r.hd.tr = 0;
    feed({mix_header, c.sep});
    EXPECT_EQ(c.tr, r.hd.tr) << c.sep;
  }
}

TEST_F(reader, mix_titles) {
  struct {
    std::string_view first_line, title;
  } cases[] = {
      {"標題： ご挨拶 その二\n", "ご挨拶"},
      {"標題：  \tAB\n", "AB"},
      {"標題： \n", ""},
      {"標題：　全角\n", "- な  し -"},  // needs the ASCII blank
      {"** 著者が消去しました\n", "発言者削除"},
      {"本文\n", "- な  し -"},
  };
  for (const auto& c : cases) {
    r.hd.tr = 0;
    feed({mix_header, "----------\n", c.first_line});
    EXPECT_EQ(c.title, r.hd.p_title) << c.first_line;
  }
}

TEST_F(reader, short_mix_lines_stop_at_their_end) {
  feed({"X 01234番,から,文字,\n"});
  EXPECT_EQ(1, r.hd.tr);
  EXPECT_EQ(1234, r.hd.p_sno);
  EXPECT_EQ("", r.hd.p_id);
  EXPECT_EQ("", r.hd.p_hm);
  EXPECT_EQ("", r.hd.p_ydd);
  r.hd.tr = 0;
  feed({"番,から,文字,"});  // number 0 is out of range
  EXPECT_EQ(0, r.hd.tr);
  EXPECT_EQ(0, r.hd.p_sno);
  EXPECT_EQ(0, r.hd.mix_flag);
}

TEST_F(reader, mix_id_copy_stops_at_ten_bytes) {
  r.opt.debug2 = 1;
  feed({"MIX 00042番, ABCDEFGHIJKLM から, 0567文字, DATE Sun May 01 21:34:56 1994\n"});
  EXPECT_EQ("get_mix ------opt.id[(NULL)] g_id[ABCDEFGHIJ]\n", con.err_text());
  EXPECT_EQ("ABCDEFGHI", r.hd.p_id);
}

TEST_F(reader, make_ydd) {
  auto ydd = [](std::string_view month, int32_t day, std::string_view year) {
    char buf[8];
    return std::string(make_ydd(month, day, year, buf));
  };
  EXPECT_EQ("94/05/01", ydd("May", 1, "1994"));
  EXPECT_EQ("99/12/31", ydd("Dec", 31, "1999"));
  EXPECT_EQ("94/10/09", ydd("Oct", 9, "1994"));
  EXPECT_EQ("94/00/01", ydd("may", 1, "1994"));  // case matters
  EXPECT_EQ("", ydd("Jan", 1, "19"));             // the year's bytes are missing
}

TEST_F(reader, date_line_only_completes_a_pending_header) {
  feed({date_line});
  EXPECT_EQ(0, r.hd.tr);
  EXPECT_EQ("", r.hd.p_ydd);
}

TEST_F(reader, body_lines_that_look_like_headers) {
  feed({long_header, date_line, "本文\n", "----------\n", date_line, "==========\n"});
  ASSERT_EQ(1u, r.tally.po_tab.size());
  EXPECT_EQ(1u, r.hd.p_lines);  // separator and date line are not counted
  EXPECT_EQ(3u, r.hd.p_bytes);
}

TEST_F(reader, a_message_without_body_is_not_scored) {
  feed({long_header, date_line, short_header});
  EXPECT_TRUE(r.tally.po_tab.empty());
  EXPECT_EQ(0u, r.tally.total_mes);
}

TEST_F(reader, end_of_log_scores_a_complete_message) {
  feed({long_header, date_line, "本文\n"});
  end_of_log(r);
  EXPECT_EQ(0, r.hd.tr);
  EXPECT_EQ(1u, r.tally.total_mes);
  // A pending header stays pending into the next log.
  feed({long_header});
  end_of_log(r);
  EXPECT_EQ(1, r.hd.tr);
}

// Lines of a forum log and near misses: each kind of line the reader looks
// at, with bytes changed at random, among body lines.
std::vector<std::string> forum_like_lines(uint32_t seed, int count) {
  const std::string_view shapes[] = {long_header, short_header, date_line, mix_header,
                                     "----------\n", "---------------------------\n",
                                     "==========\n", "123/4 x\n", "本文です、はい\n", "\n"};
  const char pool[] = {'0', '9', '/', '(', ')', ' ', '-', '=', ',', 'a', '\r',
                       static_cast<char>(0x94), static_cast<char>(0xD4)};
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line(shapes[next() % std::size(shapes)]);
    for (unsigned k = line.size() > 1 ? next() % 4 : 0; k > 0; --k)
      line[next() % (line.size() - 1)] = pool[next() % sizeof pool];
    lines.push_back(line);
  }
  return lines;
}

// forum_lines keeps in runs only lines that line_class finds ordinary: each
// line of any other class is set aside by its bytes.
TEST(forum_lines, set_aside_every_line_that_may_be_more_than_a_body_line) {
  std::size_t set_aside = 0;
  for (const std::string& line : forum_like_lines(17, 20000)) {
    const std::string_view text = std::string_view(line).substr(0, line.size() - 1);
    if (line_class(line) == class_ordinary) continue;
    ++set_aside;
    ASSERT_TRUE(set_aside_by_bytes(text, forum_line_tests)) << line;
  }
  EXPECT_GT(set_aside, 5000u);
}

// Read under forum_lines, a log's runs hold only ordinary lines, and every
// line handed out with a class comes with that class and, for a header, a
// date line and a mix header, with the fields read from the line inline.
TEST(forum_lines, the_reader_hands_out_each_line_of_a_class_with_its_notes) {
  std::string log;
  for (const std::string& line : forum_like_lines(23, 5000)) log += line;
  scoped_temp_dir dir;
  const std::string path = dir.path() + "/f.log";
  write_file(path, log);
  const std::vector<model_piece> pieces = model_pieces(log, forum_lines);
  for (std::size_t block : {0, 200, 4096}) {
    small_blocks small(block);
    os::real_system files;
    text_reader file(files);
    ASSERT_TRUE(file.open(path, text_charsets::cp932 | text_charsets::utf8, forum_lines).ok());
    std::size_t at = 0, noted = 0;
    std::string_view p;
    for (;;) {
      const text_reader::line_run run = file.skip_plain();
      for (std::size_t k = 0; k < run.lines; ++k, ++at) {
        ASSERT_LT(at, pieces.size());
        ASSERT_EQ(class_ordinary, line_class(pieces[at].text)) << pieces[at].text << " block " << block;
      }
      if (!file.next(p)) break;
      ASSERT_LT(at, pieces.size());
      ASSERT_EQ(pieces[at].text, p) << "block " << block;
      ++at;
      const int cls = file.piece_class();
      if (cls < 0) continue;  // where two blocks meet: not looked at
      ASSERT_EQ(line_class(p), cls) << p << " block " << block;
      const forum_header* f = file.notes<forum_header>();
      ASSERT_EQ(cls == class_short_header || cls == class_long_header, f != nullptr) << p;
      const date_fields* d = file.notes<date_fields>();
      ASSERT_EQ(cls == class_date, d != nullptr) << p;
      const struct mix_header* m = file.notes<struct mix_header>();  // the type, not the line
      ASSERT_EQ(cls == class_mix_header, m != nullptr) << p;
      // The fields as the header readers take them from the line itself.
      console c = console::memory();
      korvanel_run with(c, files), without(c, files);
      with.hd.tr = without.hd.tr = cls == class_date ? 1 : 0;
      if (f) {
        get_forum(with, p, f);
        get_forum(without, p);
      } else if (d) {
        get_date(with, p, d);
        get_date(without, p);
      } else if (m) {
        get_mix(with, p, m);
        get_mix(without, p);
      } else {
        continue;
      }
      ++noted;
      const message_header& x = with.hd;
      const message_header& y = without.hd;
      EXPECT_TRUE(x.p_sno == y.p_sno && x.p_no2 == y.p_no2 && x.p_id == y.p_id &&
                  x.p_handle == y.p_handle && x.p_title == y.p_title && x.p_ydd == y.p_ydd &&
                  x.p_hm == y.p_hm && x.p_forum == y.p_forum && x.p_time == y.p_time &&
                  x.p_keta == y.p_keta && x.tr == y.tr)
          << p << " block " << block;
    }
    EXPECT_EQ(pieces.size(), at) << "block " << block;
    EXPECT_GT(noted, 1000u) << "block " << block;
  }
}

}  // namespace
