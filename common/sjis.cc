#include "common/sjis.h"

#include <cstdint>
#include <cstring>

#include "common/byte_scan.h"

namespace {

// Bits set in a word, without relying on a population-count instruction.
inline uint64_t bit_count(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (x * 0x0101010101010101ull) >> 56;
}

// Length in bytes of the character that starts at `i`.
inline std::size_t char_len(std::string_view s, std::size_t i) {
  return (sjis_is_lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// True when a byte-equal match of `needle` at `at` also ends on a character
// boundary of `hay`: the needle's last character must be whole in both texts.
bool ends_whole(std::string_view hay, std::size_t at, std::string_view needle) {
  std::size_t i = 0;
  while (i < needle.size()) {
    std::size_t n = char_len(needle, i);
    std::size_t h = char_len(hay, at + i);
    if (n != h) return false;
    i += n;
  }
  return true;
}

}  // namespace

// A run of lead-range bytes begins with a lead byte, since the byte before it
// cannot be one; inside the run lead and second byte alternate. So a run of k
// such bytes holds ceil(k / 2) characters of two bytes (the last one's second
// byte is the byte after the run, or missing at the end of the text, where the
// lone lead counts 0), and
//   characters = bytes - (lead-range bytes + runs of odd length) / 2.
// The runs of odd length are counted 64 bytes at a time: adding a run's start
// bit to the run carries to the byte after it, whose position tells the
// length's parity.
std::size_t sjis_char_count(std::string_view s) {
  constexpr uint64_t even_bits = 0x5555555555555555ull;
  uint64_t lead_range = 0, odd_runs = 0;
  uint64_t odd_so_far = 0;  // 1: the block before ended inside a run of odd length so far
  auto count_block = [&](uint64_t leads) {
    uint64_t starts = leads & ~(leads << 1);
    uint64_t even_start_mask = even_bits ^ odd_so_far;
    uint64_t even_starts = starts & even_start_mask;
    uint64_t odd_starts = starts & ~even_start_mask;
    uint64_t even_carries = leads + even_starts;
    uint64_t odd_carries;
    bool overflow = __builtin_add_overflow(leads, odd_starts, &odd_carries);
    odd_carries |= odd_so_far;
    odd_so_far = overflow ? 1 : 0;
    uint64_t odd_ends = ((even_carries & ~leads) & ~even_bits) | ((odd_carries & ~leads) & even_bits);
    lead_range += bit_count(leads);
    odd_runs += bit_count(odd_ends);
  };
  const char* p = s.data();
  std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) count_block(lead_byte_mask64(p + i));
  if (i < n) {
    char tail[64] = {};
    std::memcpy(tail, p + i, n - i);
    count_block(lead_byte_mask64(tail));
  }
  odd_runs += odd_so_far;
  return n - static_cast<std::size_t>((lead_range + odd_runs) / 2);
}

std::size_t sjis_find(std::string_view hay, std::string_view needle) {
  if (hay.empty()) return std::string_view::npos;
  if (needle.empty()) return 0;
  // Most texts do not hold the needle at all: look for its bytes first and
  // walk the characters only when they occur.
  if (hay.find(needle) == std::string_view::npos) return std::string_view::npos;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); i += char_len(hay, i)) {
    if (std::memcmp(hay.data() + i, needle.data(), needle.size()) == 0 &&
        ends_whole(hay, i, needle))
      return i;
  }
  return std::string_view::npos;
}

std::string_view sjis_cut(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = char_len(s, i);
    if (i + n > max_bytes) break;
    i += n;
  }
  return s.substr(0, i);
}
