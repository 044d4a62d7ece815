// Every vector width of the byte scans this build and processor hold,
// against the plain loops, on any bytes: the marks of a block (line ends,
// text-mode bytes, bytes set aside, first bytes of characters, the pairing
// carried on, Ctrl-Z), the lead bytes from every offset, the bit counts and
// the runs of plain lines from every line start.
//
// The first byte gives the pairing carried in (bit 0), whether first bytes
// are marked (bit 1) and the text's alignment (bits 2-7); the second the
// rule: none, the forum scorer's, the home-party scorer's, or one read from
// the bytes after it (tests, checks of column and range, bytes in a row);
// the next the longest line a run may take. The rest is the text, whose
// first two bytes stand before the first word marked.
#include <cstring>
#include <string>
#include <vector>

#include "common/text/byte_scan.h"
#include "common/text/byte_scan_portable.h"
#include "forum/log_reader.h"
#include "fuzz/fuzz_support.h"
#include "homeparty/log_scan.h"

namespace {

struct input {
  const uint8_t* data;
  std::size_t size;
  uint8_t take() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

line_rule read_rule_bytes(input& in) {
  line_rule r;
  r.count = in.take() % 7;
  for (unsigned t = 0; t < r.count; ++t) {
    line_rule::test& test = r.tests[t];
    test.count = 1 + in.take() % 4;
    for (unsigned k = 0; k < test.count; ++k) {
      const unsigned column = in.take() % (line_rule::column_max + 1);
      uint8_t lo = in.take(), hi = in.take();
      if (lo > hi) std::swap(lo, hi);
      test.checks[k] = line_rule::at(column, static_cast<char>(lo), static_cast<char>(hi));
    }
  }
  r.anywhere_bytes = in.take() % 4;
  for (unsigned k = 0; k < r.anywhere_bytes; ++k) r.anywhere[k] = static_cast<char>(in.take());
  return r;
}

struct marked {
  std::vector<uint64_t> ends, text_mode, aside, firsts;
  uint64_t second_next = 0;
  bool ctrl_z = false;
  bool operator==(const marked&) const = default;
};

marked mark(bool plain, const char* text, std::size_t words, const line_rule& rule,
            uint64_t second_next, bool with_firsts) {
  marked m;
  for (auto* v : {&m.ends, &m.text_mode, &m.aside, &m.firsts}) v->assign(words + 2, 0);
  const block_marks marks = {m.ends.data(), m.text_mode.data(), m.aside.data(),
                             with_firsts ? m.firsts.data() : nullptr};
  m.second_next = plain ? portable_scan::mark_words(text, 0, words, rule, marks, second_next, m.ctrl_z)
                        : mark_words(text, 0, words, rule, marks, second_next, m.ctrl_z);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  input in{data, size};
  const uint8_t flags = in.take();
  const uint64_t second_next = flags & 1;
  const bool with_firsts = (flags & 2) == 0;
  const std::size_t align = flags >> 2;
  line_rule rule;
  switch (in.take() % 4) {
    case 0: break;
    case 1: rule = forum_line_tests; break;
    case 2: rule = home_lines.aside; break;
    default: rule = read_rule_bytes(in);
  }
  static constexpr std::size_t line_maxes[] = {0, 1, 10, 62, 63, 64, 65, 127, 200, 511};
  const std::size_t line_max = line_maxes[in.take() % 10];

  // The text from two bytes before the first word, then filler past the
  // bytes the marking reads after the last.
  constexpr std::size_t before = 64, after = 64 + line_rule::column_max;
  const std::size_t words = in.size < 2 ? 1 : (in.size - 2 + 63) / 64;
  std::string storage(before + 64 * words + after + 128, ' ');
  const std::size_t base = reinterpret_cast<std::uintptr_t>(storage.data()) % 64;
  char* const text = storage.data() + before + (64 - base) % 64 + align;
  if (in.size > 0) std::memcpy(text - 2, in.data, in.size);

  std::vector<scan_level> levels;
  std::vector<std::string> seen = {"portable"};
  for (scan_level level : {scan_level::baseline, scan_level::avx2, scan_level::best}) {
    byte_scan_limit(level);
    const std::string name = byte_scan_width();
    bool known = false;
    for (const std::string& s : seen) known |= s == name;
    if (!known) levels.push_back(level), seen.push_back(name);
  }

  const marked want = mark(true, text, words, rule, second_next, with_firsts);
  std::vector<std::size_t> starts = {0}, ends;
  for (std::size_t i = 0; i < 64 * words; ++i)
    if (text[i] == '\n') starts.push_back(i + 1), ends.push_back(i + 1);
  const block_marks marks = {const_cast<uint64_t*>(want.ends.data()),
                             const_cast<uint64_t*>(want.text_mode.data()),
                             const_cast<uint64_t*>(want.aside.data()),
                             with_firsts ? const_cast<uint64_t*>(want.firsts.data()) : nullptr};
  for (scan_level level : levels) {
    byte_scan_limit(level);
    fuzz_check(mark(false, text, words, rule, second_next, with_firsts) == want,
               "each width marks as the plain loops do");
    for (std::size_t i = 0; i + 64 <= 64 * words; ++i)
      fuzz_check(lead_byte_mask64(text + i) == portable_scan::lead_byte_mask64(text + i),
                 "each width finds the lead bytes the plain loops find");
    // The bits of each line, and of everything from it on.
    for (std::size_t k = 0; k < starts.size(); ++k) {
      const std::size_t from = starts[k], to = k < ends.size() ? ends[k] : 64 * words;
      for (const uint64_t* map : {want.aside.data(), want.text_mode.data()}) {
        fuzz_check(bits_in_range(map, from, to - from) == portable_scan::bits_in_range(map, from, to - from) &&
                       bits_in_range(map, from, 64 * words - from) ==
                           portable_scan::bits_in_range(map, from, 64 * words - from),
                   "each width counts bits as the plain loops do");
      }
      if (ends.empty() || from > ends.back()) continue;
      const plain_run a = scan_plain_run(marks, from, ends.back(), line_max);
      const plain_run b = portable_scan::scan_plain_run(marks, from, ends.back(), line_max);
      fuzz_check(a.to == b.to && a.lines == b.lines && a.crlfs == b.crlfs && a.firsts == b.firsts,
                 "each width takes the runs the plain loops take");
    }
  }
  byte_scan_limit(scan_level::best);
  return 0;
}
