// The byte scans of byte_scan.h in plain loops, built on every machine: the
// scans of a processor this project has no vector code for, and the twin
// each vector width is checked against, on any input, by the tests and a
// fuzz target. Same contracts as their namesakes in byte_scan.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text/byte_scan.h"

namespace portable_scan {

uint64_t lead_byte_mask64(const char* p);
uint64_t mark_words(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                    const block_marks& marks, uint64_t second_next, bool& ctrl_z);
std::size_t bits_in_range(const uint64_t* words, std::size_t from, std::size_t len);
plain_run scan_plain_run(const block_marks& marks, std::size_t from, std::size_t end,
                         std::size_t line_max);

}  // namespace portable_scan
