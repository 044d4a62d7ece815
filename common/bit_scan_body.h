// The bitmap walks behind bits_in_range and scan_plain_run, written once and
// compiled into each implementation of the byte scans, so that a build for
// a processor with a population-count instruction gets it inlined.
#pragma once

#include "common/byte_scan.h"

namespace bit_scan_body {

// The 64 bits from bit `from` of a bitmap, from the two words they lie in.
[[gnu::always_inline]] inline uint64_t bits_from(const uint64_t* words, std::size_t from) {
  const std::size_t w = from / 64;
  const unsigned shift = static_cast<unsigned>(from % 64);
  return (words[w] >> shift) | ((words[w + 1] << (63 - shift)) << 1);
}

[[gnu::always_inline]] inline std::size_t bits_in_range(const uint64_t* words, std::size_t from,
                                                        std::size_t len) {
  std::size_t count = 0;
  for (;; from += 64, len -= 64) {
    uint64_t bits = bits_from(words, from);
    if (len <= 64) {
      if (len < 64) bits &= (uint64_t{1} << len) - 1;
      return count + static_cast<std::size_t>(__builtin_popcountll(bits));
    }
    count += static_cast<std::size_t>(__builtin_popcountll(bits));
  }
}

// The word of the block's bitmaps at a time: a stop is a byte set aside, the
// first LF of a word that ends a line too long (or the word's last byte
// while such a line goes on), or the first byte from `end` on.
[[gnu::always_inline]] inline plain_run scan_plain_run(const block_marks& marks,
                                                       const uint64_t* firsts, std::size_t from,
                                                       std::size_t end, std::size_t line_max) {
  plain_run run;
  std::size_t last_end = from - 1;  // the last LF taken; `from` begins a line
  std::size_t stop_at = end;
  uint64_t keep = ~uint64_t{0} << (from % 64);
  for (std::size_t w = from / 64;; ++w, keep = ~uint64_t{0}) {
    const std::size_t base = 64 * w;
    uint64_t ends = marks.line_ends[w] & keep;
    uint64_t stops = marks.aside[w] & keep;
    if (end < base + 64) {
      const uint64_t data = end > base ? (uint64_t{1} << (end - base)) - 1 : 0;
      ends &= data;
      stops |= ~data & keep;
    }
    const auto first_end = static_cast<unsigned>(__builtin_ctzll(ends | uint64_t{1} << 63));
    if (base + first_end - last_end > line_max + 1) stops |= uint64_t{1} << first_end;
    if (stops) {
      const auto stop = static_cast<unsigned>(__builtin_ctzll(stops));
      stop_at = base + stop;
      ends &= (uint64_t{1} << stop) - 1;
    }
    run.lines += static_cast<std::size_t>(__builtin_popcountll(ends));
    if (ends) last_end = base + 63 - static_cast<unsigned>(__builtin_clzll(ends));
    if (stops) break;
  }
  run.to = last_end + 1;
  run.at_end = stop_at >= end;
  if (run.to > from) {
    run.controls = bits_in_range(marks.controls, from, run.to - from);
    if (firsts) run.firsts = bits_in_range(firsts, from, run.to - from);
  }
  return run;
}

}  // namespace bit_scan_body
