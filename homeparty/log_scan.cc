#include "homeparty/log_scan.h"

#include <cstring>

#include "common/records/decimal.h"
#include "common/records/id_index.h"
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

// What the number of a message earns, as the rules say it.
constexpr int plain_number_points(unsigned n) {
  if (n == 1 || n == 999) return 10;
  if (n == 286 || n == 386 || n == 486 || n == 586) return 2;
  if (n == 128 || n == 256 || n == 512) return 2;
  if (n >= 2 && n <= 9) return 2;
  if (n >= 991 && n <= 998) return 2;
  if (n % 100 == 0) return 3;
  if (n % 100 == 1 || n % 100 == 99) return 1;
  if (n % 111 == 0) return 3;
  if (n % 111 == 12 || n % 111 == 99) return 2;
  if (n % 111 == 1 || n % 111 == 11 || n % 111 == 13 || n % 111 == 98) return 1;
  return 0;
}

// The same from tables, with few branches: below 1000 by the number, from
// there on, where no rule names a number, by the rules of its remainder by
// 100, then those of its remainder by 111. The tables are checked against
// the rules for every number as the program is compiled.
struct number_tables {
  uint8_t below_1000[1000] = {};
  uint8_t by_100[100] = {};
  uint8_t by_111[111] = {};
};
constexpr number_tables make_number_tables() {
  number_tables t;
  for (unsigned n = 0; n < 1000; ++n) t.below_1000[n] = static_cast<uint8_t>(plain_number_points(n));
  t.by_100[0] = 3;
  t.by_100[1] = t.by_100[99] = 1;
  t.by_111[0] = 3;
  t.by_111[12] = t.by_111[99] = 2;
  t.by_111[1] = t.by_111[11] = t.by_111[13] = t.by_111[98] = 1;
  return t;
}
constexpr number_tables number_table = make_number_tables();

constexpr int number_points(uint16_t sno) {
  const unsigned n = sno;
  if (n < 1000) return number_table.below_1000[n];
  const int by_100 = number_table.by_100[n % 100];
  return by_100 != 0 ? by_100 : number_table.by_111[n % 111];
}

constexpr bool number_tables_agree() {
  for (unsigned n = 0; n <= 0xFFFF; ++n)
    if (number_points(static_cast<uint16_t>(n)) != plain_number_points(n)) return false;
  return true;
}
static_assert(number_tables_agree(), "the tables give every number what the rules give it");

// What the shape of a body earns: its line count and the average length of
// its lines in bytes, body_average.
int shape_points(int64_t lines, int16_t ave) {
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
  return by_lines + by_average;
}

head_fields read_head(std::string_view text) {
  head_fields h;
  h.sno = dec_u16(text.substr(0, 5));
  h.number_points = static_cast<uint8_t>(number_points(h.sno));
  h.last_time = log_time_hm(text.substr(6, 8), text.substr(15, 5));
  const std::string_view id = text.substr(23, 8);
  h.id_bytes = static_cast<uint8_t>(id.copy(h.id, sizeof h.id));
  h.id_hash = id_index::hash(id);
  // sjis_cut looks at no byte past the one after its limit.
  if (text.size() > 37) {
    h.text_at = 37;
    const std::string_view head_text = sjis_cut(text.substr(37, head_text_bytes + 1), head_text_bytes);
    h.text_bytes = static_cast<uint16_t>(head_text.size());
    h.text_bytes_in = ends_set(head_text);
  }
  return h;
}

// The reading state of one log; nothing of it runs on into the next log.
struct log_scan {
  head_fields open;  // the header of the message still open
  // The text of the header parsed last, kept past its line.
  char head_text[head_text_bytes];
  std::size_t text_bytes = 0;
  uint64_t head_text_in = 0;  // its ends_set
  int64_t head_count = 0;
  // The body average of the message closed last that had body lines, for
  // a message without, and what its shape earned.
  int16_t last_ave = 0;
  int last_shape = shape_points(0, 0);

  std::string_view text() const { return {head_text, text_bytes}; }
};

// With -x, the line of a message credited to poster i, whose body average
// is `ave`. It and a new poster are kept out of line, so that a known
// poster's message is scored in the scan's loop itself.
[[gnu::noinline]] void show_message(pelzo_run& r, int i, const po_rec& rec, int32_t point, int ave) {
  r.con.outf("[%02d]%03u(%ld)ID:%s Handle:%-16s Point:%3ld Ave.%2d\n", i,
             static_cast<unsigned>(rec.sno), static_cast<long>(rec.last_time), rec.id.c_str(),
             rec.handle.c_str(), static_cast<long>(point), ave);
}

// The hit test of a message of poster i, one of the records [0, n), for
// the head text that text() gives, whose ends_set is text_in; and with -x
// its line. The text is only asked for when the handle may contain it.
template <class Text>
[[gnu::always_inline]] inline void hit_and_show(pelzo_run& r, int n, int i, po_rec& rec, int32_t point,
                                                int ave, uint64_t text_in, const Text& text) {
  const uint64_t handle_set =
      r.hp_index.handle_set(r.hp_tab, static_cast<std::size_t>(n), static_cast<std::size_t>(i));
  if (may_contain(handle_set, text_in) && sjis_contains(rec.handle, text())) ++rec.hchange;
  if (r.opt_each) show_message(r, i, rec, point, ave);
}

// A message of a poster not in the table yet, who is added as record n;
// only a new poster needs the ID list, a known one keeps its handle.
[[gnu::noinline]] int add_poster(pelzo_run& r, int id_count, int n, uint16_t sno, std::string_view id,
                                 int32_t last_time, int32_t point, int ave, uint64_t text_in,
                                 std::string_view text) {
  po_rec& rec = r.hp_record(static_cast<std::size_t>(n));
  rec = {sno, std::string(id), std::string(find_handle(r, id, id_count)), last_time, 0, point, 0};
  hit_and_show(r, n + 1, n, rec, point, ave, text_in, [text] { return text; });
  return n + 1;
}

// Credits message m (a head_fields or a home_digest::head) with `point`
// points to its poster, whose hit test looks for the head text that text()
// gives, whose ends_set is text_in.
template <class Head, class Text>
[[gnu::always_inline]] inline int credit(pelzo_run& r, int id_count, int n, const Head& m, int32_t point,
                                         int ave, uint64_t text_in, const Text& text) {
  const long found = r.hp_index.find(r.hp_tab, static_cast<std::size_t>(n), m.id, m.id_bytes, m.id_hash);
  if (found < 0) return add_poster(r, id_count, n, m.sno, m.id_text(), m.last_time, point, ave, text_in, text());
  po_rec& rec = r.hp_tab[static_cast<std::size_t>(found)];
  rec.sno = m.sno;
  rec.point = add32(rec.point, add32(point, repost_bonus(rec.last_time, m.last_time)));
  rec.last_time = m.last_time;
  ++rec.mes;
  hit_and_show(r, n, static_cast<int>(found), rec, point, ave, text_in, text);
  return n;
}

// Scores the open message, whose body is `lines` lines of `bytes` bytes,
// and credits it to its poster.
[[gnu::always_inline]] inline int close_message(pelzo_run& r, log_scan& s, int id_count, int n,
                                                int64_t lines, int64_t bytes) {
  if (lines != 0) {
    s.last_ave = body_average(bytes, lines);
    s.last_shape = shape_points(lines, s.last_ave);
  }
  const int32_t point = s.open.number_points + s.last_shape;
  return credit(r, id_count, n, s.open, point, s.last_ave, s.head_text_in, [&s] { return s.text(); });
}

// Copies the at most 39 bytes of a head text in a few moves, the longer
// ones in two that overlap, without a call.
void copy_head_text(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, 16);
    if (n > 32) std::memcpy(to + 16, from + 16, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// A header line of the log: the message open before it closed, with the
// body counted since, and this one opened.
[[gnu::always_inline]] inline int take_head(pelzo_run& r, log_scan& s, const head_fields& h,
                                            const char* text, int id_count, int n,
                                            int64_t& body_lines, int64_t& body_bytes) {
  if (h.sno != 0 && h.sno < r.min_sno) r.min_sno = h.sno;
  if (h.sno > r.max_sno) r.max_sno = h.sno;
  s.text_bytes = h.text_bytes;
  copy_head_text(s.head_text, text, s.text_bytes);
  s.head_text_in = h.text_bytes_in;
  if (s.head_count != 0) {
    n = close_message(r, s, id_count, n, body_lines, body_bytes);
    body_lines = body_bytes = 0;
  }
  ++s.head_count;
  s.open = h;
  return n;
}

// Header i of a digest as the fields of a header line (its text aside).
head_fields fields_of(const home_digest& d, std::size_t i) {
  const home_digest::head& h = d.heads[i];
  head_fields f;
  f.id_hash = h.id_hash;
  f.text_bytes_in = h.text_bytes_in;
  f.last_time = h.last_time;
  f.sno = h.sno;
  f.text_bytes = d.more[i].text_bytes;
  f.id_bytes = h.id_bytes;
  f.number_points = static_cast<uint8_t>(number_points(h.sno));
  std::memcpy(f.id, h.id, sizeof f.id);
  return f;
}

// The headers of a digest: the first as a header line of the scan's own,
// closing the scan's open message with the body before it added; each after
// it closing the message the one before it opened, with the points the
// digest gave it. The body after the last is added to the scan's.
int take_digest(pelzo_run& r, log_scan& s, const home_digest& d, int id_count, int n,
                int64_t& body_lines, int64_t& body_bytes) {
  const std::vector<home_digest::head>& heads = d.heads;
  const std::size_t k = heads.size();
  if (k != 0) {
    body_lines += static_cast<int64_t>(d.first_lines);
    body_bytes += static_cast<int64_t>(d.first_bytes);
    n = take_head(r, s, fields_of(d, 0), d.text_of(0).data(), id_count, n, body_lines, body_bytes);
    // Each credit waits on the table's memory, each read depending on the
    // one before; what later messages will read is asked for ahead.
    for (std::size_t i = 1; i < k; ++i) {
      if (i + 16 < k) r.hp_index.prefetch(heads[i + 16].id_hash);
      if (i + 8 < k) r.hp_index.prefetch_record(r.hp_tab, heads[i + 8].id_hash);
      const home_digest::head& closing = heads[i];
      const bool carried = (closing.point & home_digest::carried) != 0;
      const int32_t point = carried ? (closing.point & ~home_digest::carried) + s.last_shape : closing.point;
      const int ave = !r.opt_each ? 0 : carried ? s.last_ave : d.more[i].ave;  // shown with -x alone
      n = credit(r, id_count, n, heads[i - 1], point, ave, closing.text_bytes_in,
                 [&d, i] { return d.text_of(i); });
    }
    if (k > 1) {
      s.head_count += static_cast<int64_t>(k - 1);
      s.open = fields_of(d, k - 1);
      s.text_bytes = s.open.text_bytes;
      copy_head_text(s.head_text, d.text_of(k - 1).data(), s.text_bytes);
      s.head_text_in = s.open.text_bytes_in;
      if (d.has_body) {
        s.last_ave = d.body_ave;
        s.last_shape = d.body_shape;
      }
    }
    if (d.min_sno < r.min_sno) r.min_sno = d.min_sno;
    if (d.max_sno > r.max_sno) r.max_sno = d.max_sno;
  }
  body_lines += static_cast<int64_t>(d.tail_lines);
  body_bytes += static_cast<int64_t>(d.tail_bytes);
  return n;
}

bool piece_is_head(int cls, std::string_view piece) {
  return cls >= 0 ? cls == 1 : is_head_line(piece);
}

class home_digester_type final : public block_digester {
 public:
  void start(const text_block&, std::unique_ptr<block_digest>& held) const override {
    home_digest& d = digest_to_fill<home_digest>(held);
    d.heads.clear();
    d.more.clear();
    d.texts.clear();
    d.first_lines = d.first_bytes = d.tail_lines = d.tail_bytes = 0;
    d.has_body = false;
    d.min_sno = 0xFFFF;
    d.max_sno = 0;
    d.open_points = 0;
  }
};

}  // namespace

bool home_digest::take(const text_block&, const block_event& e, std::size_t index,
                       std::string_view piece) {
  const bool is_head = e.type() != block_event::run && piece_is_head(e.piece_class(), piece);
  if (at_event == none) {
    if (is_head) at_event = index + 1;
    return true;
  }
  if (!is_head) {
    tail_lines += e.type() == block_event::run ? e.lines() : 1;
    tail_bytes += e.bytes;
    return false;
  }
  const std::string_view text = without_newline(piece);
  const head_fields f = read_head(text);
  head& h = heads.emplace_back();
  head_more& m = more.emplace_back();
  h.id_hash = f.id_hash;
  h.text_bytes_in = f.text_bytes_in;
  std::memcpy(h.id, f.id, sizeof h.id);
  h.last_time = f.last_time;
  h.sno = f.sno;
  h.id_bytes = f.id_bytes;
  // The message this header closes, opened by the header before, is
  // scored as the scan would score it.
  if (heads.size() == 1) {
    first_lines = tail_lines;
    first_bytes = tail_bytes;
  } else if (tail_lines != 0) {
    body_ave = body_average(static_cast<int64_t>(tail_bytes), static_cast<int64_t>(tail_lines));
    body_shape = static_cast<uint8_t>(shape_points(static_cast<int64_t>(tail_lines), body_ave));
    has_body = true;
    m.ave = body_ave;
    h.point = static_cast<uint8_t>(open_points + body_shape);
  } else if (has_body) {
    m.ave = body_ave;
    h.point = static_cast<uint8_t>(open_points + body_shape);
  } else {
    h.point = static_cast<uint8_t>(carried | open_points);
  }
  open_points = f.number_points;
  if (f.sno != 0 && f.sno < min_sno) min_sno = f.sno;
  if (f.sno > max_sno) max_sno = f.sno;
  tail_lines = tail_bytes = 0;
  m.text_bytes = static_cast<uint8_t>(f.text_bytes);
  if (e.type() == block_event::assembled) {
    m.in_texts = true;
    m.text_at = static_cast<uint32_t>(texts.size());
    texts.append(text.substr(f.text_at, f.text_bytes));
  } else {
    m.text_at = e.at + f.text_at;
  }
  return false;
}

void home_digest::end(const text_block& b) { block_text = b.data(); }

std::size_t home_digest::bytes_held() const {
  return heads.capacity() * sizeof(head) + more.capacity() * sizeof(head_more) + texts.capacity();
}

const block_digester& home_digester() {
  static const home_digester_type digester;
  return digester;
}

int head_class(std::string_view line) { return is_head_line(line) ? 1 : 0; }

bool is_head_line(std::string_view line) {
  return line.size() > 23 && is_ascii_digit(static_cast<unsigned char>(line[0])) &&
         line[5] == '[' && line[8] == '/' && line[22] == ' ' &&
         is_ascii_letter(static_cast<unsigned char>(line[23]));
}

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
  _ddd.id.assign(h.id_text());
  _ddd.handle.assign(find_handle(r, _ddd.id, id_count));
  head_text.assign(text.substr(h.text_at, h.text_bytes));
}

int get_ftag(pelzo_run& r, std::size_t i, int id_count, int n) {
  const std::string& name = r.log_name[i];
  text_reader& file = r.logs;
  // Runs of body lines are counted whole; the headers come one at a time,
  // but where a block read through on its thread stands for the rest of it.
  const bool digested = r.whole_runs && r.digest_blocks;
  read_rule rule = home_lines;
  if (digested) {
    rule.note = nullptr;  // the digest reads the header lines itself
    rule.digester = &home_digester();
  }
  if (const os::status st = file.open(name, log_charsets, rule); !st.ok()) {
    r.con.errf("  --- %s を見つけられないのですが....(･･;) (%s)\n", r.con.shown(name).c_str(),
               st.reason().c_str());
    end_run();
  }
  for (std::size_t next = i + 1; next < r.log_name.size() && next <= i + 2; ++next)
    file.read_next(r.log_name[next], log_charsets, rule);
  log_scan s;
  // The body of the open message so far, kept in registers: the runs come
  // as a record in memory, each count taken from it on its own.
  int64_t body_lines = 0, body_bytes = 0;
  head_fields inline_read;  // of a header line that comes without notes
  std::string_view line;
  for (;;) {
    if (digested) {
      if (const home_digest* d = file.digest_here<home_digest>()) {
        n = take_digest(r, s, *d, id_count, n, body_lines, body_bytes);
        ++r.digests_taken;
        file.pass_digest();
      }
    }
    if (r.whole_runs) {
      const text_reader::line_run run = file.skip_plain();
      body_lines += static_cast<int64_t>(run.lines);
      body_bytes += static_cast<int64_t>(run.bytes);
    }
    if (!file.next(line)) break;
    const bool head = file.piece_class() >= 0 ? file.piece_class() == 1 : is_head_line(line);
    if (!head) {
      ++body_lines;
      body_bytes += static_cast<int64_t>(line.size());
      continue;
    }
    const head_fields* h = file.notes<head_fields>();
    if (!h) {
      inline_read = read_head(without_newline(line));
      h = &inline_read;
    }
    // The text lies in the line, which read_head left it in.
    n = take_head(r, s, *h, line.data() + h->text_at, id_count, n, body_lines, body_bytes);
  }
  end_if_unread(r.con, name, file.read_error());
  if (s.head_count != 0) n = close_message(r, s, id_count, n, body_lines, body_bytes);
  r.log_mes = s.head_count - 1;
  return n;
}

int16_t body_average(int64_t bytes, int64_t lines) {
  if (lines == 0) return 0;
  // Counts are never negative; most fit in 32 bits, whose division is quicker.
  if (static_cast<uint64_t>(bytes | lines) <= 0xFFFFFFFFu)
    return static_cast<int16_t>(static_cast<uint32_t>(bytes) / static_cast<uint32_t>(lines));
  return static_cast<int16_t>(bytes / lines);
}

int mes_point(uint16_t sno, int64_t lines, int64_t bytes) {
  return number_points(sno) + shape_points(lines, body_average(bytes, lines));
}

int repost_bonus(int32_t previous, int32_t next) {
  auto d = static_cast<int32_t>(static_cast<uint32_t>(next) - static_cast<uint32_t>(previous));
  // One point for each bound it is within, counted without a branch: the
  // differences of a log follow no pattern a branch could learn.
  return (d <= 60) + (d <= 1800) + (d <= 3600) + (d <= 7200) + (d <= 10800);
}
