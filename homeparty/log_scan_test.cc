#include "homeparty/log_scan.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/records/log_time.h"
#include "common/system/platform.h"
#include "common/records/run_end.h"
#include "tests/support/process.h"
#include "tests/support/memory_system.h"
#include "common/charset/sjis.h"
#include "homeparty/pelzo_dat.h"
#include "homeparty/poster_index.h"
#include "common/records/id_index.h"

namespace {

// A header line in the fixed columns: number 0-4, "[" date " " time "]",
// two blanks, the ID from column 23, six bytes, the text from column 37.
std::string header(const char* sno, const char* hm, const char* id, const char* text,
                   const char* date = "94/05/01") {
  char line[256];
  std::snprintf(line, sizeof line, "%s[%s %s]  %-8s 0012 %s\n", sno, date, hm, id, text);
  return line;
}

// Five lines of 61 bytes: a body that earns nothing for its shape.
std::string plain_body() {
  std::string body;
  for (int i = 0; i < 5; ++i) body += std::string(60, 'x') + "\n";
  return body;
}

struct scan : testing::Test {
  console con = console::memory();
  memory_system sys;
  pelzo_run r{con, sys};
  int id_count = 0;

  void SetUp() override {
    r.id_list = {{"ABC01234", "タロウ"}, {"DEF05678", "ハナコ"}, {"GHI00001", ""}};
    id_count = 3;
  }

  // Scans `text` as a log and gives the new number of records.
  int scan_log(const std::string& text, int n = 0) {
    sys.put("hp.log", text);
    r.log_name = {"hp.log"};
    return get_ftag(r, 0, id_count, n);
  }
};

TEST(mes_point, by_number) {
  struct {
    uint16_t sno;
    int points;
  } cases[] = {
      {1, 10},    {999, 10},  {286, 2},   {586, 2},  {686, 0},   {128, 2},  {256, 2},
      {512, 2},   {2, 2},     {5, 2},     {9, 2},    {10, 0},    {991, 2},  {995, 2},
      {998, 2},   {0, 3},     {100, 3},   {900, 3},  {65500, 3}, {101, 1},  {199, 1},
      {111, 3},   {888, 3},   {112, 1},   {223, 1},  {123, 2},   {789, 2},  {210, 2},
      {321, 2},   {987, 2},   {122, 1},   {124, 1},  {209, 1},   {320, 1},  {357, 0},
      {386, 2},   {65535, 0},
  };
  // Five lines of 61 bytes on average earn nothing for their shape.
  for (const auto& c : cases) EXPECT_EQ(c.points, mes_point(c.sno, 5, 305)) << c.sno;
}

TEST(mes_point, by_line_count) {
  struct {
    int64_t lines;
    int points;
  } cases[] = {
      {1, 3},  {4, 3},  {5, 0},  {19, 0}, {20, 1}, {24, 1}, {25, 2},    {29, 2},
      {30, 3}, {34, 3}, {35, 4}, {39, 4}, {40, 5}, {1000, 5}, {32768, 5}, {70000, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(c.points, mes_point(357, c.lines, c.lines * 61)) << c.lines;
}

TEST(mes_point, by_average_line_length) {
  struct {
    int64_t bytes;  // of five lines
    int points;
  } cases[] = {
      {305, 0}, {304, 1}, {255, 1}, {254, 2}, {205, 2}, {204, 3}, {155, 3},
      {154, 4}, {105, 4}, {104, 5}, {55, 5},  {54, 10}, {5, 10},  {0, 10},
      // The average is a signed 16-bit value: 65586 reads as 50, 32768 as
      // -32768.
      {5 * 65586, 2}, {5 * 32768, 10},
  };
  for (const auto& c : cases) EXPECT_EQ(c.points, mes_point(357, 5, c.bytes)) << c.bytes;
}

TEST(mes_point, whole_messages) {
  EXPECT_EQ(15, mes_point(123, 3, 16 + 8 + 1));
  EXPECT_EQ(13, mes_point(357, 0, 0));  // no body at all: short and dense
  EXPECT_EQ(8, body_average(25, 3));
  EXPECT_EQ(0, body_average(0, 0));
}

TEST(repost_bonus, by_minutes_since_the_previous_message) {
  struct {
    int32_t previous, next;
    int bonus;
  } cases[] = {
      {1000, 1000 - 86400, 5},  // earlier than the stored message
      {1000, 1000, 5},         {1000, 1060, 5},  {1000, 1061, 4},  {1000, 2800, 4},
      {1000, 2801, 3},         {1000, 4600, 3},  {1000, 4601, 2},  {1000, 8200, 2},
      {1000, 8201, 1},         {1000, 11800, 1}, {1000, 11801, 0},
      {2147483600, -2147483600, 4},  // the difference is taken as signed 32-bit
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.bonus, repost_bonus(c.previous, c.next)) << c.previous << " " << c.next;
}

TEST(is_head_line, fixed_columns) {
  std::string good = header("00123", "21:34", "ABC01234", "text");
  EXPECT_TRUE(is_head_line(good));
  EXPECT_TRUE(is_head_line(good.substr(0, 24)));  // cut right after the ID's first letter
  EXPECT_FALSE(is_head_line(good.substr(0, 23)));
  struct {
    std::size_t column;
    char byte;
  } broken[] = {{0, ' '}, {0, 'a'}, {5, '('}, {8, '-'}, {22, '_'}, {23, '1'}, {23, ' '}};
  for (const auto& b : broken) {
    std::string line = good;
    line[b.column] = b.byte;
    EXPECT_FALSE(is_head_line(line)) << b.column << " " << b.byte;
  }
  std::string odd = good;
  odd[1] = 'x';   // only column 0 must be a digit
  odd[14] = 'T';  // columns 14, 20 and 21 are not read
  odd[20] = 'x';
  EXPECT_TRUE(is_head_line(odd));
}

TEST_F(scan, parse_head_fields) {
  po_rec d;
  std::string text;
  parse_head(r, header("00123", "21:34", "ABC01234", "はじめまして"), id_count, d, text);
  EXPECT_EQ((po_rec{123, "ABC01234", "タロウ", log_time("94/05/01", "21:34:00"), 0, 0, 0}), d);
  EXPECT_EQ("はじめまして", text);

  // The number stops at the first non-digit and keeps its low 16 bits.
  parse_head(r, header("99999", "21:34", "ZZZ99999", "x"), id_count, d, text);
  EXPECT_EQ(34463, d.sno);
  EXPECT_EQ("知らない人", d.handle);
  parse_head(r, header("12 45", "21:34", "ABC01234", "x"), id_count, d, text);
  EXPECT_EQ(12, d.sno);

  // A line that ends inside the ID: no newline in the ID, no text. A short
  // ID keeps the bytes after it and matches no entry.
  parse_head(r, header("00001", "00:00", "ABC01234", "").substr(0, 27) + "\n", id_count, d, text);
  EXPECT_EQ("ABC0", d.id);
  EXPECT_EQ("", text);
  parse_head(r, header("00001", "00:00", "ABC0", "x"), id_count, d, text);
  EXPECT_EQ("ABC0    ", d.id);
  EXPECT_EQ("知らない人", d.handle);
  parse_head(r, header("00001", "00:00", "ABC01234", "x").substr(0, 37), id_count, d, text);
  EXPECT_EQ("ABC01234", d.id);
  EXPECT_EQ("", text);
  // The last line of a log may have no newline.
  std::string last = header("00001", "00:00", "ABC01234", "末尾");
  last.pop_back();
  parse_head(r, last, id_count, d, text);
  EXPECT_EQ("末尾", text);
}

TEST_F(scan, head_text_is_cut_at_39_bytes_between_characters) {
  po_rec d;
  std::string text;
  std::string a39(39, 'a');
  parse_head(r, header("00001", "00:00", "ABC01234", a39.c_str()), id_count, d, text);
  EXPECT_EQ(a39, text);
  parse_head(r, header("00001", "00:00", "ABC01234", (a39 + "b").c_str()), id_count, d, text);
  EXPECT_EQ(a39, text);
  // 38 bytes, then a two-byte character over the 39th and 40th.
  std::string a38(38, 'a');
  parse_head(r, header("00001", "00:00", "ABC01234", (a38 + "字").c_str()), id_count, d, text);
  EXPECT_EQ(a38, text);
  std::string kanji = "あいうえおかきくけこさしすせそたちつてと";  // 40 bytes
  parse_head(r, header("00001", "00:00", "ABC01234", kanji.c_str()), id_count, d, text);
  EXPECT_EQ(kanji.substr(0, 38), text);
}

TEST_F(scan, a_log_without_header_scores_nothing) {
  EXPECT_EQ(2, scan_log("only\nbody lines\n", 2));
  EXPECT_EQ(-1, r.log_mes);
  EXPECT_EQ(999, r.min_sno);
  EXPECT_EQ(0, r.max_sno);
  EXPECT_TRUE(r.hp_tab.empty());
}

TEST_F(scan, messages_are_scored_when_closed) {
  // 123's body: the line before the first header and three more, 4 lines of
  // 49 bytes. 200 has none and reuses them; 5 has one line of 71 bytes, which
  // the last message, 1, reuses. The log's last line has no newline.
  std::string log = "before the first header\n" + header("00123", "21:34", "ABC01234", "あ") +
                    "こんにちは12345\nabcdefg\n\n" + header("00200", "21:35", "DEF05678", "い") +
                    header("00005", "21:36", "ABC01234", "う") + std::string(70, 'x') + "\n" +
                    header("00001", "21:37", "DEF05678", "え");
  log.pop_back();
  EXPECT_EQ(2, scan_log(log));
  EXPECT_EQ(3, r.log_mes);
  EXPECT_EQ(1, r.min_sno);
  EXPECT_EQ(200, r.max_sno);
  int32_t t = log_time("94/05/01", "21:34:00");
  // 123: 2 + 3 + 5 (49 / 4 = 12); 5: 2 + 3 + 0 and the bonus 4 for two
  // minutes.
  EXPECT_EQ((po_rec{5, "ABC01234", "タロウ", t + 120, 1, 10 + 5 + 4, 0}), r.hp_tab[0]);
  // 200: 3 + 3 + 5; 1, closed by the end with the values of the message
  // before: 10 + 3 + 0 and the bonus 4 for two minutes.
  EXPECT_EQ((po_rec{1, "DEF05678", "ハナコ", t + 180, 1, 11 + 13 + 4, 0}), r.hp_tab[1]);
}

TEST_F(scan, each_message_prints_its_own_points) {
  r.opt_each = 1;
  scan_log(header("00123", "21:34", "ABC01234", "") + "こんにちは12345\nabcdefg\n\n" +
           header("00124", "21:35", "ZZZ00000", "ハナ") + "\n");
  int32_t t = log_time("94/05/01", "21:34:00");
  char want[512];
  std::snprintf(want, sizeof want,
                "[00]123(%ld)ID:ABC01234 Handle:タロウ           Point: 15 Ave. 8\n"
                "[01]124(%ld)ID:ZZZ00000 Handle:知らない人       Point: 14 Ave. 1\n",
                static_cast<long>(t), static_cast<long>(t + 60));
  EXPECT_EQ(want, con.out_text());
}

TEST_F(scan, the_hit_test_looks_at_the_header_parsed_last) {
  // A message closed by the next header is tested against that header's
  // text; the last one, closed by the end of the log, against its own.
  scan_log(header("00010", "21:34", "ABC01234", "ハナ") + "x\n" +
           header("00011", "21:35", "DEF05678", "ロウ") + "x\n" +
           header("00012", "21:36", "DEF05678", "コ") + "x\n");
  EXPECT_EQ(1, r.hp_tab[0].hchange);  // 10 against ロウ
  EXPECT_EQ(2, r.hp_tab[1].hchange);  // 11 and 12 against コ
}

TEST_F(scan, an_empty_text_hits_every_handle_but_an_empty_one) {
  scan_log(header("00020", "21:34", "GHI00001", "") + header("00021", "21:34", "ABC01234", "") +
           header("00022", "21:34", "ZZZ00000", ""));
  EXPECT_EQ(0, r.hp_tab[0].hchange);
  EXPECT_EQ(1, r.hp_tab[1].hchange);
  EXPECT_EQ(1, r.hp_tab[2].hchange);
  EXPECT_EQ("知らない人", r.hp_tab[2].handle);
}

// The quick no of the hit test never answers a text the search finds: a
// handle's byte set covers the few bytes taken of every text it contains.
TEST(hit_test, the_quick_no_is_never_wrong) {
  const char* handles[] = {"タロウ", "ﾊﾅｺ", "", "ABC", "a,b c", "知らない人", "ｳｷｭ1"};
  const char* texts[] = {"",   "タ",  "ロウ", "タロウ", "ウタ",     "ﾅ", "ﾊﾅｺ", "BC", "AC",
                         "ABC", "b c", "らな", "知らない人", "知らない人だ", "ｷｭ1", "x"};
  int said_no = 0;
  for (const char* h : handles) {
    for (const char* t : texts) {
      const bool may = may_contain(byte_set(h), ends_set(t));
      if (sjis_contains(h, t)) {
        EXPECT_TRUE(may) << h << " / " << t;
      }
      said_no += !may;
    }
  }
  EXPECT_GT(said_no, 0);
}

// The index finds the first record with an ID, byte for byte: IDs that
// differ only in their length or a byte past the eighth, a record's ID
// longer than a header's, records appended after a find, and a table sorted
// (forget()) or cut shorter since.
TEST(poster_index, finds_the_first_record_with_the_id) {
  std::vector<po_rec> tab;
  const std::string nul("AB\0", 3);
  for (const std::string& id : {std::string("AB"), std::string("AB1"), nul, std::string("ABCDEFGH"),
                                std::string("ABCDEFGHI"), std::string("AB1"), std::string()})
    tab.push_back({0, id, "", 0, 0, 0, 0});
  poster_index index;
  auto find = [&](std::string_view id, std::size_t n) {
    return index.find(tab, n, id, id_index::hash(id));
  };
  struct {
    std::string_view id;
    long want;
  } cases[] = {
      {"AB", 0}, {"AB1", 1}, {nul, 2},    {"ABCDEFGH", 3},  {"ABCDEFGHI", 4},
      {"", 6},   {"A", -1},  {"AB2", -1}, {"ABCDEFGHJ", -1}, {"ABCDEFG", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, find(c.id, tab.size())) << c.id;
  EXPECT_EQ(-1, find("AB1", 1));  // not among the records asked about
  EXPECT_EQ(-1, find("ZZ", tab.size()));
  for (int i = 0; i < 1500; ++i) tab.push_back({0, "ID" + std::to_string(i), "", 0, 0, 0, 0});
  tab.push_back({0, "ZZ", "", 0, 0, 0, 0});
  EXPECT_EQ(static_cast<long>(tab.size()) - 1, find("ZZ", tab.size()));
  EXPECT_EQ(1, find("AB1", tab.size()));
  EXPECT_EQ(7 + 1499, find("ID1499", tab.size()));
  std::swap(tab[0], tab[1]);
  index.forget();
  EXPECT_EQ(1, find("AB", tab.size()));
  EXPECT_EQ(0, find("AB1", tab.size()));
  tab.resize(2);
  tab.push_back({0, "ID9", "", 0, 0, 0, 0});
  EXPECT_EQ(2, find("ID9", 3));
  EXPECT_EQ(-1, find("ZZ", 3));
}

// The handles the hit test knows follow the table when it is sorted between
// logs: the poster first after the sort is tested against its own handle.
TEST_F(scan, the_hit_test_follows_a_sorted_table) {
  r.hp_record(0) = {1, "ABC01234", "aaa", 0, 0, 0, 0};
  r.hp_record(1) = {1, "DEF05678", "bbb", 0, 0, 100, 0};
  EXPECT_EQ(2, scan_log(header("00357", "21:34", "ABC01234", "a") + plain_body(), 2));
  EXPECT_EQ(1, r.hp_tab[0].hchange);
  sort_table(r, 2);
  ASSERT_EQ("DEF05678", r.hp_tab[0].id);
  EXPECT_EQ(2, scan_log(header("00358", "21:35", "DEF05678", "b") + plain_body(), 2));
  EXPECT_EQ(1, r.hp_tab[0].hchange);
  EXPECT_EQ(1, r.hp_tab[1].hchange);
}

TEST_F(scan, stored_posters_keep_their_handle_and_take_the_bonus) {
  int32_t t = log_time("94/05/01", "21:34:00");
  r.hp_record(0) = {900, "ABC01234", "古い名前", t + 3600, 7, 100, 2};
  EXPECT_EQ(1, scan_log(header("00357", "21:34", "ABC01234", "") + plain_body(), 1));
  // 357 with that body earns 0; the stored later time gives the bonus 5.
  EXPECT_EQ((po_rec{357, "ABC01234", "古い名前", t, 8, 105, 3}), r.hp_tab[0]);
}

TEST_F(scan, numbers_0_and_above_999) {
  scan_log(header("00000", "21:34", "ABC01234", "") + header("01000", "21:34", "ABC01234", ""));
  EXPECT_EQ(999, r.min_sno);
  EXPECT_EQ(1000, r.max_sno);
}

TEST_F(scan, the_reading_state_is_per_log) {
  // The first message of a log without body lines has no values to reuse,
  // whatever the log before ended with.
  EXPECT_EQ(1, scan_log(header("00357", "21:34", "ABC01234", "") + plain_body()));
  EXPECT_EQ(0, r.hp_tab[0].point);
  EXPECT_EQ(2, scan_log(header("00357", "23:34", "DEF05678", ""), 1));
  EXPECT_EQ(0 + 3 + 10, r.hp_tab[1].point);  // 0 lines, average 0
}

// The DOS table ended the run at 800 posters; this one has room for more,
// also past records the table holds unused.
TEST_F(scan, a_table_of_800_takes_new_posters) {
  for (std::size_t i = 0; i < 800; ++i) r.hp_record(i) = {1, "ID" + std::to_string(i), "h", 0, 0, 0, 0};
  r.hp_tab[5].id = "ABC01234";
  r.hp_record(801) = {1, "unused", "h", 0, 0, 0, 0};
  EXPECT_EQ(800, scan_log(header("00100", "21:34", "ABC01234", ""), 800));
  EXPECT_EQ(16, r.hp_tab[5].point);
  EXPECT_EQ(802, scan_log(header("00100", "21:34", "ZZZ00000", "") + header("00101", "21:34", "DEF05678", ""),
                          800));
  // No body: 3 for the number, 3 for the lines, 10 for the average; the
  // empty text of the next header is in every handle.
  EXPECT_EQ((po_rec{100, "ZZZ00000", "知らない人", r.hp_tab[5].last_time, 0, 16, 1}), r.hp_tab[800]);
  EXPECT_EQ("DEF05678", r.hp_tab[801].id);
  EXPECT_EQ("", con.err_text());
}

TEST_F(scan, a_log_that_cannot_be_opened_ends_the_run) {
  sys.put_directory("logs");
  r.log_name = {"logs"};
  EXPECT_THROW(get_ftag(r, 0, id_count, 0), run_end);
  EXPECT_EQ("  --- logs を見つけられないのですが....(･･;) (" + os::error_text(EISDIR) +
                ")\n",
            con.err_text());
}

TEST_F(scan, bad_bytes_are_body_lines) {
  std::string log = header("00100", "21:34", "ABC01234", "") + std::string("\0\x81\xFF\n", 4) +
                    std::string(3000, '\x81') + "\n" + header("00101", "21:34", "A", "").substr(0, 24) +
                    "\x1A" + header("00102", "21:34", "DEF05678", "");
  EXPECT_EQ(2, scan_log(log));
  EXPECT_EQ(1, r.log_mes);  // the Ctrl-Z ends the log before 102
  EXPECT_EQ("A", r.hp_tab[1].id);
}

}  // namespace
