#include "common/sjis.h"

#include <cstring>

namespace {

// Length in bytes of the character that starts at `i`.
inline std::size_t char_len(std::string_view s, std::size_t i) {
  return (sjis_is_lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// True when a byte-equal match of `needle` at `at` also ends on a character
// boundary of `hay`: the needle's last character must be whole in both texts.
bool ends_whole(std::string_view hay, std::size_t at, std::string_view needle) {
  std::size_t i = 0;
  while (i < needle.size()) {
    std::size_t n = char_len(needle, i);
    std::size_t h = char_len(hay, at + i);
    if (n != h) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::size_t sjis_char_count(std::string_view s) {
  std::size_t count = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      ++count;
    } else if (sjis_is_lead(*p)) {
      if (p + 1 == end) break;  // a lone lead byte at the end counts 0
      p += 2;
      ++count;
    } else {
      ++p;
      ++count;
    }
  }
  return count;
}

std::size_t sjis_find(std::string_view hay, std::string_view needle) {
  if (hay.empty()) return std::string_view::npos;
  if (needle.empty()) return 0;
  // Most texts do not hold the needle at all: look for its bytes first and
  // walk the characters only when they occur.
  if (hay.find(needle) == std::string_view::npos) return std::string_view::npos;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); i += char_len(hay, i)) {
    if (std::memcmp(hay.data() + i, needle.data(), needle.size()) == 0 &&
        ends_whole(hay, i, needle))
      return i;
  }
  return std::string_view::npos;
}

std::string_view sjis_cut(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = char_len(s, i);
    if (i + n > max_bytes) break;
    i += n;
  }
  return s.substr(0, i);
}
