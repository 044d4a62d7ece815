// CP932 text written in the other encodings the programs read, for the tests
// that feed them such files and the benchmark that times them: EUC-JP and
// ISO-2022-JP by the arithmetic of JIS (jis.h) run backwards, and UTF-16
// from UTF-8. The conversions the programs make are not used, so that they
// are checked against something of their own.
#pragma once

#include <string>
#include <string_view>

// CP932 to EUC-JP or (`iso2022jp`) ISO-2022-JP, a piece at a time: a lead
// byte at the end of a piece waits for the next. ASCII, half-width katakana
// (EUC-JP's 0x8E and the byte; ISO-2022-JP's ESC ( I) and the JIS X 0208
// rows are written; ISO-2022-JP says ESC ( B, ESC ( I or ESC $ B where the
// set changes, and is back in ASCII at the finish. What has no such form
// (a two-byte character beyond the JIS rows, a byte that is no character,
// a lead byte without its trail, and in ISO-2022-JP an ESC, SO or SI of the
// text) is written as "〓" with `strict` false, and throws
// std::runtime_error with `strict` true.
class jis_form_writer {
 public:
  jis_form_writer(bool iso2022jp, bool strict) : iso_(iso2022jp), strict_(strict) {}
  void convert(std::string_view cp932, std::string& out);
  void finish(std::string& out);

 private:
  enum class set { ascii, kana, jis0208 };
  void shift(set to, std::string& out);
  void put_jis(unsigned code, std::string& out);
  void lacks(std::string& out);

  bool iso_, strict_;
  set now_ = set::ascii;
  int lead_ = -1;
};

// The whole of a CP932 text in EUC-JP or ISO-2022-JP, strictly: throws
// std::runtime_error for text that has no such form.
std::string cp932_to_jis_form(std::string_view cp932, bool iso2022jp);

// UTF-8 of whole characters as UTF-16 units, appended to `out` without a
// byte-order mark; a character beyond the Basic Multilingual Plane as a
// surrogate pair.
void utf8_to_utf16(std::string_view utf8, bool big_endian, std::string& out);
