// The home-party log scan over any logs: the input is cut in two logs, A and
// B, and A, B, A are scanned in one run, so the poster table carries from log
// to log and known posters merge. Every header line is one message credited
// to exactly one poster, the table holds every record in use, and its sort
// keeps every record. The first input byte chooses -x and the size of the blocks
// the logs are read in; the second where A ends. Each header line gives the
// fields the plain parse_head of reference_reader.h gives, with the notes the
// reading threads take of it and without. This file is
// compiled as UTF-8: CP932 texts are written as bytes.
#include <algorithm>

#include "common/records/run_end.h"
#include "common/text/text_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reference_reader.h"
#include "homeparty/id_list.h"
#include "homeparty/log_scan.h"
#include "homeparty/pelzo_dat.h"

namespace {

// A small ID list: a handle of two-byte characters, one of half-width
// katakana, an empty one, and an ID given twice.
const id_entry id_list[] = {
    {"ABC01234", "\x83\x5E\x83\x8D\x83\x45"},  // タロウ
    {"DEF05678", "\xCA\xC5\xBA"},              // ﾊﾅｺ
    {"GHI00001", ""},
    {"ABC01234", "ABC"},
    {"JKL00002", "a,b c"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view rest = as_text(data + 2, size - 2);
  std::size_t cut = rest.size() * data[1] / 255;
  std::string a = scratch_file("a.log", rest.substr(0, cut));
  std::string b = scratch_file("b.log", rest.substr(cut));

  console con = console::memory();
  pelzo_run r(con, fuzz_system());
  r.opt_each = data[0] & 1;
  // Small blocks, read ahead, for the scan that takes runs of lines whole.
  text_reader::set_block_bytes(data[0] & 2 ? 48 + (data[0] >> 2) * 16u : 0);
  const int id_count = static_cast<int>(std::size(id_list));
  r.id_list.assign(std::begin(id_list), std::end(id_list));

  int n = 0;
  int64_t messages = 0;
  bool ended = true;
  run_program(con, [&] {
    for (const std::string& log : {a, b, a}) {
      int before = n;
      r.log_name = {log};
      n = get_ftag(r, 0, id_count, n);
      fuzz_check(n >= before && static_cast<std::size_t>(n) <= r.hp_tab.size(),
                 "the table only grows, and holds every record in use");
      fuzz_check(r.log_mes >= -1, "a log has -1 or more messages");
      messages += r.log_mes + 1;
      r.read_count += r.log_mes;
    }
    ended = false;
  });
  fuzz_check(!ended, "no log ends the scan, however many posters it has");

  int64_t credited = 0;
  for (int i = 0; i < n; ++i) {
    const po_rec& rec = r.hp_tab[static_cast<std::size_t>(i)];
    credited += rec.mes + 1;
    fuzz_check(rec.id.size() <= 8 && rec.id.find('\n') == std::string::npos,
               "an ID is at most 8 bytes of its header line");
    fuzz_check(rec.handle == find_handle(r, rec.id, id_count), "a poster's handle is its ID's");
    fuzz_check(rec.hchange >= 0 && rec.hchange <= rec.mes + 1, "at most one hit a message");
    fuzz_check(rec.point >= 0 && rec.point <= 30 * (int64_t{rec.mes} + 1),
               "a message earns 0 to 30 points");
  }
  fuzz_check(credited == messages, "every message is credited once");
  if (r.opt_each) {
    fuzz_check(std::count(con.out_text().begin(), con.out_text().end(), '\n') == messages,
               "one -x line a message");
  } else {
    fuzz_check(con.out_text().empty(), "nothing is printed without -x");
  }

  // The notes the reading threads take of a header line give what parsing
  // the line inline gives.
  for (const std::string& log : {a, b}) {
    text_reader reader(fuzz_system());
    reader.open(log, text_charsets::cp932 | text_charsets::utf8, home_lines);
    std::string_view p;
    while (reader.next(p)) {
      const head_fields* noted = reader.notes<head_fields>();
      fuzz_check((reader.piece_class() == 1) == (noted != nullptr),
                 "a header line comes with its notes");
      if (!noted) continue;
      po_rec got, want;
      std::string got_text, want_text;
      parse_head(r, p, id_count, got, got_text, noted);
      parse_head(r, p, id_count, want, want_text);
      fuzz_check(got == want && got_text == want_text, "a header's notes read as the line inline");
    }
  }

  // Counting runs of body lines whole and taking the headers' notes change
  // nothing: the same scan with every line taken one at a time and read
  // inline prints the same and credits the same.
  text_reader::set_block_bytes(0);
  console each_con = console::memory();
  pelzo_run each(each_con, fuzz_system());
  each.whole_runs = false;
  each.logs.take_notes(false);
  each.opt_each = r.opt_each;
  each.id_list.assign(std::begin(id_list), std::end(id_list));
  int each_n = 0;
  run_program(each_con, [&] {
    for (const std::string& log : {a, b, a}) {
      each.log_name = {log};
      each_n = get_ftag(each, 0, id_count, each_n);
    }
  });
  fuzz_check(each_n == n && std::equal(r.hp_tab.begin(), r.hp_tab.begin() + n, each.hp_tab.begin()),
             "the same table line by line");
  fuzz_check(each_con.out_text() == con.out_text(), "the same output line by line");
  fuzz_check(each.min_sno == r.min_sno && each.max_sno == r.max_sno,
             "the same numbers line by line");

  // Every header line of the input, cut at its newlines, parses as the plain
  // parse_head parses it.
  for (std::size_t at = 0; at < rest.size();) {
    std::size_t nl = rest.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? rest.size() : nl + 1;
    std::string_view line = rest.substr(at, end - at);
    at = end;
    if (!is_head_line(line)) continue;
    po_rec got, want;
    std::string got_text, want_text;
    parse_head(r, line, id_count, got, got_text);
    reference_parse_head(r, line, id_count, want, want_text);
    fuzz_check(got == want && got_text == want_text,
               "parse_head reads the fields the plain reader reads");
  }

  std::vector<po_rec> unsorted(r.hp_tab.begin(), r.hp_tab.begin() + n);
  sort_table(r, n);
  for (int i = 1; i < n; ++i)
    fuzz_check(r.hp_tab[static_cast<std::size_t>(i - 1)].point >=
                   r.hp_tab[static_cast<std::size_t>(i)].point,
               "the table is sorted by points");
  std::vector<po_rec> sorted(r.hp_tab.begin(), r.hp_tab.begin() + n);
  auto by_id = [](const po_rec& x, const po_rec& y) { return x.id < y.id; };
  std::sort(unsorted.begin(), unsorted.end(), by_id);
  std::sort(sorted.begin(), sorted.end(), by_id);
  fuzz_check(sorted == unsorted, "the sort keeps every record");
  for (std::size_t i = 1; i < sorted.size(); ++i)
    fuzz_check(sorted[i - 1].id != sorted[i].id, "one record a poster");
  return 0;
}
