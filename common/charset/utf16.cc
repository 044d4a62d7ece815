#include "common/charset/utf16.h"

#include "common/charset/ascii_words.h"
#include "common/charset/cp932_table.h"

namespace {

template <bool big>
inline unsigned unit_at(const unsigned char* p) {
  return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
}

inline bool high_surrogate(unsigned u) { return u - 0xD800u < 0x400u; }
inline bool low_surrogate(unsigned u) { return u - 0xDC00u < 0x400u; }

// The four units of ASCII in a word, in order, as four bytes; false when a
// unit is not ASCII. Only on a little-endian machine, where the word's low
// byte is the first in memory.
template <bool big>
inline bool ascii_units(uint64_t w, uint32_t& bytes) {
  if constexpr (big) w = w >> 8 | w << 56;  // each unit's low byte first
  if (w & 0xFF80FF80FF80FF80ull) return false;
  w = (w | w >> 8) & 0x0000FFFF0000FFFFull;
  bytes = static_cast<uint32_t>(w | w >> 16);
  return true;
}

// Sixteen bytes of ASCII units are copied as eight at a time; the other
// units of the Basic Multilingual Plane are looked up in a loop of their
// own for as long as they come, their length in CP932 told by the
// character, as utf8_to_cp932 does.
template <bool big>
cp932_converted to_cp932(const char* in_chars, std::size_t begin_before, std::size_t size,
                         char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(in_chars);
  std::size_t i = 0, o = 0;
  while (i < begin_before) {
    if constexpr (std::endian::native == std::endian::little) {
      uint32_t a, b;
      if (i + 16 <= begin_before && ascii_units<big>(load_word(in + i), a) &&
          ascii_units<big>(load_word(in + i + 8), b)) {
        std::memcpy(out + o, &a, 4);
        std::memcpy(out + o + 4, &b, 4);
        i += 16;
        o += 8;
        continue;
      }
    }
    if (i + 1 >= size) {  // a last byte alone
      out[o] = static_cast<char>(cp932_geta >> 8);
      out[o + 1] = static_cast<char>(cp932_geta & 0xFF);
      o += 2;
      i = size;
      break;
    }
    unsigned u = unit_at<big>(in + i);
    while (!high_surrogate(u) && !low_surrogate(u)) {
      const uint16_t code = cp932_code_of(u);
      const bool one = cp932_single_byte(u);
      out[o] = static_cast<char>(one ? code : code >> 8);
      out[o + 1] = static_cast<char>(code);
      o += one ? 1 : 2;
      i += 2;
      if (u < 0x80 || i >= begin_before || i + 1 >= size) break;
      u = unit_at<big>(in + i);
    }
    if (i >= begin_before || i + 1 >= size || !(high_surrogate(u) || low_surrogate(u))) continue;
    // A surrogate: with its other half, a character CP932 lacks; alone,
    // ill-formed. "〓" either way.
    const bool pair = high_surrogate(u) && i + 3 < size && low_surrogate(unit_at<big>(in + i + 2));
    out[o] = static_cast<char>(cp932_geta >> 8);
    out[o + 1] = static_cast<char>(cp932_geta & 0xFF);
    o += 2;
    i += pair ? 4 : 2;
  }
  return {i, o};
}

}  // namespace

cp932_converted utf16le_to_cp932(const char* in, std::size_t begin_before, std::size_t size,
                                 char* out) {
  return to_cp932<false>(in, begin_before, size, out);
}

cp932_converted utf16be_to_cp932(const char* in, std::size_t begin_before, std::size_t size,
                                 char* out) {
  return to_cp932<true>(in, begin_before, size, out);
}

std::size_t utf16_char_start(const char* text, std::size_t at, std::size_t size,
                             bool big_endian) {
  if (at < 2 || at + 1 >= size) return at;
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  const unsigned before = big_endian ? unit_at<true>(in + at - 2) : unit_at<false>(in + at - 2);
  const unsigned here = big_endian ? unit_at<true>(in + at) : unit_at<false>(in + at);
  return high_surrogate(before) && low_surrogate(here) ? at + 2 : at;
}

std::string utf16_to_cp932(std::string_view utf16, bool big_endian) {
  std::string out(2 * utf16.size(), '\0');
  const auto convert = big_endian ? utf16be_to_cp932 : utf16le_to_cp932;
  out.resize(convert(utf16.data(), utf16.size(), utf16.size(), out.data()).written);
  return out;
}
