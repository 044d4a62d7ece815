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

// The units of a word of four, their low bytes packed in order into the
// low four bytes of the result, and how many of them from the first are
// ASCII. Only on a little-endian machine, where the word's low byte is the
// first in memory.
template <bool big>
inline uint32_t ascii_units(uint64_t w, std::size_t& units) {
  if constexpr (big) w = (w >> 8 & 0x00FF00FF00FF00FFull) | (w << 8 & 0xFF00FF00FF00FF00ull);
  const uint64_t other = w & 0xFF80FF80FF80FF80ull;
  units = other ? static_cast<std::size_t>(std::countr_zero(other)) / 16 : 4;
  w = (w | w >> 8) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>(w | w >> 16);
}

inline void put_geta(char* out, std::size_t& o) {
  out[o] = static_cast<char>(cp932_geta >> 8);
  out[o + 1] = static_cast<char>(cp932_geta & 0xFF);
  o += 2;
}

// One loop takes every unit as it comes. At an ASCII unit four units are
// packed at once and as many of them kept as are ASCII, for as long as all
// four are; the other units of
// the Basic Multilingual Plane are looked up, their length in CP932 told by
// the character, as utf8_to_cp932 does.
template <bool big>
cp932_converted to_cp932(const char* in_chars, std::size_t begin_before, std::size_t size,
                         char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(in_chars);
  std::size_t i = 0, o = 0;
  while (i < begin_before) {
    if (i + 1 >= size) {  // a last byte alone
      put_geta(out, o);
      i = size;
      break;
    }
    const unsigned u = unit_at<big>(in + i);
    if (u < 0x80) {
      if constexpr (std::endian::native == std::endian::little) {
        if (i + 8 <= begin_before) {
          std::size_t units;
          do {
            const uint32_t packed = ascii_units<big>(load_word(in + i), units);
            std::memcpy(out + o, &packed, 4);
            i += 2 * units;
            o += units;
          } while (units == 4 && i + 8 <= begin_before);
          continue;
        }
      }
      out[o++] = static_cast<char>(u);
      i += 2;
      continue;
    }
    if (!high_surrogate(u) && !low_surrogate(u)) {
      const uint16_t code = cp932_code_of(u);
      const bool one = cp932_single_byte(u);
      out[o] = static_cast<char>(one ? code : code >> 8);
      out[o + 1] = static_cast<char>(code);
      o += one ? 1 : 2;
      i += 2;
      continue;
    }
    // A surrogate: with its other half, a character CP932 lacks; alone,
    // ill-formed. "〓" either way.
    const bool pair = high_surrogate(u) && i + 3 < size && low_surrogate(unit_at<big>(in + i + 2));
    put_geta(out, o);
    i += pair ? 4 : 2;
  }
  return {i, o};
}

// One unit at a time.
template <bool big>
cp932_converted to_cp932_plain(const char* in_chars, std::size_t begin_before, std::size_t size,
                               char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(in_chars);
  std::size_t i = 0, o = 0;
  while (i < begin_before) {
    if (i + 1 >= size) {
      put_geta(out, o);
      i = size;
      break;
    }
    const unsigned u = unit_at<big>(in + i);
    uint16_t code = cp932_geta;
    std::size_t n = 2;
    if (high_surrogate(u) && i + 3 < size && low_surrogate(unit_at<big>(in + i + 2)))
      n = 4;
    else if (!high_surrogate(u) && !low_surrogate(u))
      code = cp932_code_of(u);
    if (code > 0xFF) out[o++] = static_cast<char>(code >> 8);
    out[o++] = static_cast<char>(code);
    i += n;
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

cp932_converted utf16_to_cp932_plain(const char* in, std::size_t begin_before, std::size_t size,
                                     char* out, bool big_endian) {
  return big_endian ? to_cp932_plain<true>(in, begin_before, size, out)
                    : to_cp932_plain<false>(in, begin_before, size, out);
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
