// The bitmap walks behind bits_in_range and scan_plain_run, written once and
// compiled into each implementation of the byte scans, so that a build for
// a processor with a population-count instruction gets it inlined.
#pragma once

#include "common/text/byte_scan.h"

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

// The word of the block's bitmaps at a time: a stop is a byte set aside,
// the last byte of a word that a line too long may run through, or the first
// byte from `end` on. A line of more than `line_max` bytes before its LF
// covers so many whole words without one that a run of them is taken as
// such a line; a shorter line met that way is left to the caller too. The
// line ends are looked for again only where the run stops.
[[gnu::always_inline]] inline plain_run scan_plain_run(const block_marks& marks, std::size_t from,
                                                       std::size_t end, std::size_t line_max) {
  const std::size_t long_words = (line_max + 1 - 63) / 64;
  const uint64_t* const line_ends = marks.line_ends;
  const uint64_t* const aside = marks.aside;
  const uint64_t* const crs = marks.text_mode;
  const uint64_t* const firsts = marks.firsts;
  std::size_t lines = 0, crlf_count = 0, first_count = 0;
  std::size_t words_without_end = 0;
  uint64_t keep = ~uint64_t{0} << (from % 64);
  std::size_t w = from / 64;
  uint64_t ends, stops;
  // The counts of a word's bits: of a run's lines, the CRs before their LFs
  // (the only bytes of this map a run holds) and their first bytes.
  auto count = [&](uint64_t bits) {
    lines += static_cast<std::size_t>(__builtin_popcountll(ends & bits));
    crlf_count += static_cast<std::size_t>(__builtin_popcountll(crs[w] & bits));
    if (firsts) first_count += static_cast<std::size_t>(__builtin_popcountll(firsts[w] & bits));
  };
  for (;; ++w, keep = ~uint64_t{0}) {
    const std::size_t base = 64 * w;
    ends = line_ends[w] & keep;
    stops = aside[w] & keep;
    if (end < base + 64) [[unlikely]] {
      const uint64_t data = end > base ? (uint64_t{1} << (end - base)) - 1 : 0;
      ends &= data;
      stops |= ~data & keep;
    }
    words_without_end = ends ? 0 : words_without_end + 1;
    if (words_without_end >= long_words) stops |= uint64_t{1} << 63;
    if (stops) break;
    count(keep);
  }

  plain_run run;
  const auto stop = static_cast<unsigned>(__builtin_ctzll(stops));
  const std::size_t stop_at = 64 * w + stop;
  count(keep & ((uint64_t{1} << stop) - 1));
  // The last LF before the stop: in its word, or in a word before.
  ends &= (uint64_t{1} << stop) - 1;
  while (!ends && w > from / 64) {
    ends = line_ends[--w];
    if (w == from / 64) ends &= ~uint64_t{0} << (from % 64);
  }
  run.to = ends ? 64 * w + 64 - static_cast<unsigned>(__builtin_clzll(ends)) : from;
  // The stop's own line was counted up to the stop; it is not taken.
  if (stop_at > run.to && firsts) first_count -= bits_in_range(firsts, run.to, stop_at - run.to);
  run.lines = lines;
  run.crlfs = crlf_count;
  run.firsts = first_count;
  return run;
}

}  // namespace bit_scan_body
