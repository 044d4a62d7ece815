#include "common/charset/cp932.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/charset/ascii_words.h"
#include "common/charset/cp932_table.h"
#include "common/charset/sjis.h"

namespace {

constexpr uint32_t ill_formed = 0xFFFFFFFF;
constexpr uint32_t replacement = 0xFFFD;

// One character of UTF-8, or one ill-formed part, at the start of `in`.
struct unit {
  std::size_t bytes;
  uint32_t c;          // the character, or ill_formed
  bool cut = false;    // ill-formed only because the text ends
};

// The lead byte's continuation bytes lie in 0x80-0xBF, the first of them in
// a narrower range after E0, ED, F0 and F4, which keeps out overlong forms,
// surrogates and characters beyond U+10FFFF.
unit unit_at(const unsigned char* in, std::size_t size) {
  const unsigned b0 = in[0];
  if (b0 < 0x80) return {1, b0};
  std::size_t more;
  uint32_t c;
  unsigned lo = 0x80, hi = 0xBF;
  if (b0 < 0xC2) {
    return {1, ill_formed};
  } else if (b0 < 0xE0) {
    more = 1;
    c = b0 & 0x1F;
  } else if (b0 < 0xF0) {
    more = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 < 0xF5) {
    more = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, ill_formed};
  }
  for (std::size_t k = 1; k <= more; ++k) {
    if (k >= size) return {k, ill_formed, true};
    const unsigned b = in[k];
    if (b < lo || b > hi) return {k, ill_formed};
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
  }
  return {more + 1, c};
}

uint16_t code_for(uint32_t c) { return c < 0x10000 ? cp932_code_of(c) : cp932_geta; }

// Puts a code at `out` and gives its length. Two bytes are written either
// way, which saves a branch; the caller has room for them.
inline std::size_t put_code(char* out, uint16_t code) {
  const bool two = code > 0xFF;
  out[0] = static_cast<char>(two ? code >> 8 : code);
  out[1] = static_cast<char>(code);
  return two ? 2 : 1;
}

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool utf8_valid(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const unit u = unit_at(in + i, text.size() - i);
    if (u.c == ill_formed) return false;
    i += u.bytes;
  }
  return true;
}

std::size_t utf8_char_bytes(const char* text, std::size_t size) {
  return unit_at(reinterpret_cast<const unsigned char*>(text), size).bytes;
}

bool looks_utf8(std::string_view head, bool cut) {
  if (head.starts_with(utf8_bom)) return true;
  constexpr uint64_t high = 0x8080808080808080ull;
  const auto* in = reinterpret_cast<const unsigned char*>(head.data());
  bool multi_byte = false;
  for (std::size_t i = 0; i < head.size();) {
    if (i + 8 <= head.size()) {
      uint64_t w;
      std::memcpy(&w, in + i, 8);
      if (!(w & high)) {
        i += 8;
        continue;
      }
    }
    const unit u = unit_at(in + i, head.size() - i);
    if (u.c == ill_formed) return u.cut && cut && multi_byte;
    multi_byte |= u.bytes > 1;
    i += u.bytes;
  }
  return multi_byte;
}

// ASCII is copied eight bytes at a time; a word with a byte of 0x80 or more
// is copied too and its ASCII bytes kept. Most other characters of Japanese
// text are three bytes from E1-EC or EE-EF, which need no range test beyond
// 0x80-0xBF: they are converted in a loop of their own for as long as they
// come, their length in CP932 told by the character, not by the code looked
// up, so that the next character's place never waits for the table.
// Everything else goes through unit_at.
utf8_converted utf8_to_cp932(const char* in_chars, std::size_t begin_before, std::size_t size,
                             char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(in_chars);
  std::size_t i = 0, o = 0;
  while (i < begin_before) {
    copy_ascii(in, i, begin_before, out, o);
    if (i >= begin_before) break;
    while (i < begin_before && i + 2 < size) {
      const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
      if (b0 < 0xE1 || b0 > 0xEF || b0 == 0xED || ((b1 ^ 0x80) | (b2 ^ 0x80)) >= 0x40) break;
      const uint32_t c = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
      const uint16_t code = cp932_code_of(c);
      const bool one = cp932_single_byte(c);
      out[o] = static_cast<char>(one ? code : code >> 8);
      out[o + 1] = static_cast<char>(code);
      o += one ? 1 : 2;
      i += 3;
    }
    if (i >= begin_before || in[i] < 0x80) continue;
    const unit u = unit_at(in + i, size - i);
    o += put_code(out + o, u.c == ill_formed ? cp932_geta : code_for(u.c));
    i += u.bytes;
  }
  return {i, o};
}

utf8_converted utf8_to_cp932_plain(const char* in_chars, std::size_t begin_before,
                                   std::size_t size, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(in_chars);
  std::size_t i = 0, o = 0;
  while (i < begin_before) {
    const unit u = unit_at(in + i, size - i);
    const uint16_t code = u.c == ill_formed ? cp932_geta : code_for(u.c);
    if (code > 0xFF) out[o++] = static_cast<char>(code >> 8);
    out[o++] = static_cast<char>(code);
    i += u.bytes;
  }
  return {i, o};
}

std::string utf8_to_cp932(std::string_view utf8) {
  std::string out(2 * utf8.size(), '\0');
  out.resize(utf8_to_cp932(utf8.data(), utf8.size(), utf8.size(), out.data()).written);
  return out;
}

bool utf8_to_cp932_exact(std::string_view utf8, std::string& cp932) {
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  std::string out;
  char code[2];
  for (std::size_t i = 0; i < utf8.size();) {
    const unit u = unit_at(in + i, utf8.size() - i);
    if (u.c == ill_formed) return false;
    const uint16_t c = code_for(u.c);
    if (c == cp932_geta && u.c != 0x3013) return false;
    out.append(code, put_code(code, c));
    i += u.bytes;
  }
  cp932 = std::move(out);
  return true;
}

namespace {

// The UTF-8 of a CP932 character, or of U+FFFD for a byte that begins none:
// up to three bytes, the first in the low byte, and their count in bits
// 24-31.
inline uint32_t packed_utf8(uint32_t c) {
  if (c < 0x80) return 1u << 24 | c;
  if (c < 0x800) return 2u << 24 | (0x80 | (c & 0x3F)) << 8 | (0xC0 | c >> 6);
  return 3u << 24 | (0x80 | (c & 0x3F)) << 16 | (0x80 | (c >> 6 & 0x3F)) << 8 | (0xE0 | c >> 12);
}

// Puts the bytes of a packed_utf8 at `out`, four written whatever the count,
// and gives the count.
inline std::size_t put_packed(char* out, uint32_t packed) {
  const uint32_t bytes = packed & 0xFFFFFF;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &bytes, 4);
  } else {
    out[0] = static_cast<char>(bytes);
    out[1] = static_cast<char>(bytes >> 8);
    out[2] = static_cast<char>(bytes >> 16);
  }
  return packed >> 24;
}

}  // namespace

// The output is written through a pointer into room made for the most it
// can come to (three bytes a byte, and three for a lead byte waiting from
// the piece before, and the four that put_packed writes), then cut to what
// it came to. ASCII is copied eight bytes at a time; the rest of the text
// is taken a character at a time.
void cp932_to_utf8::convert(std::string_view cp932, std::string& utf8) {
  const std::size_t start = utf8.size();
  utf8.resize(start + room_for(cp932.size()));
  utf8.resize(start + convert_into(cp932, utf8.data() + start));
}

std::size_t cp932_to_utf8::convert_into(std::string_view cp932, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(cp932.data());
  const std::size_t size = cp932.size();
  std::size_t i = 0, o = 0;
  if (waiting_ >= 0 && size > 0) {
    const auto lead = static_cast<unsigned char>(waiting_);
    waiting_ = -1;
    const unsigned b = in[0];
    uint16_t c = cp932_none;
    if (b >= 0x40 && b <= 0xFC)
      c = cp932_pair_to_unicode[cp932_lead_row(lead) * cp932_trails + (b - 0x40)];
    o += put_packed(out + o, packed_utf8(c == cp932_none ? replacement : c));
    if (c != cp932_none) i = 1;  // else the byte is read on its own
  }
  while (i < size) {
    copy_ascii(in, i, size, out, o);
    // A character of more than one byte, or a byte that is none, for as
    // long as they come.
    while (i < size && in[i] >= 0x80) {
      const unsigned b = in[i];
      uint16_t c;
      if (sjis_is_lead(b)) {
        if (i + 1 == size) {
          waiting_ = static_cast<int>(b);
          i = size;
          break;
        }
        const unsigned t = in[i + 1];
        c = t >= 0x40 && t <= 0xFC
                ? cp932_pair_to_unicode[cp932_lead_row(static_cast<unsigned char>(b)) * cp932_trails +
                                        (t - 0x40)]
                : cp932_none;
        i += c == cp932_none ? 1 : 2;  // a trail byte that is none is read on its own
      } else {
        c = cp932_single_to_unicode[b];
        ++i;
      }
      o += put_packed(out + o, packed_utf8(c == cp932_none ? replacement : c));
    }
  }
  return o;
}

// One byte at a time, a lead byte waiting for its trail.
void cp932_to_utf8::convert_plain(std::string_view cp932, std::string& utf8) {
  for (char ch : cp932) {
    const auto b = static_cast<unsigned char>(ch);
    if (waiting_ >= 0) {
      const auto lead = static_cast<unsigned char>(waiting_);
      waiting_ = -1;
      if (b >= 0x40 && b <= 0xFC) {
        const uint16_t c = cp932_pair_to_unicode[cp932_lead_row(lead) * cp932_trails + (b - 0x40)];
        if (c != cp932_none) {
          append_utf8(utf8, c);
          continue;
        }
      }
      append_utf8(utf8, replacement);  // and the byte is read on its own
    }
    if (b < 0x80) {
      utf8 += ch;
    } else if (sjis_is_lead(b)) {
      waiting_ = b;
    } else {
      const uint16_t c = cp932_single_to_unicode[b];
      append_utf8(utf8, c == cp932_none ? replacement : c);
    }
  }
}

std::size_t cp932_to_utf8::finish_into(char* out) {
  if (waiting_ < 0) return 0;
  waiting_ = -1;
  return put_packed(out, packed_utf8(replacement));
}

void cp932_to_utf8::finish_waiting(std::string& utf8) {
  append_utf8(utf8, replacement);
  waiting_ = -1;
}
