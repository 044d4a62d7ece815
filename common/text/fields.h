// Printf-style fields written by hand, for lines printed once a message
// where snprintf would cost more than the rest of the message's work.
//
// put_number writes what "%*lld" (pad ' ') or "%0*lld" (pad '0') writes;
// put_text what "%*s" or "%-*s" writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Each writes at `at`, which has room for it (21 bytes or the width for a
// number, the text or the width for a text), and answers the end of what it
// wrote; the forms on a std::string append.
inline char* put_number(char* at, int64_t value, int width, char pad) {
  char text[24];  // a sign and the 19 or 20 digits of any value
  char* const end = text + sizeof text;
  char* p = end;
  uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  const bool negative = value < 0;
  const int used = static_cast<int>(end - p) + (negative ? 1 : 0);
  int fill = used < width ? width - used : 0;
  if (pad == '0' && negative) *at++ = '-';
  while (fill-- > 0) *at++ = pad;
  if (pad != '0' && negative) *at++ = '-';
  while (p < end) *at++ = *p++;
  return at;
}

inline char* put_text(char* at, std::string_view text, int width, bool left) {
  std::size_t fill = text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0;
  if (!left)
    for (; fill; --fill) *at++ = ' ';
  at = text.copy(at, text.size()) + at;
  for (; fill; --fill) *at++ = ' ';
  return at;
}

inline void put_number(std::string& out, int64_t value, int width, char pad) {
  const std::size_t at = out.size();
  out.resize(at + 21 + static_cast<std::size_t>(width > 0 ? width : 0));
  out.resize(static_cast<std::size_t>(put_number(out.data() + at, value, width, pad) - out.data()));
}

inline void put_text(std::string& out, std::string_view text, int width, bool left) {
  std::size_t fill = text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0;
  if (!left) out.append(fill, ' ');
  out += text;
  if (left) out.append(fill, ' ');
}
