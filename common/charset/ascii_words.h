// Eight bytes at a time: the word tests the converters to CP932 share to
// copy runs of ASCII whole. A word is loaded from memory with memcpy, so
// the byte at the lowest address is the first whichever the byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr uint64_t word_high_bits = 0x8080808080808080ull;
inline constexpr uint64_t word_low_bits = 0x7F7F7F7F7F7F7F7Full;

inline uint64_t load_word(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline void store_word(char* p, uint64_t w) { std::memcpy(p, &w, 8); }

// Bit 7 set in each byte of `w` that is zero, and nowhere else (no carry
// crosses from one byte to the next).
inline constexpr uint64_t zero_bytes(uint64_t w) {
  return ~(((w & word_low_bits) + word_low_bits) | w | word_low_bits);
}

// The number of bytes before the first one marked with bit 7 in `marks`.
inline std::size_t bytes_before(uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  else
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
}

// Copies the ASCII bytes from in[i] to out[o] on, up to `end`, eight at a
// time where eight fit before it (a word with a byte of 0x80 or more is
// stored whole and only its ASCII bytes kept, so `out` must have room for
// the whole word); stops at the first byte of 0x80 or more, or at `end`.
inline void copy_ascii(const unsigned char* in, std::size_t& i, std::size_t end, char* out,
                       std::size_t& o) {
  for (;;) {
    if (i + 8 <= end) {
      const uint64_t w = load_word(in + i);
      store_word(out + o, w);
      if (!(w & word_high_bits)) {
        i += 8;
        o += 8;
        continue;
      }
      const std::size_t ascii = bytes_before(w & word_high_bits);
      i += ascii;
      o += ascii;
      return;
    }
    if (i >= end || in[i] >= 0x80) return;
    out[o++] = static_cast<char>(in[i++]);
  }
}
