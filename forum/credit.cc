#include "forum/credit.h"

#include "common/charset/sjis.h"

namespace {

// Half- and full-width parentheses around a half- or full-width c or C.
// Mixed parentheses do not count.
constexpr std::string_view marks[] = {
    "(c)", "(C)", "（c）", "（ｃ）", "（C）", "(Ｃ)", "（Ｃ）", "(ｃ)",
};

}  // namespace

void chk_credit(korvanel_run& r, std::string_view line, std::string_view log_name) {
  for (std::string_view mark : marks) {
    if (sjis_contains(line, mark)) {
      r.con.out(log_name);
      r.con.outf(" %5llu: ", static_cast<unsigned long long>(r.hd.line_count));
      r.con.out(line);
      return;
    }
  }
}
