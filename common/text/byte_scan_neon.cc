// 64-bit ARM: NEON, which every such processor has, 16 bytes a register.
// NEON has no instruction that gathers a compare's bytes into a bit mask, so
// the four compares of 64 bytes are folded into one: each byte keeps the bit
// of its place in its group of eight, and three pairwise additions sum each
// group into one byte of the mask.
#include <arm_neon.h>

#include "common/text/byte_scan.h"
#include "common/text/byte_scan_portable.h"
#include "common/text/bit_scan_body.h"
#include "common/charset/sjis.h"

namespace {

namespace neon {
struct ops {
  struct quad {
    uint8x16_t v[4];
  };
  static quad load(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return {{vld1q_u8(b), vld1q_u8(b + 16), vld1q_u8(b + 32), vld1q_u8(b + 48)}};
  }
  // Bit i for byte i of the 64 compare results (0xFF or 0) in `m`.
  static uint64_t bits(const quad& m) {
    static constexpr uint8_t place[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t weight = vld1q_u8(place);
    const uint8x16_t a = vpaddq_u8(vandq_u8(m.v[0], weight), vandq_u8(m.v[1], weight));
    const uint8x16_t b = vpaddq_u8(vandq_u8(m.v[2], weight), vandq_u8(m.v[3], weight));
    const uint8x16_t ab = vpaddq_u8(a, b);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(ab, ab)), 0);
  }
  static uint64_t eq(const char* p, char c) {
    const uint8x16_t vc = vdupq_n_u8(static_cast<uint8_t>(c));
    quad q = load(p);
    for (uint8x16_t& v : q.v) v = vceqq_u8(v, vc);
    return bits(q);
  }
  static uint8x16_t within(uint8x16_t v, unsigned char lo, unsigned char span) {
    return vcleq_u8(vsubq_u8(v, vdupq_n_u8(lo)), vdupq_n_u8(span));
  }
  static uint64_t in_range(const char* p, unsigned char lo, unsigned char span) {
    quad q = load(p);
    for (uint8x16_t& v : q.v) v = within(v, lo, span);
    return bits(q);
  }
  // Both lead ranges before one fold.
  static uint64_t leads(const char* p) {
    quad q = load(p);
    for (uint8x16_t& v : q.v) v = vorrq_u8(within(v, 0x81, 0x9F - 0x81), within(v, 0xE0, 0xFC - 0xE0));
    return bits(q);
  }
};
#include "common/text/mark_body.h"
}  // namespace neon

bool plain = false;  // the portable level chosen

}  // namespace

void spin_pause() { __asm__ __volatile__("yield" ::: "memory"); }

uint64_t lead_byte_mask64(const char* p) {
  return plain ? portable_scan::lead_byte_mask64(p) : neon::ops::leads(p);
}

uint64_t mark_words(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                    const block_marks& marks, uint64_t second_next, bool& ctrl_z) {
  return plain ? portable_scan::mark_words(text, from, to, rule, marks, second_next, ctrl_z)
               : neon::mark_body::mark_words(text, from, to, rule, marks, second_next, ctrl_z);
}

// The population counts are NEON's own on every such processor.
std::size_t bits_in_range(const uint64_t* words, std::size_t from, std::size_t len) {
  return plain ? portable_scan::bits_in_range(words, from, len)
               : bit_scan_body::bits_in_range(words, from, len);
}

plain_run scan_plain_run(const block_marks& marks, std::size_t from, std::size_t end,
                         std::size_t line_max) {
  return plain ? portable_scan::scan_plain_run(marks, from, end, line_max)
               : bit_scan_body::scan_plain_run(marks, from, end, line_max);
}

void byte_scan_limit(scan_level level) { plain = level == scan_level::portable; }

const char* byte_scan_width() { return plain ? "portable" : "neon"; }
