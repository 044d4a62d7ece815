// The Shift-JIS helpers on any bytes, against plain character walks: the
// character count, the substring search at character boundaries and the cut
// that never splits a character. The first input byte gives the cut size,
// the second where the text ends and the needle begins.
#include "common/charset/sjis.h"
#include "fuzz/fuzz_support.h"

namespace {

// Length of the character at i: two bytes for a lead byte with a byte after
// it, else one.
std::size_t char_at(std::string_view s, std::size_t i) {
  return sjis_is_lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

std::size_t plain_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += char_at(s, i))
    // A lead byte that ends the text counts 0.
    if (char_at(s, i) == 2 || !sjis_is_lead(static_cast<unsigned char>(s[i]))) ++n;
  return n;
}

std::size_t plain_find(std::string_view hay, std::string_view needle) {
  if (hay.empty()) return std::string_view::npos;
  if (needle.empty()) return 0;
  for (std::size_t at = 0; at < hay.size(); at += char_at(hay, at)) {
    if (hay.substr(at, needle.size()) != needle) continue;
    bool same = true;
    for (std::size_t i = 0; i < needle.size() && same; i += char_at(needle, i))
      same = char_at(needle, i) == char_at(hay, at + i);
    if (same) return at;
  }
  return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view rest = as_text(data + 2, size - 2);
  std::size_t split = data[1] % (rest.size() + 1);
  std::string_view text = rest.substr(0, split);
  std::string_view needle = rest.substr(split);

  fuzz_check(sjis_char_count(rest) == plain_count(rest), "the character count of the input");
  fuzz_check(sjis_char_count(text) == plain_count(text), "the character count of the text");
  fuzz_check(sjis_find(text, needle) == plain_find(text, needle), "the search");
  fuzz_check(sjis_find(rest, needle) == plain_find(rest, needle), "the search of a tail");

  std::size_t max = data[0];
  std::string_view cut = sjis_cut(rest, max);
  if (rest.size() > max) {
    std::size_t at = 0;
    while (at + char_at(rest, at) <= max) at += char_at(rest, at);
    fuzz_check(cut == rest.substr(0, at), "the cut ends after the last whole character that fits");
  } else {
    fuzz_check(cut == rest, "a text that fits is not cut");
  }
  return 0;
}
