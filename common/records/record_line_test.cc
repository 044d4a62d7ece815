#include "common/records/record_line.h"

#include <gtest/gtest.h>

namespace {

po_rec rec(uint16_t sno, std::string id, std::string handle, int32_t t, int16_t mes,
           int32_t point, int16_t hchange) {
  return po_rec{sno, std::move(id), std::move(handle), t, mes, point, hchange};
}

TEST(record_line, written_with_fixed_widths_and_crlf) {
  std::string out;
  append_record_line(out, rec(812, "HVQ38605", "ZEKU", 767828040, 12, 96, 2));
  append_record_line(out, rec(65535, "A", "b", -5, -1, -5, 0));
  EXPECT_EQ("00812,HVQ38605,ZEKU,767828040,012,00096,002\r\n"
            "65535,A,b,-5,-01,-0005,000\r\n",
            out);
}

TEST(record_line, read_as_the_format_says) {
  EXPECT_EQ(rec(812, "HVQ38605", "ZEKU", 767828040, 12, 96, 2),
            parse_record_line("00812,HVQ38605,ZEKU,767828040,012,00096,002\n"));
  // A run of commas is one separator, leading commas are skipped, extra
  // fields are ignored and missing ones read as empty or 0.
  EXPECT_EQ(rec(1, "ID", "H", 3, 4, 5, 6), parse_record_line(",,00001,,ID,H,3,4,5,6,7,8\n"));
  EXPECT_EQ(rec(1, "ID", "", 0, 0, 0, 0), parse_record_line("00001,ID\n"));
  EXPECT_EQ(rec(4464, "", "", 0, 0, 0, 0), parse_record_line("70000"));
}

TEST(record_line, texts_that_would_break_the_line_are_escaped) {
  EXPECT_EQ("\x7F", encode_text_field(""));
  EXPECT_EQ("\x7F" "a\x7F" "2Cb", encode_text_field("a,b"));
  EXPECT_EQ("\x7F\x7F" "7Fx", encode_text_field("\x7Fx"));
  EXPECT_EQ("a\x7F", encode_text_field("a\x7F"));  // DEL inside needs nothing
  EXPECT_EQ("\x7F" "\x7F" "0D\x7F" "0A\x7F" "1A", encode_text_field("\r\n\x1A"));
  // A NUL read from DEL "00" must not end the written line's text.
  EXPECT_EQ("\x7F" "a\x7F" "00b", encode_text_field(std::string("a\0b", 3)));
  EXPECT_EQ(std::string("a\0b", 3), decode_text_field("\x7F" "a\x7F" "00b"));
  // Old files have no DEL and read as they stand; a DEL not followed by two
  // upper-case hex digits stays.
  EXPECT_EQ("ZEKU", decode_text_field("ZEKU"));
  EXPECT_EQ("a\x7F" "2c", decode_text_field("\x7F" "a\x7F" "2c"));
  EXPECT_EQ("a\x7F", decode_text_field("\x7F" "a\x7F"));
}

TEST(record_line, every_record_reads_back_as_written) {
  const std::string handles[] = {
      "", ",", ",,", "a,b", " ", " lead", "\x7F", "\x7F" "2C", "x\x7F" "41", "タロウ", "ｶﾀｶﾅ",
      "表示", "\r\n\x1A", "ZEKU ", "-- mix --", "知らない人", "12345678901234567890",
  };
  for (const auto& h : handles) {
    for (const auto& id : {std::string("HVQ38605"), std::string(""), h}) {
      po_rec r = rec(7, id, h, -123456, 32767, INT32_MIN, -32768);
      std::string line;
      append_record_line(line, r);
      ASSERT_TRUE(line.ends_with("\r\n"));
      line.erase(line.size() - 2, 1);  // the reader drops CR
      EXPECT_EQ(r, parse_record_line(line)) << "[" << id << "] [" << h << "]";
    }
  }
}

}  // namespace
