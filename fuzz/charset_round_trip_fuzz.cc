// Well-formed text converts back to the CP932 it was made from. The input
// after its first byte is read as CP932 characters (what is no character
// is dropped); plain encoders written here render them in UTF-8, UTF-16LE,
// UTF-16BE, EUC-JP and ISO-2022-JP, and each conversion to CP932 gives back
// exactly the characters its encoding holds: in UTF-8 and UTF-16 every
// character whose Unicode CP932 maps back to the same code (of the NEC and
// IBM duplicates, the one CP932 chooses); in EUC-JP and ISO-2022-JP ASCII,
// half-width katakana and the JIS X 0208 rows (lead bytes 0x81-0x9F and
// 0xE0-0xEF), moved back by the arithmetic of JIS to Shift-JIS. ISO-2022-JP
// has no ESC, SO or SI of its own. The first byte picks among the ways
// ISO-2022-JP may be written: bit 0 ESC $ @ or ESC $ B, bit 1 half-width
// katakana by ESC ( I or SO and SI, bit 2 ESC ( J or ESC ( B, bit 3 spaces
// and controls left in the set they come in, bit 4 ESC & @ before ESC $ B,
// bit 5 no return to ASCII at the end.
#include <string>
#include <vector>

#include "common/charset/cp932.h"
#include "common/charset/cp932_table.h"
#include "common/charset/euc_jp.h"
#include "common/charset/iso2022jp.h"
#include "common/charset/sjis.h"
#include "common/charset/utf16.h"
#include "fuzz/fuzz_support.h"

namespace {

struct character {
  uint16_t code;     // CP932: one byte when below 0x100
  uint32_t unicode;  // U+FFFF when CP932 maps it nowhere
};

// The CP932 characters of the bytes, with what they stand for in Unicode.
std::vector<character> cp932_characters(std::string_view s) {
  std::vector<character> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!sjis_is_lead(b)) {
      const uint16_t u = cp932_single_to_unicode[b];
      if (u != cp932_none) out.push_back({b, u});
      ++i;
      continue;
    }
    if (i + 1 == s.size()) break;
    const auto t = static_cast<unsigned char>(s[i + 1]);
    if (t < 0x40 || t > 0xFC) {
      ++i;
      continue;
    }
    const uint16_t u = cp932_pair_to_unicode[cp932_lead_row(b) * cp932_trails + (t - 0x40)];
    if (u != cp932_none) out.push_back({static_cast<uint16_t>(b << 8 | t), u});
    i += 2;
  }
  return out;
}

void put_code(std::string& out, uint16_t code) {
  if (code > 0xFF) out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

bool is_kana(uint16_t code) { return code >= 0xA1 && code <= 0xDF; }

// The JIS X 0208 row and cell of a two-byte code of the JIS rows: the
// arithmetic of jis.h backwards.
bool jis_of(uint16_t code, unsigned& row, unsigned& cell) {
  const unsigned lead = code >> 8, trail = code & 0xFF;
  if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF))) return false;
  const unsigned pair = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;  // rows 2p+1, 2p+2
  if (trail >= 0x9F) {
    row = 2 * pair + 2;
    cell = trail - 0x9F + 1;
  } else {
    row = 2 * pair + 1;
    cell = trail - 0x40 + 1 - (trail > 0x7F);
  }
  row += 0x20;
  cell += 0x20;
  return true;
}

void put_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void put_utf16(std::string& out, uint32_t c, bool big) {
  const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
  out += big ? hi : lo;
  out += big ? lo : hi;
}

class iso2022jp_writer {
 public:
  explicit iso2022jp_writer(unsigned ways) : ways_(ways) {}

  void ascii(uint16_t b) {
    if (!(ways_ & 8) || b > 0x20) to(ascii_set);
    out += static_cast<char>(b);
  }
  void kana(uint16_t code) {
    if (ways_ & 2) {
      if (!so_) out += '\x0E';
      so_ = true;
    } else {
      to(kana_set);
    }
    out += static_cast<char>(code - 0x80);
  }
  void jis(unsigned row, unsigned cell) {
    to(jis_set);
    out += static_cast<char>(row);
    out += static_cast<char>(cell);
  }
  std::string finish() {
    if (!(ways_ & 32)) to(ascii_set);
    return out;
  }

 private:
  enum { ascii_set, kana_set, jis_set };
  void to(int s) {
    if (so_ && s != kana_set) {
      out += '\x0F';
      so_ = false;
    }
    if (s == set_ || (so_ && s == kana_set)) return;
    set_ = s;
    if (s == ascii_set) out += ways_ & 4 ? "\x1B(J" : "\x1B(B";
    if (s == kana_set) out += "\x1B(I";
    if (s == jis_set) {
      if (ways_ & 16) out += "\x1B&@";
      out += ways_ & 1 ? "\x1B$@" : "\x1B$B";
    }
  }
  unsigned ways_;
  int set_ = ascii_set;
  bool so_ = false;
  std::string out;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::vector<character> text = cp932_characters(as_text(data + 1, size - 1));

  std::string unicode_cp932, utf8, utf16le, utf16be;
  std::string jis_cp932, euc_jp;
  iso2022jp_writer iso2022jp(data[0]);
  for (const character& c : text) {
    if (cp932_code_of(c.unicode) == c.code) {
      put_code(unicode_cp932, c.code);
      put_utf8(utf8, c.unicode);
      put_utf16(utf16le, c.unicode, false);
      put_utf16(utf16be, c.unicode, true);
    }
    unsigned row, cell;
    if (c.code < 0x80) {
      if (c.code == 0x1B || c.code == 0x0E || c.code == 0x0F) continue;
      euc_jp += static_cast<char>(c.code);
      iso2022jp.ascii(c.code);
    } else if (is_kana(c.code)) {
      euc_jp += '\x8E';
      euc_jp += static_cast<char>(c.code);
      iso2022jp.kana(c.code);
    } else if (jis_of(c.code, row, cell)) {
      euc_jp += static_cast<char>(row + 0x80);
      euc_jp += static_cast<char>(cell + 0x80);
      iso2022jp.jis(row, cell);
    } else {
      continue;
    }
    put_code(jis_cp932, c.code);
  }

  fuzz_check(utf8_to_cp932(utf8) == unicode_cp932, "UTF-8 converts back to its CP932");
  fuzz_check(utf16_to_cp932(utf16le, false) == unicode_cp932,
             "UTF-16LE converts back to its CP932");
  fuzz_check(utf16_to_cp932(utf16be, true) == unicode_cp932,
             "UTF-16BE converts back to its CP932");
  fuzz_check(euc_jp_to_cp932(euc_jp) == jis_cp932, "EUC-JP converts back to its CP932");
  fuzz_check(iso2022jp_text_to_cp932(iso2022jp.finish()) == jis_cp932,
             "ISO-2022-JP converts back to its CP932");
  return 0;
}
