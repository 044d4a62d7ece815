// Scanning bytes many at a time: the primitives the line reader and the
// character count are built on. One implementation a machine, chosen by the
// build (SSE2 where the processor has it, plain loops elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes among the 64 at p whose value is at most `limit`: bit i for
// byte i.
uint64_t at_most_mask64(const char* p, unsigned char limit);

// The bytes among the 64 at p that equal c: bit i for byte i.
uint64_t equal_mask64(const char* p, char c);

// The lead bytes among the 64 bytes at p: bit i is set when byte i lies in
// 0x81-0x9F or 0xE0-0xFC.
uint64_t lead_byte_mask64(const char* p);
