// The forum scorer over any log: the DOS reader, every line through the
// header reader and the body count, scoring into the tally, the rankings and
// the final report, under options chosen by the first input byte. The log is
// read twice in one run, so the reader's state carries from one log into the
// next. An input of odd length is read in small blocks, read ahead. The
// notes the reading threads take of the header lines are checked against
// the lines read inline, line by line and over the whole run. This file is
// compiled as UTF-8: CP932 words are written as bytes.
#include <set>
#include <string_view>

#include "common/records/run_end.h"
#include "common/text/text_reader.h"
#include "forum/korvanel.h"
#include "forum/log_reader.h"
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

  // The notes the reading threads take of a line give what reading the line
  // inline gives: each header, date line and mix header of the log, read
  // into a fresh header with its notes and without.
  {
    text_reader reader;
    reader.open(log, text_charsets::cp932 | text_charsets::utf8, forum_lines);
    console noted_con = console::memory(), inline_con = console::memory();
    korvanel_run noted(noted_con, fuzz_system()), in_line(inline_con, fuzz_system());
    std::string_view p;
    while (reader.next(p)) {
      const int cls = reader.piece_class();
      const bool wants_notes = cls == class_short_header || cls == class_long_header ||
                               cls == class_mix_header || cls == class_date;
      fuzz_check(wants_notes == (reader.notes() != nullptr), "a header line comes with its notes");
      if (!wants_notes) continue;
      for (korvanel_run* k : {&noted, &in_line}) {
        k->hd = {};
        k->hd.tr = cls == class_date ? 1 : 0;  // a date line completes a header
      }
      get_header(noted, p, line_type_of(noted, cls), reader.notes());
      get_header(in_line, p, line_type_of(in_line, cls), nullptr);
      const message_header& x = noted.hd;
      const message_header& y = in_line.hd;
      fuzz_check(x.p_sno == y.p_sno && x.p_no2 == y.p_no2 && x.p_id == y.p_id &&
                     x.p_handle == y.p_handle && x.p_title == y.p_title && x.p_ydd == y.p_ydd &&
                     x.p_hm == y.p_hm && x.p_forum == y.p_forum && x.p_time == y.p_time &&
                     x.p_keta == y.p_keta && x.tr == y.tr && x.mix_flag == y.mix_flag,
                 "a line's notes read as the line inline");
    }
  }

  // Counting runs of plain lines whole and taking the lines' notes change
  // nothing: the same run with every line taken one at a time and read
  // inline prints the same bytes and ends with the same tally and header.
  text_reader::set_block_bytes(0);
  console each_con = console::memory();
  korvanel_run each(each_con, fuzz_system());
  each.whole_runs = false;
  each.logs.take_notes(false);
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
                 a.p_title == b.p_title && a.p_sno == b.p_sno && a.p_id == b.p_id &&
                 a.p_handle == b.p_handle && a.p_ydd == b.p_ydd && a.p_hm == b.p_hm &&
                 a.p_time == b.p_time && a.p_forum == b.p_forum && r.xm == each.xm,
             "the same reader state line by line");
  return 0;
}
