// Scanning bytes many at a time: the primitives the line reader and the
// character count are built on. One implementation a processor family,
// chosen by the build: x86-64 (SSE2, with AVX2 and AVX-512 chosen when the
// program starts), 64-bit ARM (NEON), and plain loops elsewhere. The plain
// loops are built on every machine too, as the twin every vector width is
// checked against (byte_scan_portable.h), and can be chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

// The lead bytes among the 64 bytes at p: bit i is set when byte i lies in
// 0x81-0x9F or 0xE0-0xFC.
uint64_t lead_byte_mask64(const char* p);

// Lines that a reader hands out one by one although they may hold nothing
// it needs to look at: those whose bytes pass every check of one of the
// tests, and those that hold the `anywhere` bytes in a row. A check's
// column may lie beyond the end of a short line, in the line after it,
// which sets the line aside without need but never keeps one in.
struct line_rule {
  static constexpr unsigned column_max = 24;
  struct check {
    unsigned char column = 0;  // at most column_max
    unsigned char lo = 0, hi = 0;  // the byte there lies in [lo, hi]
    bool operator==(const check&) const = default;
  };
  struct test {
    check checks[4] = {};
    unsigned char count = 0;
    bool operator==(const test&) const = default;
  };
  test tests[6] = {};
  unsigned char count = 0;
  char anywhere[3] = {};
  unsigned char anywhere_bytes = 0;
  bool operator==(const line_rule&) const = default;

  // The byte `b` at `column`, or a byte in [lo, hi] there.
  static constexpr check at(unsigned column, char b) {
    return {static_cast<unsigned char>(column), static_cast<unsigned char>(b),
            static_cast<unsigned char>(b)};
  }
  static constexpr check at(unsigned column, char lo, char hi) {
    return {static_cast<unsigned char>(column), static_cast<unsigned char>(lo),
            static_cast<unsigned char>(hi)};
  }
};

// The bitmaps a reader keeps of a block of text, one bit a byte, bit i of
// word w for byte 64 * w + i.
struct block_marks {
  uint64_t* line_ends;  // LF
  // Where DOS text mode reads a byte otherwise than it stands: an LF with a
  // CR before it (the CR is dropped), a CR not before an LF (dropped), NUL
  // (the text of a piece ends there) and Ctrl-Z (the text ends there). Only
  // the first kind can lie in a run of plain lines, where this counts the
  // CRs dropped.
  uint64_t* text_mode;
  // Bytes that keep their line out of a counted run: those text mode reads
  // otherwise (but the LF after a CR), the last of the rule's `anywhere`
  // bytes where they stand in a row, and a line's first byte (one after an
  // LF) when one of the rule's tests passes.
  uint64_t* aside;
  // The first bytes of two-byte characters, pairing the lead bytes from the
  // start of the marks on (so from any line start on, as a line end is
  // never the first byte of one); not marked when null.
  uint64_t* firsts;
};

// Marks words [from, to) of `text`. The byte before the first word and the
// 64 + line_rule::column_max bytes after the last are read too, so they must
// exist; their own marks are not made. `second_next` says that the first
// byte is the second byte of a character begun before it; the same for the
// word after the last is returned. True in `ctrl_z` when a Ctrl-Z byte lies
// in the words marked.
uint64_t mark_words(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                    const block_marks& marks, uint64_t second_next, bool& ctrl_z);

// Bits set among the `len` bits from bit `from` of a bitmap; the word after
// the last one those bits lie in is read too, so it must exist.
std::size_t bits_in_range(const uint64_t* words, std::size_t from, std::size_t len);

// A run of plain lines in a marked block: from a line's first byte `from`,
// the lines up to the first one that holds a byte set aside, or that runs
// through so many whole words without an LF that it may have more than
// `line_max` bytes before its LF, within [from, end), where `end` is the byte
// after an LF.
struct plain_run {
  std::size_t to = 0;      // the byte after the last LF taken, or `from`
  std::size_t lines = 0;   // the LFs in [from, to)
  std::size_t crlfs = 0;   // those with a CR before them
  std::size_t firsts = 0;  // the first bytes of two-byte characters in [from, to)
};
plain_run scan_plain_run(const block_marks& marks, std::size_t from, std::size_t end,
                         std::size_t line_max);

// Tells the processor that the caller waits in a loop for another thread.
void spin_pause();

// Tests and fuzz targets: the scans limited to the plain loops (portable),
// to the family's baseline (SSE2 on x86-64, NEON on 64-bit ARM), to AVX2 and
// POPCNT, or back to the best the processor has. A level the build or the
// processor lacks gives the best one below it. Not to be called while a
// reader reads.
enum class scan_level { portable, baseline, avx2, best };
void byte_scan_limit(scan_level level);

// The instructions the scans use now: "portable", "sse2", "avx2", "avx512"
// or "neon".
const char* byte_scan_width();
