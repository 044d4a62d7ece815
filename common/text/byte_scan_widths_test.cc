// Every vector width of the byte scans that this build and processor hold
// (SSE2, AVX2, AVX-512, NEON), checked against the plain loops of
// byte_scan_portable.h: the same marks, the same counts, on any bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text/byte_scan.h"
#include "common/text/byte_scan_portable.h"

namespace {

// The vector levels of this machine, one for each width they give.
std::vector<scan_level> vector_levels() {
  std::vector<scan_level> levels;
  std::vector<std::string> seen = {"portable"};
  for (scan_level level : {scan_level::baseline, scan_level::avx2, scan_level::best}) {
    byte_scan_limit(level);
    const std::string name = byte_scan_width();
    bool known = false;
    for (const std::string& s : seen) known |= s == name;
    if (!known) levels.push_back(level), seen.push_back(name);
  }
  byte_scan_limit(scan_level::best);
  return levels;
}

// Sets a level for the life of the object, then the best one again.
struct at_level {
  explicit at_level(scan_level level) { byte_scan_limit(level); }
  ~at_level() { byte_scan_limit(scan_level::best); }
  at_level(const at_level&) = delete;
  at_level& operator=(const at_level&) = delete;
};

// No rule; a test on digits and punctuation; many tests and checks, at every
// column up to the last, on bytes the marks themselves look for too, with
// bytes in a row; a single byte anywhere; a header rule of three bytes in a
// row, like the scorers' own.
std::vector<line_rule> rules() {
  using c = line_rule;
  line_rule one_test, many, comma, header;
  one_test.tests[0] = {{c::at(0, '0', '9'), c::at(5, '['), c::at(8, '/')}, 3};
  one_test.count = 1;
  many.tests[0] = {{c::at(0, 'a', 'z'), c::at(1, '/')}, 2};
  many.tests[1] = {{c::at(0, '('), c::at(3, ')')}, 2};
  many.tests[2] = {{c::at(0, '\x81', '\x9F')}, 1};
  many.tests[3] = {{c::at(line_rule::column_max, 'x')}, 1};
  many.tests[4] = {{c::at(1, '\r'), c::at(2, '\0', '\x1A'), c::at(4, ','), c::at(7, '=')}, 4};
  many.tests[5] = {{c::at(0, '\xE0', '\xFC'), c::at(9, '\n')}, 2};
  many.count = 6;
  many.anywhere[0] = '\x81';
  many.anywhere[1] = ',';
  many.anywhere_bytes = 2;
  comma.anywhere[0] = ',';
  comma.anywhere_bytes = 1;
  header.tests[0] = {{c::at(0, '0', '9'), c::at(1, '0', '9'), c::at(2, '0', '9'), c::at(3, '/')}, 4};
  header.tests[1] = {{c::at(0, '('), c::at(3, ')'), c::at(9, '/'), c::at(12, '/')}, 4};
  header.tests[2] = {{c::at(0, '-'), c::at(9, '-')}, 2};
  header.count = 3;
  header.anywhere[0] = '\x94';
  header.anywhere[1] = '\xD4';
  header.anywhere[2] = ',';
  header.anywhere_bytes = 3;
  return {{}, one_test, many, comma, header};
}

struct random_bytes {
  uint32_t seed;
  uint32_t next() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  }
  // Mostly the bytes the marks and the rules look for, some of any value.
  char byte() {
    static const unsigned char pool[] = {'\n', '\n', '\r', '(', ')', '-', '=', '/', ',', '[',
                                         '0', '9', 'a', 'x', ' ', '\0', 0x1A, 0x1B, 0x80, 0x81,
                                         0x94, 0x9F, 0xA0, 0xD4, 0xDF, 0xE0, 0xFC, 0xFD, 0xFF};
    const uint32_t r = next();
    return static_cast<char>(r % 4 == 0 ? (r >> 2) & 0xFF : pool[(r >> 2) % sizeof pool]);
  }
};

// Bytes before the first word marked and after the last, which the marking
// reads: one word before, and the columns a rule looks ahead after.
constexpr std::size_t before = 64;
constexpr std::size_t after = 64 + line_rule::column_max + 64;

// A buffer for `words` words at `align` bytes past a 64-byte boundary, so
// that each width meets its loads at every alignment.
struct text_buffer {
  text_buffer(std::size_t words, std::size_t align)
      : storage(before + 64 * words + after + 128, ' '), words(words) {
    const std::size_t base = reinterpret_cast<std::uintptr_t>(storage.data()) % 64;
    offset = before + (64 - base) % 64 + align;
  }
  char* text() { return storage.data() + offset; }
  // Every byte marking may read.
  char* first() { return text() - before; }
  std::size_t readable() const { return before + 64 * words + after; }

  std::string storage;
  std::size_t words;
  std::size_t offset;
};

struct marked {
  std::vector<uint64_t> ends, text_mode, aside, firsts;
  uint64_t second_next = 0;
  bool ctrl_z = false;
  bool operator==(const marked&) const = default;
};

// The marks of words [from, to) of `text`, by the plain loops or by the
// level set now.
marked mark(bool plain, const char* text, std::size_t from, std::size_t to, const line_rule& rule,
            uint64_t second_next, bool with_firsts) {
  marked m;
  for (auto* v : {&m.ends, &m.text_mode, &m.aside, &m.firsts}) v->assign(to + 1, 0);
  const block_marks marks = {m.ends.data(), m.text_mode.data(), m.aside.data(),
                             with_firsts ? m.firsts.data() : nullptr};
  m.second_next = plain ? portable_scan::mark_words(text, from, to, rule, marks, second_next, m.ctrl_z)
                        : mark_words(text, from, to, rule, marks, second_next, m.ctrl_z);
  return m;
}

// The first word where two sets of marks differ, for the failure message.
std::string first_difference(const marked& want, const marked& got) {
  const char* names[] = {"line_ends", "text_mode", "aside", "firsts"};
  const std::vector<uint64_t>* w[] = {&want.ends, &want.text_mode, &want.aside, &want.firsts};
  const std::vector<uint64_t>* g[] = {&got.ends, &got.text_mode, &got.aside, &got.firsts};
  for (int k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < w[k]->size(); ++i)
      if ((*w[k])[i] != (*g[k])[i])
        return std::string(names[k]) + " word " + std::to_string(i) + ": " +
               std::to_string((*w[k])[i]) + " wanted, " + std::to_string((*g[k])[i]) + " got";
  if (want.second_next != got.second_next) return "second_next";
  return want.ctrl_z != got.ctrl_z ? "ctrl_z" : "none";
}

// Lines that pass the rule's tests in turn, each with other bytes of the
// pool around its checked columns: a byte changed at a checked column
// makes its line fail a test, or pass another.
void fill_passing_lines(char* p, std::size_t n, const line_rule& rule, random_bytes& rnd) {
  std::size_t i = 0, t = 0;
  while (i < n) {
    const std::size_t start = i, length = 1 + rnd.next() % 30;
    for (; i < n && i < start + length; ++i) {
      const char b = rnd.byte();
      p[i] = b == '\n' ? 'y' : b;
    }
    if (rule.count > 0) {
      const line_rule::test& test = rule.tests[t++ % rule.count];
      for (unsigned k = 0; k < test.count; ++k) {
        const line_rule::check& c = test.checks[k];
        if (start + c.column < n) p[start + c.column] = static_cast<char>(c.lo + rnd.next() % (c.hi - c.lo + 1u));
        i = std::max(i, start + c.column + 1);
      }
    }
    if (i < n) p[i++] = '\n';
  }
}

// The one marked word sees each of the 256 byte values at each position its
// marks depend on: the two bytes before it (a rule's bytes in a row, a CR
// before its first LF, its first line's start), its own, and those after it
// up to the farthest column a rule looks at (a CR before the next LF),
// over text of lines that pass a rule's tests and text of the pool's bytes.
TEST(byte_scan_widths, every_byte_value_at_every_position_a_word_reads) {
  const std::vector<scan_level> levels = vector_levels();
  if (levels.empty()) GTEST_SKIP() << "this build has only the portable scan";
  constexpr long first_pos = -2, last_pos = 64 + line_rule::column_max;
  text_buffer buf(1, 0);
  random_bytes rnd{7};
  for (const line_rule& rule : rules()) {
    for (int base = 0; base < 2; ++base) {
      if (base == 0)
        fill_passing_lines(buf.first(), buf.readable(), rule, rnd);
      else
        for (std::size_t i = 0; i < buf.readable(); ++i) buf.first()[i] = rnd.byte();
      for (long pos = first_pos; pos < last_pos; ++pos) {
        char& at = buf.text()[pos];
        const char kept = at;
        for (int v = 0; v < 256; ++v) {
          at = static_cast<char>(v);
          const uint64_t second_next = static_cast<unsigned>(v + pos) & 1;
          const marked want = mark(true, buf.text(), 0, 1, rule, second_next, true);
          for (scan_level level : levels) {
            at_level limit(level);
            const marked got = mark(false, buf.text(), 0, 1, rule, second_next, true);
            ASSERT_TRUE(want == got) << byte_scan_width() << ": byte " << v << " at " << pos
                                     << ", rule of " << int(rule.count) << " tests, base " << base
                                     << ": " << first_difference(want, got);
          }
        }
        at = kept;
      }
    }
  }
}

// Blocks of 1 to 40 words at every alignment, from a word inside them, with
// and without first bytes, begun inside a character or not: the same marks,
// the same pairing carried from word to word, the same Ctrl-Z; and the lead
// bytes of 64 from every offset.
TEST(byte_scan_widths, marks_blocks_at_any_length_and_alignment) {
  const std::vector<scan_level> levels = vector_levels();
  if (levels.empty()) GTEST_SKIP() << "this build has only the portable scan";
  const std::vector<line_rule> all_rules = rules();
  random_bytes rnd{2024};
  for (std::size_t words : {1, 2, 3, 5, 8, 13, 40}) {
    for (std::size_t align = 0; align < 64; align += words > 8 ? 7 : 1) {
      text_buffer buf(words, align);
      for (std::size_t i = 0; i < buf.readable(); ++i) buf.first()[i] = rnd.byte();
      // Now and then no Ctrl-Z at all, or long runs without an LF.
      if (align % 3 == 0)
        for (std::size_t i = 0; i < buf.readable(); ++i)
          if (buf.first()[i] == 0x1A || (align % 2 && buf.first()[i] == '\n')) buf.first()[i] = 'z';
      const std::size_t from = rnd.next() % words;
      const line_rule& rule = all_rules[align % all_rules.size()];
      for (uint64_t second_next : {0, 1}) {
        for (bool with_firsts : {true, false}) {
          const marked want = mark(true, buf.text(), from, words, rule, second_next, with_firsts);
          for (scan_level level : levels) {
            at_level limit(level);
            const marked got = mark(false, buf.text(), from, words, rule, second_next, with_firsts);
            ASSERT_TRUE(want == got) << byte_scan_width() << ": words [" << from << ", " << words
                                     << ") at alignment " << align << ": "
                                     << first_difference(want, got);
          }
        }
      }
      for (std::size_t i = 0; i + 64 <= 64 * words; ++i) {
        const uint64_t want = portable_scan::lead_byte_mask64(buf.text() + i);
        for (scan_level level : levels) {
          at_level limit(level);
          ASSERT_EQ(want, lead_byte_mask64(buf.text() + i)) << byte_scan_width() << ": offset " << i;
        }
      }
    }
  }
}

// The bitmap walks over marks of random text: bit counts over any range, and
// runs of plain lines from any line start to any line end, with line limits
// shorter than a word, about one, and many.
TEST(byte_scan_widths, walks_the_marks_alike) {
  const std::vector<scan_level> levels = vector_levels();
  if (levels.empty()) GTEST_SKIP() << "this build has only the portable scan";
  const std::vector<line_rule> all_rules = rules();
  constexpr std::size_t words = 48;
  random_bytes rnd{99};
  for (int round = 0; round < 40; ++round) {
    text_buffer buf(words, 0);
    for (std::size_t i = 0; i < buf.readable(); ++i) buf.first()[i] = rnd.byte();
    // Some texts of long lines: few LFs, none in stretches.
    if (round % 4 == 3)
      for (std::size_t i = 0; i < buf.readable(); ++i)
        if (buf.first()[i] == '\n' && rnd.next() % 8) buf.first()[i] = 'w';
    const marked m = mark(true, buf.text(), 0, words, all_rules[round % all_rules.size()],
                          round & 1, round % 3 != 0);
    const block_marks marks = {const_cast<uint64_t*>(m.ends.data()),
                               const_cast<uint64_t*>(m.text_mode.data()),
                               const_cast<uint64_t*>(m.aside.data()),
                               round % 3 != 0 ? const_cast<uint64_t*>(m.firsts.data()) : nullptr};
    std::vector<std::size_t> starts = {0}, ends;
    for (std::size_t i = 0; i < 64 * (words - 1); ++i)
      if (buf.text()[i] == '\n') starts.push_back(i + 1), ends.push_back(i + 1);
    for (int k = 0; k < 200; ++k) {
      const std::size_t from = rnd.next() % (64 * (words - 5)), len = rnd.next() % (64 * 3 + 2);
      const std::size_t want = portable_scan::bits_in_range(m.aside.data(), from, len);
      for (scan_level level : levels) {
        at_level limit(level);
        ASSERT_EQ(want, bits_in_range(m.aside.data(), from, len))
            << byte_scan_width() << ": bits [" << from << ", +" << len << ")";
      }
    }
    if (ends.empty()) continue;
    for (int k = 0; k < 200; ++k) {
      const std::size_t from = starts[rnd.next() % starts.size()];
      std::size_t end = ends[rnd.next() % ends.size()];
      if (end < from) end = ends.back() >= from ? ends.back() : from;
      const std::size_t line_max = std::vector<std::size_t>{10, 63, 64, 100, 511}[k % 5];
      const plain_run want = portable_scan::scan_plain_run(marks, from, end, line_max);
      for (scan_level level : levels) {
        at_level limit(level);
        const plain_run got = scan_plain_run(marks, from, end, line_max);
        ASSERT_TRUE(want.to == got.to && want.lines == got.lines && want.crlfs == got.crlfs &&
                    want.firsts == got.firsts)
            << byte_scan_width() << ": run from " << from << " to " << end << " within "
            << line_max << ": to " << want.to << "/" << got.to << " lines " << want.lines << "/"
            << got.lines << " crlfs " << want.crlfs << "/" << got.crlfs << " firsts "
            << want.firsts << "/" << got.firsts;
      }
    }
  }
}

// The portable level is the plain loops, whatever the processor; the other
// levels name what they chose, and the best one comes back.
TEST(byte_scan_widths, levels_name_their_width) {
  byte_scan_limit(scan_level::portable);
  EXPECT_STREQ("portable", byte_scan_width());
  byte_scan_limit(scan_level::best);
  const std::string best = byte_scan_width();
  for (const char* name : {"portable", "sse2", "avx2", "avx512", "neon"}) {
    if (best == name) return;
  }
  ADD_FAILURE() << "the best level names no width: " << best;
}

}  // namespace
