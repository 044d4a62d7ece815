#include "common/charset/sjis.h"

#include <cstdint>
#include <cstring>

#include "common/text/byte_scan.h"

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
namespace {

// Sums the lead-range bytes and the runs of odd length over consecutive
// 64-byte blocks of a text.
class lead_runs {
 public:
  void add_block(uint64_t leads) {
    constexpr uint64_t even_bits = 0x5555555555555555ull;
    uint64_t starts = leads & ~(leads << 1);
    uint64_t even_start_mask = even_bits ^ odd_so_far_;
    uint64_t even_starts = starts & even_start_mask;
    uint64_t odd_starts = starts & ~even_start_mask;
    uint64_t even_carries = leads + even_starts;
    uint64_t odd_carries;
    bool overflow = __builtin_add_overflow(leads, odd_starts, &odd_carries);
    odd_carries |= odd_so_far_;
    odd_so_far_ = overflow ? 1 : 0;
    uint64_t odd_ends =
        ((even_carries & ~leads) & ~even_bits) | ((odd_carries & ~leads) & even_bits);
    lead_range_ += bit_count(leads);
    odd_runs_ += bit_count(odd_ends);
  }

  // Characters in a text of `bytes` bytes whose blocks were all added.
  std::size_t characters(std::size_t bytes) const {
    return bytes - static_cast<std::size_t>((lead_range_ + odd_runs_ + odd_so_far_) / 2);
  }

 private:
  uint64_t lead_range_ = 0;
  uint64_t odd_runs_ = 0;
  uint64_t odd_so_far_ = 0;  // 1: the last block ended inside a run of odd length so far
};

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
  lead_runs runs;
  const char* p = s.data();
  std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) runs.add_block(lead_byte_mask64(p + i));
  if (i < n) {
    char tail[64] = {};
    std::memcpy(tail, p + i, n - i);
    runs.add_block(lead_byte_mask64(tail));
  }
  return runs.characters(n);
}

std::size_t sjis_char_count_marked(const uint64_t* lead_marks, std::size_t from, std::size_t len) {
  if (len < 64) {  // most lines: one block, and often no lead byte in it
    const uint64_t* w = lead_marks + from / 64;
    unsigned shift = static_cast<unsigned>(from % 64);
    uint64_t block = shift ? (w[0] >> shift) | (w[1] << (64 - shift)) : w[0];
    block &= (uint64_t{1} << len) - 1;
    if (block == 0) return len;
    lead_runs runs;
    runs.add_block(block);
    return runs.characters(len);
  }
  lead_runs runs;
  const uint64_t* w = lead_marks + from / 64;
  unsigned shift = static_cast<unsigned>(from % 64);
  for (std::size_t done = 0; done < len; done += 64, ++w) {
    // The 64 bytes from `from + done`, the bits beyond the text cleared.
    uint64_t block = shift ? (w[0] >> shift) | (w[1] << (64 - shift)) : w[0];
    if (len - done < 64) block &= (uint64_t{1} << (len - done)) - 1;
    runs.add_block(block);
  }
  return runs.characters(len);
}

// Each word's first bytes depend on the word before only through whether
// its bit 0 goes on from there; both answers are found for every word, so
// that only the choice between them waits for the word before.
uint64_t sjis_first_bytes(const uint64_t* lead_marks, uint64_t* first_bytes, std::size_t words,
                          uint64_t second_next) {
  for (std::size_t w = 0; w < words; ++w) {
    const uint64_t leads = lead_marks[w];
    const uint64_t fresh = sjis_word_first_bytes(leads, 0), going_on = sjis_word_first_bytes(leads, 1);
    const uint64_t first = fresh ^ ((fresh ^ going_on) & (0 - second_next));  // no branch
    first_bytes[w] = first;
    second_next = first >> 63;
  }
  return second_next;
}

std::size_t sjis_find(std::string_view hay, std::string_view needle) {
  if (hay.empty()) return std::string_view::npos;
  if (needle.empty()) return 0;
  // The needle's bytes are looked for first. Where they occur, a character
  // begins when the lead-range bytes just before them are even in number:
  // the byte before such a run is no lead byte, so a character ends with it
  // and the run pairs up from its first byte.
  for (std::size_t from = 0;;) {
    const std::size_t at = hay.find(needle, from);
    if (at == std::string_view::npos) return at;
    std::size_t leads = 0;
    while (leads < at && sjis_is_lead(static_cast<unsigned char>(hay[at - 1 - leads]))) ++leads;
    if (leads % 2 == 0 && ends_whole(hay, at, needle)) return at;
    from = at + 1;
  }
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
