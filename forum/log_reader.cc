#include "forum/log_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "common/records/decimal.h"
#include "common/records/log_time.h"
#include "common/charset/sjis.h"
#include "forum/handle_check.h"
#include "forum/scoring.h"

namespace {

constexpr std::size_t id_max = 9;       // bytes of p_id
constexpr std::size_t handle_max = 17;  // bytes of p_handle
constexpr std::size_t title_max = 39;   // bytes of p_title
constexpr std::size_t mix_id_max = 10;  // bytes of the mix ID

bool at(std::string_view s, std::size_t col, char c) { return col < s.size() && s[col] == c; }

bool digits_at(std::string_view s, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i <= to; ++i)
    if (i >= s.size() || !is_ascii_digit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

bool letters_at(std::string_view s, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i <= to; ++i)
    if (i >= s.size() || !is_ascii_letter(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// The bytes of columns [from, from + n) that the line has.
std::string_view columns(std::string_view s, std::size_t from, std::size_t n) {
  return from < s.size() ? s.substr(from, n) : std::string_view();
}

std::string_view without_newline(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The title of a mix message, from its first body line.
std::string_view mix_title(std::string_view line) {
  constexpr std::string_view title_mark = "標題：";
  if (line.starts_with("標題： ")) {
    std::string_view rest = line.substr(title_mark.size());
    std::size_t i = 0;
    while (i < rest.size() && is_c_space(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !is_c_space(rest[j])) ++j;
    return sjis_cut(rest.substr(i, j - i), title_max);
  }
  if (line.starts_with("** 著者が消去")) return "発言者削除";
  return "- な  し -";
}

// Splits a line the way strtok splits a copy of it in place: a run of
// delimiters is skipped, the delimiter that ends a token becomes a string end,
// and once a token runs to the end of the text (or to a NUL byte) nothing
// remains. The line itself is left alone; the string ends are remembered.
class splitter {
 public:
  explicit splitter(std::string_view text) : text_(text) {}

  std::string_view token(char delim) {
    if (next_ == none) return {};
    const std::size_t size = text_.size();
    while (next_ < size && text_[next_] == delim) ++next_;
    if (next_ == size || text_[next_] == '\0') {
      next_ = none;
      return {};
    }
    const std::size_t start = next_;
    while (next_ < size && text_[next_] != delim && text_[next_] != '\0') ++next_;
    std::string_view found = text_.substr(start, next_ - start);
    if (next_ < size && text_[next_] == delim) {
      ends_[end_count_++] = next_;
      ++next_;
    } else {
      next_ = none;
    }
    return found;
  }

  // At most `max` bytes of the text from column `col` on, up to the first
  // string end at or after it: one the split made, a NUL byte or the text's
  // end. `col` must lie within the text.
  std::string_view from_column(std::size_t col, std::size_t max) const {
    std::size_t stop = std::min(text_.size(), col + max);
    for (std::size_t i = 0; i < end_count_; ++i)
      if (ends_[i] >= col && ends_[i] < stop) stop = ends_[i];
    return up_to_nul(text_.substr(col, stop - col));
  }

  // At most `max` bytes of what follows the byte that ended the last token,
  // up to a NUL byte.
  std::string_view rest(std::size_t max) const {
    return next_ == none ? std::string_view() : up_to_nul(text_.substr(next_, max));
  }

 private:
  static constexpr std::size_t none = std::string_view::npos;
  static constexpr std::size_t tokens_max = 4;  // a header is split in four tokens

  static std::string_view up_to_nul(std::string_view s) { return s.substr(0, s.find('\0')); }

  std::string_view text_;
  std::size_t next_ = 0;
  std::size_t ends_[tokens_max] = {};
  std::size_t end_count_ = 0;
};

// What a forum header line gives, split as strtok splits a copy of it: the
// message numbers, the ID token, the handle (its column up to the next
// string end, at most handle_max bytes) and what follows the handle's first
// word (at most title_max + 1 bytes, as much as sjis_cut looks at).
struct header_fields {
  std::size_t slash = 0;  // the first '/', npos for none
  uint16_t sno = 0;
  uint16_t no2 = 0;
  std::string_view id;
  std::string_view handle;
  std::string_view rest;
};

std::size_t handle_column(std::size_t slash) { return slash == 5 ? 22 : 20; }

void split_by_tokens(std::string_view text, header_fields& f) {
  f.slash = text.find('/');
  splitter split(text);
  f.sno = dec_u16(split.token('/'));
  f.no2 = dec_u16(split.token(' '));
  f.id = split.token(' ');
  split.token(' ');  // the handle's first word
  // The handle may end inside a token when the columns do not line up.
  std::size_t col = handle_column(f.slash);
  if (col < text.size()) f.handle = split.from_column(col, handle_max);
  f.rest = split.rest(title_max + 1);
}

// Reads the n bytes from `from` as digits into `value`; false when one of
// them is no digit. The bytes must lie within the text.
bool read_digits(std::string_view s, std::size_t from, std::size_t n, uint16_t& value) {
  uint32_t v = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    unsigned digit = static_cast<unsigned char>(s[i]) - unsigned{'0'};
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  value = static_cast<uint16_t>(v);
  return true;
}

bool is_blank_or_nul(char c) { return c == ' ' || c == '\0'; }

// The fields of a header laid out the usual way, read from their columns:
// the number (3 or 5 digits), '/', 5 digits, a blank, an ID of 8 bytes, two
// blanks. False for any other line, which split_by_tokens then reads; where
// both read a line they agree.
bool split_at_columns(std::string_view text, header_fields& f, bool with_rest) {
  std::size_t k = text.size() > 5 && text[5] == '/' ? 5 : 3;
  std::size_t id_at = k + 7, blanks_at = id_at + 8;
  if (text.size() <= blanks_at + 1 || text[k] != '/' || text[k + 6] != ' ' ||
      text[blanks_at] != ' ' || text[blanks_at + 1] != ' ' || !read_digits(text, 0, k, f.sno) ||
      !read_digits(text, k + 1, 5, f.no2))
    return false;
  for (std::size_t i = id_at; i < blanks_at; ++i)
    if (is_blank_or_nul(text[i])) return false;
  f.slash = k;
  f.id = text.substr(id_at, 8);
  // The handle's first word follows the blanks; the handle column lies in
  // them or at the word, so the handle ends where the word does.
  std::size_t word = blanks_at + 2;
  while (word < text.size() && text[word] == ' ') ++word;
  std::size_t end = word;
  while (end < text.size() && !is_blank_or_nul(text[end])) ++end;
  std::size_t col = handle_column(k);
  f.handle = text.substr(col, std::min(end - col, handle_max));
  if (with_rest && word < text.size() && text[word] != '\0' && end < text.size() &&
      text[end] == ' ') {
    std::string_view rest = text.substr(end + 1, title_max + 1);
    f.rest = rest.substr(0, rest.find('\0'));
  }
  return true;
}

// The forum number of a date line, "( 8)" or "(12)", which the decimal
// conversion reads from column 1 on; read directly when it is that.
int16_t forum_number(std::string_view s) {
  if (s.size() > 3 && s[3] == ')' && is_ascii_digit(static_cast<unsigned char>(s[2]))) {
    if (s[1] == ' ') return static_cast<int16_t>(s[2] - '0');
    if (is_ascii_digit(static_cast<unsigned char>(s[1])))
      return static_cast<int16_t>((s[1] - '0') * 10 + (s[2] - '0'));
  }
  return dec_i16(columns(s, 1, std::string_view::npos));
}

// Without `with_title` the title is left empty, for a reader that takes it
// up later, if at all.
forum_header read_forum_header(std::string_view text, bool with_title = true) {
  header_fields f;
  if (!split_at_columns(text, f, with_title)) split_by_tokens(text, f);
  forum_header h;
  h.sno = f.sno;
  h.no2 = f.no2;
  h.keta = static_cast<int16_t>(f.slash);
  h.stars = f.id == "********";
  h.id = span::of(text, f.id.substr(0, id_max));
  h.handle = span::of(text, f.handle);
  if (with_title) h.title = span::of(text, sjis_cut(f.rest, title_max));
  return h;
}

date_fields read_date_line(std::string_view s) {
  char hms[8];
  return {forum_number(s), log_time(columns(s, 7, 8), with_zero_seconds(columns(s, 16, 5), hms))};
}

mix_header read_mix_header(std::string_view s) {
  std::size_t c = 0;
  // The words are a few bytes long: looked through in place, not by a call.
  auto to_blank = [&] {
    while (c < s.size() && s[c] != ' ') ++c;
  };
  auto skip = [&](std::size_t n) { c = c + n < s.size() ? c + n : s.size(); };
  auto take = [&](std::size_t n) { return s.substr(c, n); };

  mix_header m;
  to_blank();
  skip(1);
  m.number = dec_u16(s.substr(c));
  to_blank();
  skip(1);
  std::size_t id_start = c;
  while (c < s.size() && s[c] != ' ' && c - id_start < mix_id_max) ++c;
  m.id = span::of(s, s.substr(id_start, c - id_start));
  skip(1);
  to_blank();
  skip(2);
  to_blank();
  skip(1);
  to_blank();
  skip(1);
  skip(4);  // the weekday is not used
  std::string_view month = take(3);
  skip(4);
  int32_t day = dec_value(s.substr(c));
  skip(3);
  m.time = span::of(s, take(8));
  skip(9);
  std::string_view year = take(4);
  const std::string_view ydd = make_ydd(month, day, year, m.ydd);
  m.ydd_bytes = static_cast<uint8_t>(ydd.size());
  m.seconds = log_time(ydd, m.time.in(s));
  return m;
}

// xm follows the digit length of the message numbers, unless /Mirt fixed it.
template <class Run>
void follow_digit_length(Run& r) {
  if (!r.opt.xm_fixed) r.xm = r.hd.p_keta > 3 ? r.hd.p_keta - 1 : 3;
}

template <class Run>
void range_test(Run& r, const char* trace, bool clear_mix) {
  message_header& h = r.hd;
  if (h.p_sno < r.opt.st || h.p_sno > r.opt.ed) {
    h.tr = 0;
    if (clear_mix) h.mix_flag = 0;
    if (r.opt.debug2)
      r.con.errf("%s-- skip -- opt.st[%u] opt.ed[%u] p_sno[%u]\n", trace, r.opt.st, r.opt.ed,
                 h.p_sno);
  }
}

}  // namespace

void take_line(korvanel_run& r, std::string_view line) {
  take_line(r, line, sjis_char_count(line));
}

template <class Run>
void take_line(Run& r, std::string_view line, std::size_t chars, int cls,
               const piece_notes* notes) {
  int kind = line_type_of(r, cls >= 0 ? cls : line_class(line));
  body_count(r, line, kind, chars);
  get_header(r, line, kind, notes);
  follow_digit_length(r);
}

template <class Run>
void take_plain_lines(Run& r, std::size_t lines, std::size_t chars) {
  if (lines == 0) return;
  message_header& h = r.hd;
  if (h.tr == 3) {
    h.line_count += lines;
    h.char_count += chars;
  }
  follow_digit_length(r);
}

void end_of_log(korvanel_run& r) {
  message_header& h = r.hd;
  h.p_lines = h.line_count;
  h.p_bytes = h.char_count;
  if (r.opt.st <= h.p_sno && h.p_sno <= r.opt.ed && h.tr == 3) {
    if (r.opt.debug1 || r.opt.debug2) r.con.errf("  ---- last out ! ---- tr[%d]\n", h.tr);
    score_message(r);
    h.p_lines = 0;
    h.tr = 0;
  }
}

namespace {

// Whether `mark`, which ends in a comma, stands in `line` at a character
// boundary with its comma at `comma`: as sjis_contains finds it, where the
// lead-range bytes just before it are even in number (its characters are
// whole, their bytes being the line's).
bool mark_ends_at(std::string_view line, std::size_t comma, std::string_view mark) {
  const std::size_t n = mark.size();
  if (comma + 1 < n) return false;
  const std::size_t at = comma + 1 - n;
  if (std::memcmp(line.data() + at, mark.data(), n) != 0) return false;
  std::size_t leads = 0;
  while (leads < at && sjis_is_lead(static_cast<unsigned char>(line[at - 1 - leads]))) ++leads;
  return leads % 2 == 0;
}

// A mix header holds all three of its marks. Each ends in a comma, which
// Japanese text seldom has: the marks are looked for where commas are, in
// one pass.
bool has_mix_marks(std::string_view line) {
  bool number = false, from = false, length = false;
  for (std::size_t c = line.find(','); c != std::string_view::npos; c = line.find(',', c + 1)) {
    number = number || mark_ends_at(line, c, "番,");
    from = from || mark_ends_at(line, c, "から,");
    length = length || mark_ends_at(line, c, "文字,");
  }
  return number && from && length;
}

}  // namespace

int line_class(std::string_view line) {
  if (at(line, 3, '/') || at(line, 5, '/')) {
    if (!digits_at(line, 0, 2)) return class_ordinary;
    if (at(line, 9, ' ') && letters_at(line, 10, 12)) return class_short_header;
    if (at(line, 11, ' ') && letters_at(line, 12, 14)) return class_long_header;
    return class_slash;
  }
  if (has_mix_marks(line)) return class_mix_header;
  if (line.empty()) return class_ordinary;
  switch (line[0]) {
    case '(':
      if (at(line, 3, ')') && at(line, 9, '/') && at(line, 12, '/') && at(line, 18, ':'))
        return class_date;
      break;
    case '-':
      if (line.starts_with("----------")) return class_separator;
      break;
    case '=':
      if (line.starts_with("==========")) return class_end_mark;
      break;
  }
  return class_ordinary;
}

bool take_line_notes(std::string_view line, int cls, piece_notes& notes) {
  const std::string_view text = without_newline(line);
  switch (cls) {
    case class_short_header:
    case class_long_header:
      notes.put(read_forum_header(text));
      return true;
    case class_date:
      notes.put(read_date_line(text));
      return true;
    case class_mix_header:
      notes.put(read_mix_header(text));
      return true;
    default:
      return false;
  }
}

int forum_line_class(std::string_view line) {
  const int cls = line_class(line);
  return cls == class_separator ? cls | read_rule::alone_next : cls;
}

template <class Run>
int line_type_of(Run& r, int line_class) {
  switch (line_class) {
    case class_slash:
      r.hd.mix_flag = 0;
      return kind_ordinary;
    case class_short_header:
      r.hd.mix_flag = 0;
      return kind_short_header;
    case class_long_header:
      r.hd.mix_flag = 0;
      return kind_long_header;
    case class_mix_header:
      r.hd.mix_flag = 1;
      return kind_mix_header;
    case class_date:
      return kind_date;
    case class_separator:
      return kind_separator;
    case class_end_mark:
      return r.hd.tr == 3 ? kind_end : kind_ordinary;
    default:
      return kind_ordinary;
  }
}

int line_type(korvanel_run& r, std::string_view line) { return line_type_of(r, line_class(line)); }

void body_count(korvanel_run& r, std::string_view line, int kind) {
  body_count(r, line, kind, sjis_char_count(line));
}

template <class Run>
void body_count(Run& r, std::string_view line, int kind, std::size_t chars) {
  message_header& h = r.hd;
  if (h.tr == 3 && kind == kind_ordinary) {
    ++h.line_count;
    if (h.mix_flag == 1 && h.line_count == 1) {
      h.p_title.assign(mix_title(line));
      if constexpr (std::is_same_v<Run, message_sim>) r.title_later = false;
    }
    h.char_count += chars;
  }
  if (h.tr == 1 && (kind == kind_date || kind == kind_separator)) {
    h.p_lines = h.line_count;
    h.line_count = 0;
    h.char_count = 0;
  }
  if ((kind == kind_short_header || kind == kind_long_header || kind == kind_end) && h.tr == 3) {
    h.p_lines = h.line_count;
    h.p_bytes = h.char_count;
    h.tr = 0;
    if (h.p_bytes != 0) score_message(r);
  }
}

template <class Run>
void get_header(Run& r, std::string_view line, int kind, const piece_notes* notes) {
  switch (kind) {
    case kind_short_header:
    case kind_long_header:
      get_forum(r, line, notes ? notes->get<forum_header>() : nullptr);
      break;
    case kind_mix_header:
      get_mix(r, line, notes ? notes->get<mix_header>() : nullptr);
      break;
    case kind_date:
      get_date(r, line, notes ? notes->get<date_fields>() : nullptr);
      break;
    case kind_separator:
      if ((line.size() == 11 || line.size() == 27) && r.hd.mix_flag == 1) r.hd.tr = 3;
      break;
    default:
      break;
  }
}

template <class Run>
void get_forum(Run& r, std::string_view line, const forum_header* noted) {
  message_header& h = r.hd;
  if (h.tr == 0) {
    const std::string_view text = without_newline(line);
    h.tr = 1;
    constexpr bool title_later = std::is_same_v<Run, message_sim>;
    const forum_header f = noted ? *noted : read_forum_header(text, !title_later);
    h.p_sno = f.sno;
    h.p_no2 = f.no2;
    if (f.stars) {
      h.tr = 0;
      return;
    }
    h.p_id.assign(f.id.in(text));
    h.p_handle.assign(f.handle.in(text));
    if constexpr (title_later)
      r.title_later = r.title_noted = true;
    else
      h.p_title.assign(f.title.in(text));
    h.p_keta = f.keta;
    if (r.opt.id && h.p_id != *r.opt.id) h.tr = 0;
  }
  range_test(r, "n.", false);
}

template <class Run>
void get_mix(Run& r, std::string_view line, const mix_header* noted) {
  message_header& h = r.hd;
  if (h.tr == 0) {
    h.tr = 1;
    const std::string_view s = without_newline(line);
    const mix_header m = noted ? *noted : read_mix_header(s);
    const std::string_view mix_id = m.id.in(s);
    if (r.opt.debug2)
      r.con.errf("get_mix ------opt.id[%s] g_id[%s]\n",
                 r.opt.id ? r.con.shown(*r.opt.id).c_str() : "(NULL)", std::string(mix_id).c_str());
    if (!r.opt.id || sjis_contains(mix_id, *r.opt.id)) {
      h.p_sno = m.number;
      h.p_id.assign(mix_id.substr(0, id_max));
      h.p_no2 = 0;
      h.p_handle.assign("-- mix --");
      h.p_forum = 0;
      h.p_hm.assign(m.time.in(s));
      h.p_ydd.assign(m.ydd, m.ydd_bytes);
      h.p_time = m.seconds;
      h.p_keta = 4;
    } else {
      h.tr = 0;
      h.mix_flag = 0;
    }
  }
  range_test(r, "m.", true);
}

template <class Run>
void get_date(Run& r, std::string_view line, const date_fields* noted) {
  message_header& h = r.hd;
  if (h.tr != 1) return;
  h.tr = 3;
  std::string_view s = without_newline(line);
  // The date and time texts are cut once, for the fields and for the time.
  const std::string_view ydd = columns(s, 7, 8);
  char hms[8];
  const std::string_view hm = with_zero_seconds(columns(s, 16, 5), hms);
  h.p_forum = noted ? noted->forum : forum_number(s);
  h.p_ydd.assign(ydd);
  h.p_hm.assign(hm);
  h.p_time = noted ? noted->time : log_time(ydd, hm);
}

std::string_view make_ydd(std::string_view month, int32_t day, std::string_view year, char (&ydd)[8]) {
  static constexpr std::string_view months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int m = 0;
  for (int i = 0; i < 12; ++i) {
    if (month == months[i]) {
      m = i + 1;
      break;
    }
  }
  auto digit = [](int32_t v) { return static_cast<char>('0' + v); };
  ydd[0] = year.size() > 2 ? year[2] : '\0';
  ydd[1] = year.size() > 3 ? year[3] : '\0';
  ydd[2] = '/';
  ydd[3] = m < 10 ? '0' : '1';
  ydd[4] = m < 10 ? digit(m) : digit(m - 10);
  ydd[5] = '/';
  ydd[6] = day < 10 ? '0' : digit(day / 10);
  ydd[7] = day < 10 ? digit(day) : digit(day % 10);
  // Like the C string it stands for, the text ends at a zero byte.
  std::size_t n = 0;
  while (n < sizeof ydd && ydd[n] != '\0') ++n;
  return std::string_view(ydd, n);
}

void score_message(korvanel_run& r) {
  if (r.opt.putfil == 1)
    online_view(r);
  else
    p2po(r);
}

// --- Blocks read whole on the reading threads -----------------------------

namespace {

class forum_digester final : public block_digester {
 public:
  explicit forum_digester(const korvanel_run& r)
      : opt_(r.opt),
        flags_(r.flags),
        xm_(r.opt.xm_fixed ? r.xm : 0),
        lines_(prints_message_lines(r.opt, r.flags)),
        utf8_lines_(lines_ && r.con.streams_in_utf8()),
        con_(r.con) {}

  void start(const text_block&, std::unique_ptr<block_digest>& held) const override {
    forum_digest& d = digest_to_fill<forum_digest>(held);
    gather_start(d.posters);
    d.count = 0;
    d.point_sum = 0;
    d.lines.clear();
    d.texts_end = 0;
    d.sim.emplace(message_sim{opt_, flags_, con_, {}, xm_, lines_, utf8_lines_});
  }

 private:
  const options opt_;
  const run_flags flags_;
  const int xm_;  // the level /Mirt fixed; else a header sets it
  const bool lines_;
  const bool utf8_lines_;
  console& con_;
};

}  // namespace

// Each event as the run's reader takes it (korvanel.cc): a run of plain
// lines whole, but for the line after a mix header's separator, which comes
// on its own; every other piece through take_line. Once the block's reader
// has finished its first message, the state after that piece is where the
// digest starts, and the messages from there on are kept instead of the
// events.
[[gnu::flatten]] bool forum_digest::take(const text_block& b, const block_event& e, std::size_t index,
                        std::string_view piece) {
  const bool kept = at_event == none;
  message_sim& s = *sim;
  if (e.type() == block_event::run) {
    block_event rest = e;
    while (rest.lines() && wants_next_line_whole(s)) {
      std::size_t chars = 0;
      const std::string_view line = b.split_run(rest, scratch, true, chars);
      take_line(s, line, chars, 0, nullptr);
    }
    if (rest.lines()) take_plain_lines(s, rest.lines(), rest.chars);
    return kept;
  }
  if (e.ordinary() && !wants_next_line_whole(s)) {
    take_plain_lines(s, 1, e.chars);
    return kept;
  }
  take_line(s, piece, e.chars, e.piece_class(), nullptr);
  if (s.title_noted) {
    s.title_noted = false;
    s.title_piece = e;
  }
  if (kept && s.finished != 0) {
    at_event = index + 1;
    take_title(b);
    at = {s.hd, s.xm};
    s.keep = this;
  }
  return kept;
}

void forum_digest::take_title(const text_block& b) {
  message_sim& s = *sim;
  if (!s.title_later) return;
  s.title_later = false;
  const std::string_view text = without_newline(b.piece_text(s.title_piece, scratch));
  s.hd.p_title.assign(read_forum_header(text).title.in(text));
}

void forum_digest::end(const text_block& b) {
  take_title(b);
  after = {sim->hd, sim->xm};
  gather_end();
}

void forum_digest::keep(const tally_message& m) {
  if (count == 0 || m.point > best.point) {
    best.id = m.id;
    best.handle = m.handle;
    best.sno = m.sno;
    best.time = m.time;
    best.point = m.point;
  }
  ++count;
  point_sum += static_cast<uint32_t>(m.point);
  gather_message(posters, m);
}

std::size_t forum_digest::bytes_held() const {
  return posters.bytes_held() + lines.capacity() * sizeof(line) +
         texts.capacity();
}


void score_message(message_sim& r) {
  ++r.finished;
  const message_header& h = r.hd;
  if (!r.keep || h.p_lines == 0) return;  // p2po prices no message without lines
  const message_price price = price_message(h, r.xm, r.con, false);
  forum_digest& d = *r.keep;
  d.keep({h.p_id, h.p_handle, id_index::hash(h.p_id), h.p_sno, h.p_time, price.point});
  if (r.lines) {
    // The line is made in CP932, in place or, to be converted for the
    // console, aside. A line that begins with its count (a blank) is made
    // for the console's character set, for console::out_made_room.
    const bool made = h.p_keta >= 3 && h.p_keta <= 5;
    const bool convert = made && r.utf8_lines;
    const std::string_view mark = handle_mark(r.flags, h.p_id, h.p_handle);
    const std::size_t room = line_tail_room(price, h.p_id, h.p_handle, mark);
    thread_local std::string aside;
    if (convert && aside.size() < room) aside.resize(room);
    char* const out = d.texts_room(convert ? cp932_to_utf8::room_for(room) + 4 : room);
    char* const start = convert ? aside.data() : out;
    std::size_t id_at = 0, handle_at = 0;
    const char* const stop =
        put_line_tail(start, h.p_sno, h.p_keta, price, h.p_id, h.p_handle, mark, id_at, handle_at);
    std::size_t bytes = static_cast<std::size_t>(stop - start);
    if (convert) {
      cp932_to_utf8 conversion;
      bytes = conversion.convert_into(std::string_view(start, bytes), out);
      bytes += conversion.finish_into(out + bytes);
    }
    d.lines.push_back({static_cast<uint32_t>(d.texts_end), static_cast<uint16_t>(bytes), h.p_keta, made});
    d.texts_end += bytes;
  }
}

std::unique_ptr<block_digester> forum_digester_for(const korvanel_run& r) {
  if (r.opt.debug1 || r.opt.debug2 || r.opt.putfil == 1 || r.flags.credit_mode) return nullptr;
  return std::make_unique<forum_digester>(r);
}

bool take_digest(korvanel_run& r, const forum_digest& d) {
  if (!(r.hd == d.at.hd && r.xm == d.at.xm)) return false;
  poster_tally& t = r.tally;
  // Each message as credit_message credits it: the best and the totals, its
  // line, its poster's entry. They touch nothing of each other, so the block
  // is credited a part at a time: the best of its messages, the sum of their
  // points, the lines, then each poster's run.
  if (d.count != 0) note_best(t, d.best.sno, d.best.id, d.best.handle, d.best.time, d.best.point);
  t.total_point = static_cast<int32_t>(static_cast<uint32_t>(t.total_point) + d.point_sum);
  if (prints_message_lines(r.opt, r.flags)) {
    // The lines were written on other threads: each is asked of the cache
    // a few lines ahead. Made lines go out together.
    const std::string_view texts(d.texts.data(), d.texts_end);
    const std::size_t n = d.lines.size();
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i;
      while (j < n && d.lines[j].made) ++j;
      if (j != i) {
        put_made_lines(r, texts, d.lines.data() + i, j - i);
        i = j;
        continue;
      }
      const forum_digest::line& l = d.lines[i];
      t.total_mes += 1;
      put_message_line(r, l.keta, texts.substr(l.at, l.bytes));
      ++i;
    }
  } else {
    t.total_mes += d.count;
  }
  // Each merge waits on the tally's memory, each read depending on the one
  // before; what later runs will read is asked for ahead.
  const std::vector<poster_run>& runs = d.posters.runs;
  const std::size_t n = runs.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 16 < n) __builtin_prefetch(t.first_slot(runs[i + 16].id_hash));
    if (i + 8 < n)
      if (const po_rec* e = t.guess(runs[i + 8].id_hash)) {
        __builtin_prefetch(e);
        __builtin_prefetch(reinterpret_cast<const char*>(e) + 64);
      }
    po_add_run(r, d.posters, i);
  }
  r.hd = d.after.hd;
  r.xm = d.after.xm;
  return true;
}

// The line reader for the run and for a block's digest.
template void take_line(korvanel_run&, std::string_view, std::size_t, int, const piece_notes*);
template void take_line(message_sim&, std::string_view, std::size_t, int, const piece_notes*);
template void take_plain_lines(korvanel_run&, std::size_t, std::size_t);
template void take_plain_lines(message_sim&, std::size_t, std::size_t);
template int line_type_of(korvanel_run&, int);
template void body_count(korvanel_run&, std::string_view, int, std::size_t);
template void get_header(korvanel_run&, std::string_view, int, const piece_notes*);
template void get_forum(korvanel_run&, std::string_view, const forum_header*);
template void get_mix(korvanel_run&, std::string_view, const mix_header*);
template void get_date(korvanel_run&, std::string_view, const date_fields*);
