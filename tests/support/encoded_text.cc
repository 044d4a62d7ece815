#include "tests/support/encoded_text.h"

#include <stdexcept>

#include "common/charset/jis.h"
#include "common/charset/sjis.h"

namespace {

constexpr unsigned jis_geta = 0x222E;  // "〓" in JIS X 0208

// The JIS X 0208 code of the CP932 character `lead`, `trail` (the arithmetic
// of jis.h backwards), or 0 where it has none.
unsigned jis_of(unsigned lead, unsigned trail) {
  const unsigned l = lead >= 0xE0 ? lead - 0x40 : lead;
  unsigned row = (l - 0x81) * 2 + 0x21, cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
  if (trail >= 0x9F) {
    ++row;
    cell = trail - 0x7E;
  }
  if (row > 0x7E || cell < 0x21 || cell > 0x7E || jis0208_shift(row, cell) != (lead << 8 | trail))
    return 0;
  return row << 8 | cell;
}

}  // namespace

void jis_form_writer::convert(std::string_view cp932, std::string& out) {
  for (const char c : cp932) {
    const auto b = static_cast<unsigned char>(c);
    if (lead_ >= 0) {
      const unsigned code = jis_of(static_cast<unsigned>(lead_), b);
      lead_ = -1;
      if (code)
        put_jis(code, out);
      else
        lacks(out);
    } else if (sjis_is_lead(b)) {
      lead_ = b;
    } else if (b >= 0xA1 && b <= 0xDF) {
      shift(set::kana, out);
      if (!iso_) out += '\x8E';
      out += static_cast<char>(iso_ ? b - 0x80 : b);
    } else if (b < 0x80) {
      if (strict_ && iso_ && (b == 0x0E || b == 0x0F || b == 0x1B))
        throw std::runtime_error("a shift byte in the text");
      shift(set::ascii, out);
      out += c;
    } else {
      lacks(out);
    }
  }
}

void jis_form_writer::finish(std::string& out) {
  if (lead_ >= 0) lacks(out);
  lead_ = -1;
  shift(set::ascii, out);
}

void jis_form_writer::shift(set to, std::string& out) {
  if (!iso_ || now_ == to) return;
  out += to == set::ascii ? "\x1B(B" : to == set::kana ? "\x1B(I" : "\x1B$B";
  now_ = to;
}

void jis_form_writer::put_jis(unsigned code, std::string& out) {
  shift(set::jis0208, out);
  const unsigned high = iso_ ? 0 : 0x80;
  out += static_cast<char>((code >> 8) | high);
  out += static_cast<char>((code & 0xFF) | high);
}

void jis_form_writer::lacks(std::string& out) {
  if (strict_) throw std::runtime_error("a character with no JIS form");
  put_jis(jis_geta, out);
}

std::string cp932_to_jis_form(std::string_view cp932, bool iso2022jp) {
  jis_form_writer w(iso2022jp, true);
  std::string out;
  w.convert(cp932, out);
  w.finish(out);
  return out;
}

void utf8_to_utf16(std::string_view utf8, bool big_endian, std::string& out) {
  auto unit = [&](unsigned u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    unsigned c = n == 1 ? b : b & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
}
