#include "homeparty/log_scan.h"

#include <cstring>

#include "common/records/decimal.h"
#include "common/records/log_time.h"
#include "common/records/run_end.h"
#include "common/charset/sjis.h"
#include "common/text/text_reader.h"
#include "homeparty/id_list.h"

namespace {

constexpr std::size_t head_text_bytes = 39;

// A log may be kept in CP932 or in UTF-8.
constexpr text_charsets log_charsets = every_text_charset;

int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

std::string_view without_newline(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

// The reading state of one log; nothing of it runs on into the next log.
struct log_scan {
  po_rec ddd;  // the message still open
  po_rec _ddd;  // the header line parsed last
  std::string head_text;
  int64_t head_count = 0;
  int64_t body_lines = 0;
  int64_t body_bytes = 0;
  // The body of the message closed last, for a message without body lines.
  int64_t last_lines = 0;
  int64_t last_bytes = 0;
  int16_t last_ave = 0;
};

// Scores the open message and credits it to its poster.
int close_message(pelzo_run& r, log_scan& s, int n) {
  if (s.body_lines != 0) {
    s.last_lines = s.body_lines;
    s.last_bytes = s.body_bytes;
    s.last_ave = body_average(s.body_bytes, s.body_lines);
    s.body_lines = 0;
    s.body_bytes = 0;
  }
  po_rec& ddd = s.ddd;
  ddd.point = mes_point(ddd.sno, s.last_lines, s.last_bytes);

  long found = r.hp_index.find(r.hp_tab, static_cast<std::size_t>(n), ddd.id);
  int i = found < 0 ? n : static_cast<int>(found);
  if (i < n) {
    po_rec& rec = r.hp_tab[static_cast<std::size_t>(i)];
    rec.sno = ddd.sno;
    rec.point = add32(rec.point, add32(ddd.point, repost_bonus(rec.last_time, ddd.last_time)));
    rec.last_time = ddd.last_time;
    ++rec.mes;
  } else {
    r.hp_record(static_cast<std::size_t>(n)) = {ddd.sno, ddd.id, ddd.handle, ddd.last_time, 0, ddd.point, 0};
    ++n;
  }
  po_rec& rec = r.hp_tab[static_cast<std::size_t>(i)];
  if (sjis_contains(rec.handle, s.head_text)) ++rec.hchange;
  if (r.opt_each)
    r.con.outf("[%02d]%03u(%ld)ID:%s Handle:%-16s Point:%3ld Ave.%2d\n", i,
               static_cast<unsigned>(rec.sno), static_cast<long>(rec.last_time), rec.id.c_str(),
               rec.handle.c_str(), static_cast<long>(ddd.point), static_cast<int>(s.last_ave));
  return n;
}

}  // namespace

int head_class(std::string_view line) { return is_head_line(line) ? 1 : 0; }

bool is_head_line(std::string_view line) {
  return line.size() > 23 && is_ascii_digit(static_cast<unsigned char>(line[0])) &&
         line[5] == '[' && line[8] == '/' && line[22] == ' ' &&
         is_ascii_letter(static_cast<unsigned char>(line[23]));
}

namespace {

head_fields read_head(std::string_view text) {
  head_fields h;
  h.sno = dec_u16(text.substr(0, 5));
  char hms[8];
  h.last_time = log_time(text.substr(6, 8), with_zero_seconds(text.substr(15, 5), hms));
  // sjis_cut looks at no byte past the one after its limit.
  if (text.size() > 37) {
    h.text_at = 37;
    h.text_bytes = static_cast<uint16_t>(sjis_cut(text.substr(37, head_text_bytes + 1), head_text_bytes).size());
  }
  return h;
}

}  // namespace

bool take_head_notes(std::string_view line, int cls, piece_notes& notes) {
  if (cls != 1) return false;
  notes.put(read_head(without_newline(line)));
  return true;
}

void parse_head(const pelzo_run& r, std::string_view line, int id_count, po_rec& _ddd,
                std::string& head_text, const head_fields* noted) {
  std::string_view text = without_newline(line);
  const head_fields h = noted ? *noted : read_head(text);
  _ddd.sno = h.sno;
  _ddd.last_time = h.last_time;
  _ddd.id.assign(text.substr(23, 8));
  _ddd.handle.assign(find_handle(r, _ddd.id, id_count));
  head_text.assign(text.substr(h.text_at, h.text_bytes));
}

int get_ftag(pelzo_run& r, std::size_t i, int id_count, int n) {
  const std::string& name = r.log_name[i];
  text_reader& file = r.logs;
  // Runs of body lines are counted whole; the headers come one at a time.
  if (const os::status st = file.open(name, log_charsets, home_lines); !st.ok()) {
    r.con.errf("  --- %s を見つけられないのですが....(･･;) (%s)\n", r.con.shown(name).c_str(),
               st.reason().c_str());
    end_run();
  }
  for (std::size_t next = i + 1; next < r.log_name.size() && next <= i + 2; ++next)
    file.read_next(r.log_name[next], log_charsets, home_lines);
  log_scan s;
  std::string_view line;
  for (;;) {
    if (r.whole_runs) {
      const text_reader::line_run run = file.skip_plain();
      s.body_lines += static_cast<int64_t>(run.lines);
      s.body_bytes += static_cast<int64_t>(run.bytes);
    }
    if (!file.next(line)) break;
    const bool head = file.piece_class() >= 0 ? file.piece_class() == 1 : is_head_line(line);
    if (!head) {
      ++s.body_lines;
      s.body_bytes += static_cast<int64_t>(line.size());
      continue;
    }
    parse_head(r, line, id_count, s._ddd, s.head_text, file.notes<head_fields>());
    uint16_t sno = s._ddd.sno;
    if (sno != 0 && sno < r.min_sno) r.min_sno = sno;
    if (sno > r.max_sno) r.max_sno = sno;
    if (s.head_count != 0) n = close_message(r, s, n);
    ++s.head_count;
    s.ddd.sno = s._ddd.sno;
    s.ddd.id = s._ddd.id;
    s.ddd.last_time = s._ddd.last_time;
    s.ddd.handle = s._ddd.handle;
  }
  end_if_unread(r.con, name, file.read_error());
  if (s.head_count != 0) n = close_message(r, s, n);
  r.log_mes = s.head_count - 1;
  return n;
}

int16_t body_average(int64_t bytes, int64_t lines) {
  if (lines == 0) return 0;
  return static_cast<int16_t>(bytes / lines);
}

int mes_point(uint16_t sno, int64_t lines, int64_t bytes) {
  const unsigned n = sno;
  int number;
  if (n == 1 || n == 999)
    number = 10;
  else if (n == 286 || n == 386 || n == 486 || n == 586)
    number = 2;
  else if (n == 128 || n == 256 || n == 512)
    number = 2;
  else if (n >= 2 && n <= 9)
    number = 2;
  else if (n >= 991 && n <= 998)
    number = 2;
  else if (n % 100 == 0)
    number = 3;
  else if (n % 100 == 1 || n % 100 == 99)
    number = 1;
  else if (n % 111 == 0)
    number = 3;
  else if (n % 111 == 12 || n % 111 == 99)
    number = 2;
  else if (n % 111 == 1 || n % 111 == 11 || n % 111 == 13 || n % 111 == 98)
    number = 1;
  else
    number = 0;

  int by_lines;
  if (lines < 5)
    by_lines = 3;
  else if (lines < 20)
    by_lines = 0;
  else if (lines < 25)
    by_lines = 1;
  else if (lines < 30)
    by_lines = 2;
  else if (lines < 35)
    by_lines = 3;
  else if (lines < 40)
    by_lines = 4;
  else
    by_lines = 5;

  int16_t ave = body_average(bytes, lines);
  int by_average;
  if (ave > 60)
    by_average = 0;
  else if (ave > 50)
    by_average = 1;
  else if (ave > 40)
    by_average = 2;
  else if (ave > 30)
    by_average = 3;
  else if (ave > 20)
    by_average = 4;
  else if (ave > 10)
    by_average = 5;
  else
    by_average = 10;

  return number + by_lines + by_average;
}

int repost_bonus(int32_t previous, int32_t next) {
  auto d = static_cast<int32_t>(static_cast<uint32_t>(next) - static_cast<uint32_t>(previous));
  if (d <= 60) return 5;
  if (d <= 1800) return 4;
  if (d <= 3600) return 3;
  if (d <= 7200) return 2;
  if (d <= 10800) return 1;
  return 0;
}
