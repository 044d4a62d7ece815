// Telling a text's encoding, on any head. The head lies in a buffer of its
// own size, so the address sanitizer sees a read past it; it is told cut
// and not, under both rules, of the encodings the first byte allows (one
// bit each). Whatever the verdict, it is CP932 or an encoding allowed, and
// a byte-order mark is told only when it is the verdict; a head that
// begins with an allowed encoding's byte-order mark is that encoding.
//
// The same bytes are then made a text of ASCII (without ESC) and
// half-width katakana that make sense: a byte of 0x80 or more becomes a
// katakana, shifted to one that may follow the one before it. Under the
// data-file rule that text stays CP932, however much of it there is and
// whatever is allowed; the second byte says how many copies of it to
// tell, up to the size of a head.
#include <memory>

#include "common/charset/cp932.h"
#include "common/charset/detect.h"
#include "common/charset/utf16.h"
#include "fuzz/fuzz_support.h"

namespace {

detected detect_in_own_buffer(std::string_view head, bool cut, encoding_set allowed,
                              detect_rule rule) {
  std::unique_ptr<char[]> buffer(new char[head.size()]);
  std::copy(head.begin(), head.end(), buffer.get());
  return detect_encoding(std::string_view(buffer.get(), head.size()), cut, allowed, rule);
}

// The encodings of the low six bits, one bit each in the order of
// text_encoding.
encoding_set set_of(unsigned bits) {
  text_encoding e[6];
  std::size_t n = 0;
  for (unsigned k = 0; k < 6; ++k)
    if (bits >> k & 1) e[n++] = static_cast<text_encoding>(k);
  if (n == 0) return {};
  for (std::size_t k = n; k < 6; ++k) e[k] = e[0];  // a set holds each once
  return {e[0], e[1], e[2], e[3], e[4], e[5]};
}

bool in_range(unsigned b, unsigned lo, unsigned hi) { return b - lo <= hi - lo; }

// Half-width katakana that make sense: no comma, middle dot or small kana
// first in a run, no punctuation every other character, the voiced-sound
// marks only after the kana that take them. `last` and `before_last` are
// the katakana before, 0 for none.
unsigned sensible_kana(unsigned b, unsigned last, unsigned before_last) {
  unsigned k = 0xA1 + b % (0xDF - 0xA1 + 1);
  const bool punctuation = in_range(k, 0xA1, 0xA5);
  if (last == 0 && (k == 0xA4 || k == 0xA5 || in_range(k, 0xA7, 0xAF))) k = 0xB1;
  if (punctuation && in_range(before_last, 0xA1, 0xA5) && !in_range(last, 0xA1, 0xA5)) k = 0xB1;
  const bool voiced_ok =
      last == 0xB3 || in_range(last, 0xB6, 0xC4) || in_range(last, 0xCA, 0xCE);
  if (k == 0xDE && !voiced_ok) k = 0xB1;
  if (k == 0xDF && !in_range(last, 0xCA, 0xCE)) k = 0xB1;
  return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const encoding_set allowed = set_of(data[0]);
  const std::string_view head = as_text(data + 2, size - 2);
  struct bom {
    text_encoding encoding;
    std::string_view bytes;
  };
  const bom boms[] = {{text_encoding::utf8, utf8_bom},
                      {text_encoding::utf16le, utf16le_bom},
                      {text_encoding::utf16be, utf16be_bom}};
  for (const detect_rule rule : {detect_rule::text, detect_rule::data_file}) {
    for (const bool cut : {false, true}) {
      const detected d = detect_in_own_buffer(head, cut, allowed, rule);
      fuzz_check(d.encoding == text_encoding::cp932 || allowed.has(d.encoding),
                 "the verdict is CP932 or an encoding allowed");
      std::size_t bom_bytes = 0;
      for (const bom& b : boms) {
        if (head.starts_with(b.bytes) && allowed.has(b.encoding)) {
          fuzz_check(d.encoding == b.encoding, "a byte-order mark tells its encoding");
          bom_bytes = b.bytes.size();
          break;
        }
      }
      fuzz_check(d.bom_bytes == bom_bytes, "a byte-order mark is counted when it is told");
    }
  }

  std::string kana;
  unsigned last = 0, before_last = 0;
  for (const char c : head) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      kana += b == 0x1B ? ' ' : static_cast<char>(b);
      last = before_last = 0;
      continue;
    }
    const unsigned k = sensible_kana(b, last, before_last);
    kana += static_cast<char>(k);
    before_last = last;
    last = k;
  }
  if (!kana.empty()) {
    // Each copy on a line of its own, so that its first katakana begins a run.
    kana += '\n';
    const std::size_t copies = 1 + data[1] * (detect_head_bytes / kana.size()) / 255;
    std::string text;
    for (std::size_t k = 0; k < copies && text.size() + kana.size() <= detect_head_bytes; ++k)
      text += kana;
    for (const bool cut : {false, true})
      fuzz_check(detect_in_own_buffer(text, cut, every_encoding, detect_rule::data_file).encoding ==
                     text_encoding::cp932,
                 "a data file of ASCII and sensible half-width katakana stays CP932");
  }
  return 0;
}
