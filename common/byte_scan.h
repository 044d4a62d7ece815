// Scanning bytes many at a time: the primitives the line reader and the
// character count are built on. One implementation a machine, chosen by the
// build (SSE2 where the processor has it, plain loops elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>

// Offset of the first byte of [p, p + n) that equals a, b, c or d; n when
// there is none.
std::size_t find_any_of4(const char* p, std::size_t n, char a, char b, char c, char d);

// The lead bytes among the 64 bytes at p: bit i is set when byte i lies in
// 0x81-0x9F or 0xE0-0xFC.
uint64_t lead_byte_mask64(const char* p);
