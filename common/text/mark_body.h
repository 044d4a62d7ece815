// The marking of a block's words, written once and compiled into each
// implementation of the byte scans under its own target options: each
// includes this inside a namespace of its own, after defining there
//
//   struct ops {
//     static uint64_t eq(const char* p, char c);  // bytes of the 64 at p equal to c
//     // bytes of the 64 at p whose value v has v - lo, unsigned, at most span
//     static uint64_t in_range(const char* p, unsigned char lo, unsigned char span);
//     static uint64_t leads(const char* p);  // lead-range bytes of the 64 at p
//   };
//
// No include guard: meant to be included more than once.

namespace mark_body {

// The rule's checks, flattened for the loop over a word's line starts.
struct plan {
  explicit plan(const line_rule& rule) : rule(rule), tests(rule.count) {
    for (unsigned t = 0; t < tests; ++t) {
      const line_rule::check& c = rule.tests[t].checks[0];
      column[t] = c.column;
      lo[t] = c.lo;
      span[t] = static_cast<unsigned char>(c.hi - c.lo);
    }
    anywhere_bytes = rule.anywhere_bytes;
    for (unsigned k = 0; k < 3; ++k) anywhere[k] = rule.anywhere[k];
  }

  // Whether the line that begins at `p` passes a test.
  bool passes(const char* p) const {
    for (unsigned t = 0; t < tests; ++t) {
      const line_rule::test& test = rule.tests[t];
      bool all = true;
      for (unsigned k = 0; k < test.count && all; ++k) {
        const line_rule::check& c = test.checks[k];
        all = static_cast<unsigned char>(static_cast<unsigned char>(p[c.column]) - c.lo) <=
              static_cast<unsigned char>(c.hi - c.lo);
      }
      if (all) return true;
    }
    return false;
  }

  const line_rule& rule;
  unsigned tests;
  // Each test's first check, tried on every line start at once.
  unsigned column[6] = {};
  unsigned char lo[6] = {}, span[6] = {};
  unsigned anywhere_bytes = 0;
  char anywhere[3] = {};
};

// The line starts among `starts` (bytes after an LF) whose line passes a
// test of the rule. The tests' first checks are made for the whole word;
// the few lines that pass one are tried whole, one by one.
[[gnu::always_inline]] inline uint64_t by_column(const char* q, uint64_t starts, const plan& p) {
  if (p.tests == 0) return 0;
  uint64_t maybe = 0;
  for (unsigned t = 0; t < p.tests; ++t) maybe |= ops::in_range(q + p.column[t], p.lo[t], p.span[t]);
  maybe &= starts;
  uint64_t hits = 0;
  for (; maybe; maybe &= maybe - 1) {
    const unsigned i = static_cast<unsigned>(__builtin_ctzll(maybe));
    if (p.passes(q + i)) hits |= uint64_t{1} << i;
  }
  return hits;
}

// The last of the rule's `anywhere` bytes where all of them stand in a row.
[[gnu::always_inline]] inline uint64_t anywhere(const char* q, const plan& p) {
  if (p.anywhere_bytes == 0) return 0;
  const unsigned n = p.anywhere_bytes;
  uint64_t m = ops::eq(q, p.anywhere[n - 1]);
  for (unsigned k = 1; k < n && m; ++k) m &= ops::eq(q - k, p.anywhere[n - 1 - k]);
  return m;
}

template <bool with_firsts>
[[gnu::always_inline]] inline uint64_t mark(const char* text, std::size_t from, std::size_t to,
                                            const line_rule& rule, const block_marks& marks,
                                            uint64_t second_next, uint64_t& ctrl_z) {
  const plan p(rule);
  for (std::size_t w = from; w < to; ++w) {
    const char* q = text + 64 * w;
    const uint64_t lf = ops::eq(q, '\n'), cr = ops::eq(q, '\r');
    const uint64_t nul = ops::eq(q, '\0'), sub = ops::eq(q, 0x1A);
    const uint64_t cr_before_lf = cr & ((lf >> 1) | uint64_t{q[64] == '\n'} << 63);
    const uint64_t irregular = nul | (cr & ~cr_before_lf) | sub;
    const uint64_t crlfs = lf & ((cr << 1) | uint64_t{q[-1] == '\r'});
    const uint64_t starts = (lf << 1) | uint64_t{q[-1] == '\n'};
    marks.line_ends[w] = lf;
    marks.text_mode[w] = crlfs | irregular;
    marks.aside[w] = irregular | anywhere(q, p) | by_column(q, starts, p);
    ctrl_z |= sub;
    if constexpr (with_firsts) {
      const uint64_t first = sjis_word_first_bytes(ops::leads(q), second_next);
      marks.firsts[w] = first;
      second_next = first >> 63;
    }
  }
  return second_next;
}

inline uint64_t mark_words(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                           const block_marks& marks, uint64_t second_next, bool& ctrl_z) {
  uint64_t z = 0;
  second_next = marks.firsts ? mark<true>(text, from, to, rule, marks, second_next, z)
                             : mark<false>(text, from, to, rule, marks, second_next, z);
  ctrl_z = z != 0;
  return second_next;
}

}  // namespace mark_body
