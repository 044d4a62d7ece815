#include "common/charset/detect.h"

#include <cstdint>

#include "common/charset/ascii_words.h"
#include "common/charset/cp932_table.h"
#include "common/charset/jis.h"
#include "common/charset/sjis.h"
#include "common/charset/utf16.h"

namespace {

// Weights a byte, by what its character is.
constexpr long strong_weight = 2, symbol_weight = 1, bad_weight = -4;

// Bytes of characters other than ASCII weighed in each reading, at most:
// more would not change the verdict, only cost time. The rest of a reading
// is still read to see that it is well-formed. Counted in bytes, not
// characters, so that every reading weighs the same part of the head: a
// cap of characters lets a reading of two-byte characters weigh twice the
// bytes of one that reads them as one-byte half-width katakana, and
// outweigh it on a long enough text that makes as much sense either way.
constexpr long weighed_max = 4096;

inline bool in_range(unsigned b, unsigned lo, unsigned hi) { return b - lo <= hi - lo; }

// How much a reading reads as Japanese text, from its characters taken one
// by one as the CP932 codes they stand for.
class judge {
 public:
  long score = 0;
  long strong = 0;  // characters: kana and level-1 kanji, full-width
  long bad = 0;     // characters and bytes that count against the reading

  void ascii() { last_ = before_last_ = 0; }

  // True when enough bytes have been weighed.
  bool done() const { return weighed_ >= weighed_max; }

  // A character, read from `bytes` bytes, and its CP932 code; `checked`
  // when the code comes from a table of CP932's characters.
  void code(uint16_t code, long bytes, bool checked = false) {
    if (code < 0x80) return ascii();
    if (code <= 0xFF) {
      if (in_range(code, 0xA1, 0xDF)) return half_width(code);
      return against(bytes);
    }
    ascii();
    const unsigned lead = code >> 8, trail = code & 0xFF;
    if (code == cp932_geta || in_range(lead, 0xF0, 0xF9) || (!checked && !defined(lead, trail)))
      return against(bytes);
    if (done()) return;
    weighed_ += bytes;
    if (lead > 0xEF || lead == 0x87 || lead == 0xED || lead == 0xEE) return;  // NEC, IBM
    const unsigned row = 2 * (lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31) + 1 + (trail >= 0x9F);
    if (row == 4 || row == 5 || in_range(row, 16, 47)) {
      score += strong_weight * bytes;
      ++strong;
    } else if (row <= 3) {
      score += symbol_weight * bytes;
    }
  }

  // "〓" itself, which the tables give for what CP932 lacks as well.
  void geta(long bytes) {
    ascii();
    if (done()) return;
    weighed_ += bytes;
    score += symbol_weight * bytes;
  }

  // A character that weighs nothing either way.
  void neutral() { ascii(); }

  // A byte that is no character, or a character Japanese text does not hold.
  void against(long bytes) {
    ascii();
    if (done()) return;
    weighed_ += bytes;
    score += bad_weight * bytes;
    ++bad;
  }

 private:
  static bool defined(unsigned lead, unsigned trail) {
    if (trail < 0x40 || trail > 0xFC || trail == 0x7F) return false;
    const auto row = cp932_lead_row(static_cast<unsigned char>(lead));
    return cp932_pair_to_unicode[row * cp932_trails + (trail - 0x40)] != cp932_none;
  }

  static bool takes_voiced_mark(unsigned k) {  // ｳ, ｶ-ﾄ, ﾊ-ﾎ
    return k == 0xB3 || in_range(k, 0xB6, 0xC4) || in_range(k, 0xCA, 0xCE);
  }

  // Half-width katakana make sense in runs of them as katakana words do.
  void half_width(unsigned k) {
    if (done()) return;
    ++weighed_;
    const bool comma_or_dot = k == 0xA4 || k == 0xA5;
    const bool punctuation = in_range(k, 0xA1, 0xA5);
    bool sense = true;
    if (last_ == 0) {
      sense = !comma_or_dot && !in_range(k, 0xA7, 0xAF);
    } else {
      if (punctuation && in_range(before_last_, 0xA1, 0xA5) && !in_range(last_, 0xA1, 0xA5))
        sense = false;
      if (k == 0xDE && !takes_voiced_mark(last_)) sense = false;
      if (k == 0xDF && !in_range(last_, 0xCA, 0xCE)) sense = false;
    }
    if (sense) {
      score += strong_weight;
    } else {
      score += bad_weight;
      ++bad;
    }
    before_last_ = last_;
    last_ = k;
  }

  unsigned last_ = 0, before_last_ = 0;  // half-width katakana just before, or 0
  long weighed_ = 0;  // bytes
};

// Where the first byte of 0x80 or more at or after in[i] is, or `size`;
// eight bytes a step.
std::size_t after_ascii(const unsigned char* in, std::size_t i, std::size_t size) {
  for (; i + 8 <= size; i += 8) {
    if (const uint64_t high = load_word(in + i) & word_high_bits) return i + bytes_before(high);
  }
  while (i < size && in[i] < 0x80) ++i;
  return i;
}

void read_cp932(const unsigned char* in, std::size_t size, bool cut, judge& j) {
  for (std::size_t i = 0; i < size && !j.done();) {
    const unsigned b = in[i];
    if (b < 0x80) {
      j.ascii();
      i = after_ascii(in, i, size);
    } else if (!sjis_is_lead(static_cast<unsigned char>(b))) {
      j.code(static_cast<uint16_t>(b), 1);
      ++i;
    } else if (i + 1 == size) {
      if (!cut) j.against(1);
      ++i;
    } else if (const unsigned t = in[i + 1]; t >= 0x40 && t <= 0xFC && t != 0x7F) {
      if ((b << 8 | t) == cp932_geta)
        j.geta(2);
      else
        j.code(static_cast<uint16_t>(b << 8 | t), 2);
      i += 2;
    } else {
      j.against(1);
      ++i;
    }
  }
}

// A character CP932 lacks counts against the reading; "〓" itself does not.
void judge_unicode(uint32_t c, long bytes, judge& j) {
  if (c < 0x80) return j.ascii();
  if (c == 0x3013) return j.geta(bytes);
  const uint16_t code = c < 0x10000 ? cp932_code_of(c) : cp932_geta;
  if (code == cp932_geta) return j.against(bytes);
  j.code(code, bytes, true);
}

// False when the text is no UTF-8. The continuation bytes lie in 0x80-0xBF,
// the first of them in a narrower range after E0, ED, F0 and F4.
bool read_utf8(const unsigned char* in, std::size_t size, bool cut, judge& j) {
  for (std::size_t i = 0; i < size;) {
    const unsigned b0 = in[i];
    if (b0 < 0x80) {
      j.ascii();
      i = after_ascii(in, i, size);
      continue;
    }
    std::size_t more;
    uint32_t c;
    unsigned lo = 0x80, hi = 0xBF;
    if (in_range(b0, 0xC2, 0xDF)) {
      more = 1;
      c = b0 & 0x1F;
    } else if (in_range(b0, 0xE0, 0xEF)) {
      more = 2;
      c = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (in_range(b0, 0xF0, 0xF4)) {
      more = 3;
      c = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= more; ++k) {
      if (i + k >= size) return cut;
      const unsigned b = in[i + k];
      if (b < lo || b > hi) return false;
      lo = 0x80;
      hi = 0xBF;
      c = (c << 6) | (b & 0x3F);
    }
    if (!j.done()) judge_unicode(c, static_cast<long>(more + 1), j);
    i += more + 1;
  }
  return true;
}

// False when the text is no EUC-JP.
bool read_euc_jp(const unsigned char* in, std::size_t size, bool cut, judge& j) {
  const uint16_t* jis = jis0208_to_cp932_table();
  for (std::size_t i = 0; i < size;) {
    const unsigned b0 = in[i];
    if (b0 < 0x80) {
      j.ascii();
      i = after_ascii(in, i, size);
      continue;
    }
    const std::size_t n = b0 == 0x8F ? 3 : 2;
    if (!in_range(b0, 0xA1, 0xFE) && b0 != 0x8E && b0 != 0x8F) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if (i + k >= size) return cut;
      if (!in_range(in[i + k], 0xA1, b0 == 0x8E ? 0xDF : 0xFE)) return false;
    }
    const unsigned b1 = in[i + 1];
    if (j.done()) {
    } else if (b0 == 0x8E) {
      j.code(static_cast<uint16_t>(b1), 1);
    } else if (b0 == 0x8F) {
      j.neutral();  // JIS X 0212: rare kanji and letters
    } else if (b0 == 0xA2 && b1 == 0xAE) {
      j.geta(2);
    } else {
      j.code(jis[(b0 - 0xA1) * jis_cells + (b1 - 0xA1)], 2, true);
    }
    i += n;
  }
  return true;
}

// True when 7-bit text shifts to JIS X 0208 or half-width katakana by
// escape sequences, and what it shifts to is well-formed.
bool looks_iso2022jp(const unsigned char* in, std::size_t size, bool cut) {
  bool shifts = false, two_bytes = false;
  constexpr uint64_t escapes = 0x1B1B1B1B1B1B1B1Bull;
  for (std::size_t i = 0; i < size;) {
    if (!two_bytes && i + 8 <= size) {
      const uint64_t w = load_word(in + i);
      if (w & word_high_bits) return false;
      if (!zero_bytes(w ^ escapes)) {
        i += 8;
        continue;
      }
    }
    const unsigned b = in[i];
    if (b >= 0x80) return false;
    if (b == 0x1B && i + 2 < size) {
      const unsigned b1 = in[i + 1], b2 = in[i + 2];
      if (b1 == '$' && (b2 == 'B' || b2 == '@')) {
        shifts = two_bytes = true;
      } else if (b1 == '(' && b2 == 'I') {
        shifts = true;
        two_bytes = false;
      } else if (b1 == '(' && (b2 == 'B' || b2 == 'J')) {
        two_bytes = false;
      }
      i += 3;
      continue;
    }
    if (two_bytes && in_range(b, 0x21, 0x7E)) {
      if (i + 1 == size) return cut && shifts;
      if (!in_range(in[i + 1], 0x21, 0x7E)) return false;
      i += 2;
      continue;
    }
    ++i;
  }
  return shifts;
}

bool better(const judge& other, const judge& best, detect_rule rule) {
  if (other.score <= best.score || other.score < 0) return false;
  return rule == detect_rule::text || (other.strong > 0 && other.bad == 0);
}

}  // namespace

detected detect_encoding(std::string_view head, bool cut, encoding_set allowed,
                         detect_rule rule) {
  if (allowed.has(text_encoding::utf8) && head.starts_with(utf8_bom))
    return {text_encoding::utf8, utf8_bom.size()};
  if (allowed.has(text_encoding::utf16le) && head.starts_with(utf16le_bom))
    return {text_encoding::utf16le, utf16le_bom.size()};
  if (allowed.has(text_encoding::utf16be) && head.starts_with(utf16be_bom))
    return {text_encoding::utf16be, utf16be_bom.size()};
  const auto* in = reinterpret_cast<const unsigned char*>(head.data());
  if (allowed.has(text_encoding::iso2022jp) && looks_iso2022jp(in, head.size(), cut))
    return {text_encoding::iso2022jp, 0};

  // The other readings first: of CP932 text they are seldom well-formed for
  // long, and when neither is, CP932 need not be weighed.
  judge utf8, euc_jp;
  const bool utf8_read = allowed.has(text_encoding::utf8) && read_utf8(in, head.size(), cut, utf8);
  const bool euc_jp_read =
      allowed.has(text_encoding::euc_jp) && read_euc_jp(in, head.size(), cut, euc_jp);
  if (!utf8_read && !euc_jp_read) return {text_encoding::cp932, 0};
  judge best;
  read_cp932(in, head.size(), cut, best);
  text_encoding chosen = text_encoding::cp932;
  if (utf8_read && better(utf8, best, rule)) {
    best = utf8;
    chosen = text_encoding::utf8;
  }
  if (euc_jp_read && better(euc_jp, best, rule)) chosen = text_encoding::euc_jp;
  return {chosen, 0};
}
