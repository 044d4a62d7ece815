// Conversions between CP932, the text the programs work in, and UTF-8, the
// text of the systems they now run on.
//
// CP932 is Windows' code page 932 (cp932_table.h). Going to UTF-8, a byte
// that begins no CP932 character becomes U+FFFD and the next byte is read on
// its own. Going to CP932, a character CP932 lacks becomes "〓" (0x81 0xAC),
// and so does each ill-formed part of UTF-8: a byte that begins no
// character, or the bytes of a character begun but not finished (a lead byte
// with the continuation bytes that may follow it, up to the first that may
// not), as Unicode counts the replacements of ill-formed UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The UTF-8 byte-order mark, which a UTF-8 file may begin with.
inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// True when `text` is well-formed UTF-8.
bool utf8_valid(std::string_view text);

// True when a text whose first bytes are `head` is UTF-8: it begins with the
// byte-order mark, or `head` holds at least one character of more than one
// byte and nothing ill-formed. When `cut`, the text goes on after `head`, and
// a character begun at its end may be unfinished.
bool looks_utf8(std::string_view head, bool cut);

// The bytes of the character, or ill-formed part, at the start of
// text[0, size); size is at least 1.
std::size_t utf8_char_bytes(const char* text, std::size_t size);

// Converts the UTF-8 of in[0, size) to CP932 at `out`, for the characters
// (and ill-formed parts) that begin before `begin_before`; the last of them
// may end after it, and one cut by `size` is ill-formed. `out` has room for
// 2 * size bytes. It may lie in the same buffer as `in` when it begins at
// least size + 16 bytes before it: the bytes are written behind those read.
struct utf8_converted {
  std::size_t read = 0;     // where the next character begins
  std::size_t written = 0;  // bytes put at `out`
};
utf8_converted utf8_to_cp932(const char* in, std::size_t begin_before, std::size_t size, char* out);

// The same, one character at a time: the plain twin utf8_to_cp932's fast
// paths are checked against (fuzz/charset_blocks_fuzz.cc, cp932_test.cc).
utf8_converted utf8_to_cp932_plain(const char* in, std::size_t begin_before, std::size_t size,
                                   char* out);

// UTF-8 text as CP932, lacking characters and ill-formed parts as "〓".
std::string utf8_to_cp932(std::string_view utf8);

// The CP932 of UTF-8 text, when it is well-formed and CP932 has every one of
// its characters; else false, and `cp932` is left as it was.
bool utf8_to_cp932_exact(std::string_view utf8, std::string& cp932);

// CP932 text to UTF-8, a piece at a time. A lead byte that ends a piece
// waits for the next one, so a character split between two pieces comes out
// whole.
class cp932_to_utf8 {
 public:
  // Appends the UTF-8 of `cp932` to `utf8`.
  void convert(std::string_view cp932, std::string& utf8);
  // The same, a byte at a time: the plain twin convert's fast paths are
  // checked against (fuzz/cp932_fuzz.cc, cp932_test.cc).
  void convert_plain(std::string_view cp932, std::string& utf8);
  // The same written at `out`, which has room_for(cp932.size()) bytes;
  // gives the bytes written.
  std::size_t convert_into(std::string_view cp932, char* out);
  static constexpr std::size_t room_for(std::size_t bytes) { return 3 * bytes + 3 + 4; }
  // Appends U+FFFD for a lead byte still waiting: the text ended after it.
  void finish(std::string& utf8) {
    if (waiting_ >= 0) finish_waiting(utf8);
  }
  // The same written at `out`, which has room for four bytes; gives the
  // bytes written.
  std::size_t finish_into(char* out);
  // Whether a lead byte waits for the byte after it.
  bool waiting() const { return waiting_ >= 0; }

 private:
  void finish_waiting(std::string& utf8);
  int waiting_ = -1;  // a lead byte, or -1
};
