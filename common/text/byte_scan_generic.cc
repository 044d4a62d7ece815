// A processor this project has no vector code for: the plain loops alone.
#include "common/text/byte_scan.h"
#include "common/text/byte_scan_portable.h"

void spin_pause() {}

uint64_t lead_byte_mask64(const char* p) { return portable_scan::lead_byte_mask64(p); }

uint64_t mark_words(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                    const block_marks& marks, uint64_t second_next, bool& ctrl_z) {
  return portable_scan::mark_words(text, from, to, rule, marks, second_next, ctrl_z);
}

std::size_t bits_in_range(const uint64_t* words, std::size_t from, std::size_t len) {
  return portable_scan::bits_in_range(words, from, len);
}

plain_run scan_plain_run(const block_marks& marks, std::size_t from, std::size_t end,
                         std::size_t line_max) {
  return portable_scan::scan_plain_run(marks, from, end, line_max);
}

void byte_scan_limit(scan_level) {}

const char* byte_scan_width() { return "portable"; }
