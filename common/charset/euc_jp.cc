#include "common/charset/euc_jp.h"

#include <string>

#include "common/charset/ascii_words.h"
#include "common/charset/cp932_table.h"
#include "common/charset/jis.h"

namespace {

inline bool in_range(unsigned b, unsigned lo, unsigned hi) { return b - lo <= hi - lo; }

// The bytes of the character, or ill-formed part, at in[p] of in[0, size).
std::size_t char_bytes(const unsigned char* in, std::size_t p, std::size_t size) {
  const unsigned b = in[p];
  const bool second = p + 1 < size && in_range(in[p + 1], 0xA1, 0xFE);
  if (in_range(b, 0xA1, 0xFE)) return second ? 2 : 1;
  if (b == 0x8E) return second && in[p + 1] <= 0xDF ? 2 : 1;
  if (b == 0x8F && second) return p + 2 < size && in_range(in[p + 2], 0xA1, 0xFE) ? 3 : 2;
  return 1;
}

}  // namespace

// ASCII is copied eight bytes at a time, as utf8_to_cp932 does, and a word
// that is not all ASCII is copied too and its ASCII bytes kept. The
// characters of JIS X 0208 and the half-width katakana are converted in a
// loop of their own for as long as they come, the first through the table
// of their CP932 codes, two bytes for two. JIS X 0212 and the ill-formed
// parts go through char_bytes.
cp932_converted euc_jp_to_cp932(const char* in_chars, std::size_t begin_before, std::size_t size,
                                char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(in_chars);
  const uint16_t* jis = jis0208_to_cp932_table();
  std::size_t i = 0, o = 0;
  while (i < begin_before) {
    copy_ascii(in, i, begin_before, out, o);
    if (i >= begin_before) break;
    while (i < begin_before && i + 1 < size) {
      const unsigned b0 = in[i], b1 = in[i + 1];
      const unsigned row = b0 - 0xA1u, cell = b1 - 0xA1u;
      if (row < jis_cells && cell < jis_cells) {
        const uint16_t code = jis[row * jis_cells + cell];
        out[o] = static_cast<char>(code >> 8);
        out[o + 1] = static_cast<char>(code);
        o += 2;
      } else if (b0 == 0x8E && cell <= 0xDF - 0xA1) {
        out[o++] = static_cast<char>(b1);
      } else {
        break;
      }
      i += 2;
    }
    if (i >= begin_before || in[i] < 0x80) continue;
    out[o] = static_cast<char>(cp932_geta >> 8);
    out[o + 1] = static_cast<char>(cp932_geta & 0xFF);
    o += 2;
    i += char_bytes(in, i, size);
  }
  return {i, o};
}

// One character at a time, each told by char_bytes.
cp932_converted euc_jp_to_cp932_plain(const char* in_chars, std::size_t begin_before,
                                      std::size_t size, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(in_chars);
  const uint16_t* jis = jis0208_to_cp932_table();
  std::size_t i = 0, o = 0;
  while (i < begin_before) {
    const unsigned b = in[i];
    const std::size_t n = char_bytes(in, i, size);
    uint16_t code = cp932_geta;
    if (b < 0x80)
      code = static_cast<uint16_t>(b);
    else if (n == 2 && b == 0x8E)
      code = in[i + 1];
    else if (n == 2 && b != 0x8F)
      code = jis[(b - 0xA1u) * jis_cells + (in[i + 1] - 0xA1u)];
    if (code > 0xFF) out[o++] = static_cast<char>(code >> 8);
    out[o++] = static_cast<char>(code);
    i += n;
  }
  return {i, o};
}

std::size_t euc_jp_char_start(const char* text, std::size_t at, std::size_t size) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  std::size_t p = at;
  while (p > 0 && in[p - 1] >= 0xA1) --p;
  if (p > 0) --p;
  while (p < at) p += char_bytes(in, p, size);
  return p;
}

std::string euc_jp_to_cp932(std::string_view euc_jp) {
  std::string out(2 * euc_jp.size(), '\0');
  out.resize(euc_jp_to_cp932(euc_jp.data(), euc_jp.size(), euc_jp.size(), out.data()).written);
  return out;
}
