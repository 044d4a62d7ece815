#include "common/text/byte_scan_portable.h"

#include "common/text/bit_scan_body.h"
#include "common/charset/sjis.h"

namespace portable_scan {

uint64_t lead_byte_mask64(const char* p) {
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i)
    if (sjis_is_lead(static_cast<unsigned char>(p[i]))) m |= uint64_t{1} << i;
  return m;
}

namespace {

namespace plain {
struct ops {
  static uint64_t eq(const char* p, char c) {
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i)
      if (p[i] == c) m |= uint64_t{1} << i;
    return m;
  }
  static uint64_t in_range(const char* p, unsigned char lo, unsigned char span) {
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i)
      if (static_cast<unsigned char>(static_cast<unsigned char>(p[i]) - lo) <= span) m |= uint64_t{1} << i;
    return m;
  }
  static uint64_t leads(const char* p) { return portable_scan::lead_byte_mask64(p); }
};
#include "common/text/mark_body.h"
}  // namespace plain

}  // namespace

uint64_t mark_words(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                    const block_marks& marks, uint64_t second_next, bool& ctrl_z) {
  return plain::mark_body::mark_words(text, from, to, rule, marks, second_next, ctrl_z);
}

std::size_t bits_in_range(const uint64_t* words, std::size_t from, std::size_t len) {
  return bit_scan_body::bits_in_range(words, from, len);
}

plain_run scan_plain_run(const block_marks& marks, std::size_t from, std::size_t end,
                         std::size_t line_max) {
  return bit_scan_body::scan_plain_run(marks, from, end, line_max);
}

}  // namespace portable_scan
