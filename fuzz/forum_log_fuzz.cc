// The forum scorer over any log: the DOS reader, every line through the
// header reader and the body count, scoring into the tally, the rankings and
// the final report, under options chosen by the first input byte. The log is
// read twice in one run, so the reader's state carries from one log into the
// next. An input of odd length is read in small blocks, read ahead. This file is compiled as UTF-8: CP932 words are written as bytes.
#include <set>
#include <string_view>

#include "common/records/run_end.h"
#include "common/text/text_reader.h"
#include "forum/korvanel.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const uint8_t f = data[0];
  std::string log = scratch_file("forum.log", as_text(data + 1, size - 1));

  std::vector<std::string> words = {log, log, "-p" + scratch_dir() + "/none"};
  static const char* const putfil[] = {"", "-f", "-fx"};
  if (f % 3) words.push_back(putfil[f % 3]);
  if (f & 0x04) words.push_back("-x1");
  if (f & 0x08) words.push_back("-x2");
  if (f & 0x10) words.push_back("/Mirt");
  if (f & 0x20) words.push_back("-idHVQ38605");
  if (f & 0x40) words.push_back("/ZEKU");
  if (f & 0x80) words.push_back("/hask");
  if ((f & 0x03) == 0x03) {  // the final report
    words.push_back("/lafi");
    words.push_back("/\xC6\xC0\xCE\xDD");  // /ﾆﾀﾎﾝ in CP932
  }
  text_reader::set_block_bytes(size % 2 ? 40 + size % 200 : 0);
  console con = console::memory();
  korvanel_run r(con, fuzz_system());
  run_program(con, [&] { korvanel_main(r, words); });

  // The tally holds each poster once, as the headers gave them, and counts
  // no message twice.
  const std::vector<po_rec>& tab = r.tally.po_tab;
  fuzz_check(tab.size() <= poster_tally::capacity, "the tally stays within its size");
  std::set<std::string_view> ids;
  uint64_t messages = 0;
  for (const po_rec& rec : tab) {
    fuzz_check(!rec.id.empty() && rec.id.size() <= 9, "a poster's ID is 1 to 9 bytes");
    fuzz_check(rec.handle.size() <= 17, "a poster's handle is at most 17 bytes");
    fuzz_check(ids.insert(rec.id).second, "one entry a poster");
    fuzz_check(rec.mes >= 1 && rec.hchange >= 0 && rec.hchange < rec.mes,
               "a handle changes only from a poster's second message on");
    messages += static_cast<uint64_t>(rec.mes);
  }
  fuzz_check(messages <= r.tally.total_mes, "every credited message is counted");

  // Counting runs of plain lines whole changes nothing: the same run with
  // every line taken one at a time prints the same bytes and ends with the
  // same tally and header.
  text_reader::set_block_bytes(0);
  console each_con = console::memory();
  korvanel_run each(each_con, fuzz_system());
  each.whole_runs = false;
  run_program(each_con, [&] { korvanel_main(each, words); });
  fuzz_check(each_con.out_text() == con.out_text(), "the same output line by line");
  fuzz_check(each_con.err_text() == con.err_text(), "the same messages line by line");
  fuzz_check(each.tally.po_tab == r.tally.po_tab, "the same tally line by line");
  fuzz_check(each.tally.total_mes == r.tally.total_mes &&
                 each.tally.total_point == r.tally.total_point && each.tally.ktmax == r.tally.ktmax,
             "the same totals line by line");
  const message_header& a = r.hd;
  const message_header& b = each.hd;
  fuzz_check(a.tr == b.tr && a.mix_flag == b.mix_flag && a.line_count == b.line_count &&
                 a.char_count == b.char_count && a.p_lines == b.p_lines && a.p_bytes == b.p_bytes &&
                 a.p_title == b.p_title && r.xm == each.xm,
             "the same reader state line by line");
  return 0;
}
