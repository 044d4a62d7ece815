// Printf-style fields written by hand, for lines printed once a message
// where snprintf would cost more than the rest of the message's work.
//
// put_number writes what "%*lld" (pad ' ') or "%0*lld" (pad '0') writes;
// put_text what "%*s" or "%-*s" writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline void put_number(std::string& out, int64_t value, int width, char pad) {
  char digits[24];
  int n = 0;
  uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  int used = n + (value < 0 ? 1 : 0);
  if (pad == ' ')
    for (int i = used; i < width; ++i) out += ' ';
  if (value < 0) out += '-';
  if (pad == '0')
    for (int i = used; i < width; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

inline void put_text(std::string& out, std::string_view text, int width, bool left) {
  std::size_t fill = text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0;
  if (!left) out.append(fill, ' ');
  out += text;
  if (left) out.append(fill, ' ');
}
