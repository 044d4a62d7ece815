#include "common/charset/iso2022jp.h"

#include "common/charset/ascii_words.h"
#include "common/charset/cp932_table.h"
#include "common/charset/jis.h"

namespace {

constexpr unsigned char esc = 0x1B, so = 0x0E, si = 0x0F;
constexpr uint64_t ones = 0x0101010101010101ull;

// Marks (bit 7) the bytes of `w` that stop a run of ASCII: 0x80 and above,
// ESC, SO and SI.
inline uint64_t stops(uint64_t w) {
  return (w & word_high_bits) | zero_bytes(w ^ (esc * ones)) | zero_bytes((w | ones) ^ (si * ones));
}

inline void put_geta(char* out, std::size_t& o) {
  out[o] = static_cast<char>(cp932_geta >> 8);
  out[o + 1] = static_cast<char>(cp932_geta & 0xFF);
  o += 2;
}

inline bool graphic(unsigned b) { return b - 0x21u < 0x5Eu; }  // 0x21-0x7E

}  // namespace

// In ASCII, runs are copied eight bytes at a time up to the next byte that
// stops them, as many of the eight kept as come before it; in JIS X 0208,
// pairs are converted in a loop of their own.
cp932_converted iso2022jp_to_cp932::convert(const char* in_chars, std::size_t begin_before,
                                            std::size_t size, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(in_chars);
  const uint16_t* jis = jis0208_to_cp932_table();
  std::size_t i = 0, o = 0;
  while (i < begin_before) {
    const unsigned b = in[i];
    const bool ascii = set_ == set::ascii && !shifted_out_;
    if (ascii && b < 0x80 && b != esc && b != so && b != si) {
      // ASCII, controls and all, up to the next byte that stops it.
      if (i + 8 > begin_before) {
        out[o++] = static_cast<char>(b);
        ++i;
        continue;
      }
      do {
        const uint64_t w = load_word(in + i);
        store_word(out + o, w);
        if (const uint64_t stop = stops(w)) {
          const std::size_t n = bytes_before(stop);
          i += n;
          o += n;
          break;
        }
        i += 8;
        o += 8;
      } while (i + 8 <= begin_before);
      continue;
    }
    if (b == esc) {
      const unsigned b1 = i + 1 < size ? in[i + 1] : 0, b2 = i + 2 < size ? in[i + 2] : 0;
      const unsigned b3 = i + 3 < size ? in[i + 3] : 0;
      std::size_t n = 3;
      if (b1 == '(' && (b2 == 'B' || b2 == 'J')) {
        set_ = set::ascii;
      } else if (b1 == '(' && b2 == 'I') {
        set_ = set::kana;
      } else if (b1 == '$' && (b2 == '@' || b2 == 'B')) {
        set_ = set::jis0208;
      } else if (b1 == '$' && b2 == '(' && (b3 == 'B' || b3 == 'D')) {
        set_ = b3 == 'B' ? set::jis0208 : set::jis0212;
        n = 4;
      } else if (b1 == '&' && b2 == '@') {
      } else {
        out[o++] = static_cast<char>(b);
        n = 1;
      }
      i += n;
      continue;
    }
    if (b == so || b == si) {
      shifted_out_ = b == so;
      ++i;
      continue;
    }
    if (b >= 0x80) {
      put_geta(out, o);
      ++i;
      continue;
    }
    if (!graphic(b)) {  // a control byte, the space
      out[o++] = static_cast<char>(b);
      ++i;
      continue;
    }
    const set s = shifted_out_ ? set::kana : set_;
    if (s == set::kana) {
      if (b <= 0x5F)
        out[o++] = static_cast<char>(b + 0x80);
      else
        put_geta(out, o);
      ++i;
    } else {
      // Pairs for as long as they come; a first byte without its second is
      // ill-formed on its own.
      while (i < begin_before && i + 1 < size && graphic(in[i]) && graphic(in[i + 1])) {
        const uint16_t code =
            s == set::jis0208 ? jis[(in[i] - 0x21u) * jis_cells + (in[i + 1] - 0x21u)] : cp932_geta;
        out[o] = static_cast<char>(code >> 8);
        out[o + 1] = static_cast<char>(code);
        o += 2;
        i += 2;
      }
      if (i < begin_before && graphic(in[i])) {
        put_geta(out, o);
        ++i;
      }
    }
  }
  return {i, o};
}

cp932_converted iso2022jp_to_cp932::convert_plain(const char* in_chars, std::size_t begin_before,
                                                  std::size_t size, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(in_chars);
  const uint16_t* jis = jis0208_to_cp932_table();
  std::size_t i = 0, o = 0;
  while (i < begin_before) {
    const unsigned b = in[i];
    if (b == esc) {
      const unsigned b1 = i + 1 < size ? in[i + 1] : 0, b2 = i + 2 < size ? in[i + 2] : 0;
      const unsigned b3 = i + 3 < size ? in[i + 3] : 0;
      std::size_t n = 3;
      if (b1 == '(' && (b2 == 'B' || b2 == 'J'))
        set_ = set::ascii;
      else if (b1 == '(' && b2 == 'I')
        set_ = set::kana;
      else if (b1 == '$' && (b2 == '@' || b2 == 'B'))
        set_ = set::jis0208;
      else if (b1 == '$' && b2 == '(' && b3 == 'B')
        set_ = set::jis0208, n = 4;
      else if (b1 == '$' && b2 == '(' && b3 == 'D')
        set_ = set::jis0212, n = 4;
      else if (!(b1 == '&' && b2 == '@'))
        out[o++] = static_cast<char>(b), n = 1;
      i += n;
      continue;
    }
    if (b == so || b == si) {
      shifted_out_ = b == so;
      ++i;
      continue;
    }
    const set s = shifted_out_ ? set::kana : set_;
    std::size_t n = 1;
    uint16_t code = cp932_geta;
    if (b < 0x80 && (!graphic(b) || s == set::ascii)) {
      code = static_cast<uint16_t>(b);
    } else if (b < 0x80 && s == set::kana) {
      if (b <= 0x5F) code = static_cast<uint16_t>(b + 0x80);
    } else if (b < 0x80 && i + 1 < size && graphic(in[i + 1])) {
      if (s == set::jis0208) code = jis[(b - 0x21u) * jis_cells + (in[i + 1] - 0x21u)];
      n = 2;
    }
    if (code > 0xFF) out[o++] = static_cast<char>(code >> 8);
    out[o++] = static_cast<char>(code);
    i += n;
  }
  return {i, o};
}

std::string iso2022jp_text_to_cp932(std::string_view iso2022jp) {
  std::string out(2 * iso2022jp.size(), '\0');
  iso2022jp_to_cp932 conversion;
  out.resize(
      conversion.convert(iso2022jp.data(), iso2022jp.size(), iso2022jp.size(), out.data()).written);
  return out;
}
