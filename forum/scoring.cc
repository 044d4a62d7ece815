#include "forum/scoring.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/records/decimal.h"
#include "common/records/same_bytes.h"
#include "common/text/fields.h"
#include "common/charset/sjis.h"
#include "forum/classifier.h"
#include "forum/handle_check.h"
#include "forum/log_reader.h"
#include "forum/point_table.h"
#include "forum/poster_runs.h"

namespace {

int32_t add32(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

po_rec* merge_message(korvanel_run& r, uint16_t sno, std::string_view id, uint64_t id_hash,
                      std::string_view handle, int32_t time, int32_t point);

// Room for a message's line of at most `bytes` bytes: the run's line buffer,
// which only grows, so that no line is cleared before it is written.
char* line_room(korvanel_run& r, std::size_t bytes) {
  if (r.line_buffer.size() < bytes) r.line_buffer.resize(std::max<std::size_t>(bytes, 256));
  return r.line_buffer.data();
}

}  // namespace

// Counts come one after another: the text of the count before has its last
// digit turned, and a nine carries. The text, of at most eight bytes up to
// 9,999,999, is turned in a register and stored whole, so that the next
// count reads back a word written as a word, not one written a byte at a
// time; a longer one (or a count that does not follow) is written anew.
char* put_line_count(char* p, int16_t keta, uint64_t count, korvanel_run::count_text& c) {
  if (keta < 3 || keta > 5) return p;
  if constexpr (std::endian::native == std::endian::little) {
    if (count == c.value + 1 && c.bytes > 1 && c.bytes <= 8) {
      uint64_t w;
      std::memcpy(&w, c.text, 8);
      std::size_t i = c.bytes;
      auto at = [&w](std::size_t k) { return static_cast<unsigned char>(w >> (8 * k)); };
      auto put = [&w](std::size_t k, unsigned char v) {
        w = (w & ~(uint64_t{0xFF} << (8 * k))) | (uint64_t{v} << (8 * k));
      };
      while (i > 1 && at(i - 1) == '9') put(--i, '0');
      // A digit to turn, or a blank in front of the digits (the count grew
      // a digit within its five); else it grows past them, written anew.
      if (i > 1) {
        put(i - 1, at(i - 1) == ' ' ? '1' : static_cast<unsigned char>(at(i - 1) + 1));
        std::memcpy(c.text, &w, 8);
        std::memcpy(p, &w, 8);
        c.value = count;
        return p + c.bytes;
      }
    }
  }
  c.text[0] = ' ';
  c.bytes = static_cast<uint8_t>(put_number(c.text + 1, static_cast<int64_t>(count), 5, ' ') - c.text);
  c.value = count;
  std::memcpy(p, c.text, sizeof c.text);
  return p + c.bytes;
}

[[gnu::flatten]] message_price price_message(const message_header& h, int xm, console& con,
                                             bool trace) {
  int mn = 0, xk = 3;
  if (!trace && meme_rows_apply(h.p_keta, xm))
    chk_meme_rows(h.p_sno, h.p_keta, xm, mn, xk);
  else
    chk_meme(h.p_sno, h.p_keta, xm, mn, xk, con, trace);
  const int id_bonus = id_chk(h.mix_flag != 0, h.p_id, h.p_sno);
  if (id_bonus) mn = row_id_match;  // the ID match replaces the pattern
  bool online = false;
  return {id_bonus + row_points(mn, xk) + line_point(h.p_bytes, h.p_lines, online), mn};
}

void p2po(korvanel_run& r) {
  const message_header& h = r.hd;
  if (h.p_lines == 0) return;
  const message_price price = price_message(h, r.xm, r.con, r.opt.debug1);
  r.online_flag = 0;
  credit_message(r, h.p_sno, h.p_keta, h.p_id, id_index::hash(h.p_id), h.p_handle, h.p_time,
                 price);
}

bool prints_message_lines(const options& opt, const run_flags& flags) {
  return opt.putfil == 2 || opt.id || flags.show_max || flags.show_avg;
}

std::size_t line_tail_room(message_price price, std::string_view id, std::string_view handle,
                           std::string_view mark) {
  // ":NO.  " and five digits and a blank, "Point:" and an int32_t and a
  // blank, the row name padded to 10, " ID:" and the ID padded to 8,
  // " Handle:", a blank and the line end: 62 bytes and the texts.
  return 64 + row_name(price.mn).size() + id.size() + handle.size() + mark.size();
}

char* put_line_tail(char* p, uint16_t sno, int16_t keta, message_price price, std::string_view id,
                    std::string_view handle, std::string_view mark, std::size_t& id_at,
                    std::size_t& handle_at) {
  char* const start = p;
  if (keta >= 3 && keta <= 5) {
    p = std::string_view(":NO.  ").substr(0, static_cast<std::size_t>(9 - keta)).copy(p, 6) + p;
    p = put_number(p, sno, keta, '0');
    *p++ = ' ';
  }
  p = std::string_view("Point:").copy(p, 6) + p;
  p = put_number(p, price.point, 6, ' ');
  *p++ = ' ';
  p = put_text(p, row_name(price.mn), 10, true);
  p = std::string_view(" ID:").copy(p, 4) + p;
  p = put_text(p, id, 8, false);
  id_at = static_cast<std::size_t>(p - start) - id.size();
  p = std::string_view(" Handle:").copy(p, 8) + p;
  handle_at = static_cast<std::size_t>(p - start);
  p = handle.copy(p, handle.size()) + p;
  *p++ = ' ';
  p = mark.copy(p, mark.size()) + p;
  *p++ = '\n';
  return p;
}

void note_best(poster_tally& t, uint16_t sno, std::string_view id, std::string_view handle,
               int32_t time, int32_t point) {
  if (point > t.ktmax.point) {
    t.ktmax.sno = sno;
    t.ktmax.id.assign(id);
    t.ktmax.handle.assign(handle);
    t.ktmax.point = point;
    t.ktmax.last_time = time;
  }
}

void put_message_line(korvanel_run& r, int16_t keta, std::string_view tail) {
  // Not put together for an output that takes no more (a closed pipe).
  if (r.con.out_failed()) return;
  char* const start = line_room(r, 32 + tail.size());
  char* p = put_line_count(start, keta, r.tally.total_mes, r.line_count);
  p = tail.copy(p, tail.size()) + p;
  r.con.out(std::string_view(start, static_cast<std::size_t>(p - start)));
}

void put_made_lines(korvanel_run& r, std::string_view texts, const kept_line* lines,
                    std::size_t n) {
  // The lines are written in place together, a few at a time (the count is
  // ASCII, the same in either character set), each tail
  // moved 32 bytes at a time into the room beyond it that the next line
  // writes over; only the texts' last bytes are moved exactly, so that
  // nothing is read past them.
  constexpr std::size_t at_once = 128;
  poster_tally& t = r.tally;
  for (std::size_t i = 0; i < n;) {
    const std::size_t k = std::min(n - i, at_once);
    std::size_t room = 0;
    for (std::size_t j = i; j < i + k; ++j) room += lines[j].bytes + std::size_t{24 + 32};
    char* p = r.con.out_made_room(room);
    if (!p) {
      t.total_mes += n - i;
      return;
    }
    for (std::size_t j = i; j < i + k; ++j) {
      if (j + 4 < n) __builtin_prefetch(texts.data() + lines[j + 4].at);
      const kept_line& l = lines[j];
      t.total_mes += 1;
      p = put_line_count(p, l.keta, t.total_mes, r.line_count);
      const char* from = texts.data() + l.at;
      if (l.at + std::size_t{l.bytes} + 32 <= texts.size()) {
        for (std::size_t b = 0; b < l.bytes; b += 32) std::memcpy(p + b, from + b, 32);
      } else {
        std::memcpy(p, from, l.bytes);
      }
      p += l.bytes;
    }
    r.con.out_made_end(p);
    i += k;
  }
}

void credit_message(korvanel_run& r, uint16_t sno, int16_t keta, std::string_view id,
                    uint64_t id_hash, std::string_view handle, int32_t time, message_price price) {
  poster_tally& t = r.tally;
  note_best(t, sno, id, handle, time, price.point);
  t.total_point = add32(t.total_point, price.point);
  t.total_mes += 1;

  // " %5u:NO.%05u " (the number as wide as the log's), then
  // "Point:%6ld %-10s ID:%8s Handle:%s %s\n", written in place; not put
  // together for an output that takes no more (a closed pipe).
  if (prints_message_lines(r.opt, r.flags) && !r.con.out_failed()) {
    const std::string_view mark = handle_mark(r, id, handle);
    char* const start = line_room(r, 32 + line_tail_room(price, id, handle, mark));
    char* p = put_line_count(start, keta, t.total_mes, r.line_count);
    std::size_t id_at = 0, handle_at = 0;
    p = put_line_tail(p, sno, keta, price, id, handle, mark, id_at, handle_at);
    r.con.out(std::string_view(start, static_cast<std::size_t>(p - start)));
  }
  po_add(r, sno, id, id_hash, handle, time, price.point);
}

void online_view(korvanel_run& r) {
  const message_header& h = r.hd;
  int eye = 0, line = 0;
  int32_t points = 0;
  if (h.p_lines != 0) {
    uint64_t per_line = h.p_bytes / h.p_lines;
    int mn = 0, xk = 3;
    chk_meme(h.p_sno, h.p_keta, r.xm, mn, xk, r.con, r.opt.debug1);
    r.del_flag = static_cast<int16_t>(del_chk(h.p_title));
    line = line_point(r, h.p_bytes, h.p_lines);
    eye = row_points(mn, xk);
    points = eye + line;

    console& c = r.con;
    c.out(r.del_flag ? "■" : "□");
    c.outf("[%05u]/[%05u] id:[%s] handle:[%s] < %ld >\ntilte:[%s]", h.p_sno, h.p_no2,
           h.p_id.c_str(), h.p_handle.c_str(), static_cast<long>(h.p_time), h.p_title.c_str());
    if (int id_bonus = id_chk(r, h.p_id, h.p_sno)) c.outf(" ID〓NO.[%d]", id_bonus);
    if (r.online_flag) c.out("▲ Online !!▼");
    c.outf("\nForum:%2d [%s %s] %05llu bytes/%05llu line [%2llu]bytes/line\n", h.p_forum,
           h.p_ydd.c_str(), h.p_hm.c_str(), ull(h.p_bytes), ull(h.p_lines), ull(per_line));
    c.outf("  ------  %d 桁「%s」point - eye(%d)line(%d) です。------\n\n", h.p_keta,
           row_name(mn).data(), eye, line);
    r.del_flag = 0;
    r.online_flag = 0;
  }
  poster_tally& t = r.tally;
  if (points > t.ktmax.point) {
    t.ktmax.sno = h.p_sno;
    t.ktmax.id = h.p_id;
    t.ktmax.handle = h.p_handle;
    t.ktmax.point = points;
    t.ktmax.last_time = h.p_time;
    t.ktmax.hchange = 0;
  }
  t.total_point = add32(t.total_point, points);
  t.total_mes += 1;
}

int line_point(korvanel_run& r, uint64_t chars, uint64_t lines) {
  bool online = false;
  const int points = line_point(chars, lines, online);
  if (online) r.online_flag = 1;
  return points;
}

int line_point(uint64_t chars, uint64_t lines, bool& online) {
  int points = 0;
  if (lines >= 250)
    points = 4;
  else if (lines >= 200)
    points = 3;
  else if (lines >= 150)
    points = 2;
  else if (lines >= 100)
    points = 1;
  if (chars <= 200 || lines <= 10) {
    points += 3;
    online = true;
  }
  // chars / lines >= 30 without a division: chars >= 30 * lines, where that
  // product fits.
  constexpr uint64_t product_max = ~uint64_t{0} / 30;
  if (lines != 0 && (lines <= product_max ? chars >= 30 * lines : chars / lines >= 30)) points += 3;
  return points;
}

int id_chk(const korvanel_run& r, std::string_view id, uint16_t sno) {
  return id_chk(r.hd.mix_flag != 0, id, sno);
}

int id_chk(bool mix, std::string_view id, uint16_t sno) {
  if (mix) return 0;
  std::string_view digits = id.size() > 3 ? id.substr(3, 5) : std::string_view();
  return dec_value(digits) == static_cast<int32_t>(sno) ? 5 : 0;
}

int del_chk(std::string_view title) { return sjis_contains(title, "発言者削除") ? 1 : 0; }

void po_add(korvanel_run& r, const po_rec& po) {
  po_add(r, po.sno, po.id, id_index::hash(po.id), po.handle, po.last_time, po.point);
}

void po_add(korvanel_run& r, uint16_t sno, std::string_view id, uint64_t id_hash,
            std::string_view handle, int32_t time, int32_t point) {
  merge_message(r, sno, id, id_hash, handle, time, point);
}

void po_add_run(korvanel_run& r, const poster_runs& p, std::size_t i) {
  const poster_run& run = p.runs[i];
  po_rec* e = merge_message(r, run.sno, run.id, run.id_hash, run.handle, run.time, run.point);
  if (!e || run.later == 0) return;
  e->mes = static_cast<int16_t>(e->mes + static_cast<uint16_t>(run.later));
  e->point = static_cast<int32_t>(static_cast<uint32_t>(e->point) + run.later_points);
  e->hchange = static_cast<int16_t>(e->hchange + run.later_changes);
  const std::string_view last = p.last_handle(run);
  if (!same_bytes(e->handle, last)) e->handle.assign(last);
  e->sno = run.last_sno;
  e->last_time = run.last_time;
}

namespace {

// po_add: the entry the message went to, or null for a message without ID.
po_rec* merge_message(korvanel_run& r, uint16_t sno, std::string_view id, uint64_t id_hash,
                      std::string_view handle, int32_t time, int32_t point) {
  poster_tally& t = r.tally;
  // An empty ID marks the end of the used entries, so no poster can hold it:
  // such a message counts in the run's totals only.
  if (id.empty()) return nullptr;
  long i = t.find(id, id_hash);
  if (i < 0) {
    po_rec& e = t.po_tab.emplace_back();
    e.sno = sno;
    e.id.assign(id);
    e.handle.assign(handle);
    e.last_time = time;
    e.mes = 1;
    e.point = point;
    e.hchange = 0;
    return &e;
  }
  po_rec& e = t.po_tab[static_cast<std::size_t>(i)];
  e.mes = static_cast<int16_t>(e.mes + 1);
  if (same_bytes(e.handle, handle)) {
    e.point = add32(e.point, point);
  } else {
    e.point = add32(e.point, 3 * static_cast<int64_t>(point));
    e.handle.assign(handle);
    e.hchange = static_cast<int16_t>(e.hchange + 1);
  }
  e.point = add32(e.point, time_bonus(e.last_time, time));
  e.point = add32(e.point, seq_bonus(e.sno, sno));
  e.sno = sno;
  e.last_time = time;
  return &e;
}

}  // namespace

int time_bonus(int32_t previous, int32_t next) {
  auto d = static_cast<int32_t>(static_cast<uint32_t>(next) - static_cast<uint32_t>(previous));
  if (d <= 60) return 3;
  if (d <= 3600) return 2;
  if (d <= 10800) return 1;
  return 0;
}

int seq_bonus(uint16_t previous, uint16_t next) { return next == previous + 1 ? 2 : 0; }
