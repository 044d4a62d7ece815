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

// The low bytes of the four units of a word (of text in the byte order
// `big`), packed in order, when every one of them is ASCII; else false.
// Only on a little-endian machine, where the word's low byte is the first
// in memory.
template <bool big>
inline bool packed_ascii(uint64_t w, uint32_t& packed) {
  if constexpr (big) w = (w >> 8 & 0x00FF00FF00FF00FFull) | (w << 8 & 0xFF00FF00FF00FF00ull);
  if (w & 0xFF80FF80FF80FF80ull) return false;
  w = (w | w >> 8) & 0x0000FFFF0000FFFFull;
  packed = static_cast<uint32_t>(w | w >> 16);
  return true;
}

inline void put_geta(char* out, std::size_t& o) {
  out[o] = static_cast<char>(cp932_geta >> 8);
  out[o + 1] = static_cast<char>(cp932_geta & 0xFF);
  o += 2;
}

// Puts the code of a character at `out` and gives its length: two bytes
// are written either way, as one 16-bit store of the code turned so that
// its first byte comes first, with no branch (in Japanese text one-byte
// and two-byte codes alternate too often for a branch to guess).
inline std::size_t put_code(char* out, uint32_t code) {
  const uint32_t two = (code + 0xFF00) >> 16;  // 1 when code > 0xFF
  if constexpr (std::endian::native == std::endian::little) {
    const uint32_t turn = two << 3;
    const auto v = static_cast<uint16_t>(code << turn | code >> (16 - turn));
    std::memcpy(out, &v, 2);
  } else {
    out[0] = static_cast<char>(two ? code >> 8 : code);
    out[1] = static_cast<char>(code);
  }
  return 1 + two;
}

// Each unit is looked up as it comes, ASCII too, and its length in CP932
// told by the code: a unit is always two bytes on, so no step waits for the
// one before it, and no branch tells one kind of character from another.
// Where 64 bytes are all ASCII (a test that Japanese text fails every time,
// so that it is guessed right), their 32 units are packed eight bytes at a
// time instead.
template <bool big>
cp932_converted to_cp932(const char* in_chars, std::size_t begin_before, std::size_t size,
                         char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(in_chars);
  const std::size_t whole = std::min(begin_before, size & ~std::size_t{1});  // units begun whole
  std::size_t i = 0, o = 0;
  while (i < whole) {
    std::size_t stop = whole;
    if (std::endian::native == std::endian::little && i + 64 <= whole) {
      uint32_t packed[8];
      bool ascii = true;
      for (int k = 0; k < 8; ++k) ascii &= packed_ascii<big>(load_word(in + i + 8 * k), packed[k]);
      if (ascii) {
        std::memcpy(out + o, packed, 32);
        i += 64;
        o += 32;
        continue;
      }
      stop = i + 64;
    }
    while (i < stop) {
      const unsigned u = unit_at<big>(in + i);
      if (u - 0xD800u < 0x800u) {
        // A surrogate: with its other half, a character CP932 lacks; alone,
        // ill-formed. "〓" either way.
        const bool pair =
            high_surrogate(u) && i + 3 < size && low_surrogate(unit_at<big>(in + i + 2));
        put_geta(out, o);
        i += pair ? 4 : 2;
        continue;
      }
      o += put_code(out + o, cp932_code_of(u));
      i += 2;
    }
  }
  if (i < begin_before) {  // a last byte alone
    put_geta(out, o);
    i = size;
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
