#include "fuzz/reference_reader.h"

#include <cstring>

#include "common/records/decimal.h"
#include "common/system/platform.h"
#include "common/charset/sjis.h"
#include "homeparty/id_list.h"

namespace {

std::string_view without_newline(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

std::string_view or_empty(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// strtok's rules on a text of its own.
class in_place_splitter {
 public:
  explicit in_place_splitter(char* text) : next_(text) {}

  const char* token(char delim) {
    if (!next_) return nullptr;
    while (*next_ == delim) ++next_;
    if (!*next_) {
      next_ = nullptr;
      return nullptr;
    }
    char* start = next_;
    while (*next_ && *next_ != delim) ++next_;
    if (*next_) {
      *next_++ = '\0';
    } else {
      next_ = nullptr;
    }
    return start;
  }

  std::string_view rest() const { return next_ ? std::string_view(next_) : std::string_view(); }

 private:
  char* next_;
};

int piece(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  return dec_value(text.substr(at, 2));
}

}  // namespace

void reference_forum_header(message_header& h, const options& opt, std::string_view line) {
  std::string text(without_newline(line));
  std::size_t slash = text.find('/');
  h.tr = 1;
  in_place_splitter split(text.data());
  const char* sno = split.token('/');
  const char* no2 = split.token(' ');
  const char* id = split.token(' ');
  split.token(' ');
  h.p_sno = dec_u16(or_empty(sno));
  h.p_no2 = dec_u16(or_empty(no2));
  if (or_empty(id) == "********") {
    h.tr = 0;
    return;
  }
  h.p_id = or_empty(id).substr(0, 9);
  std::size_t handle_col = slash == 5 ? 22 : 20;
  h.p_handle = handle_col < text.size()
                   ? std::string_view(text.c_str() + handle_col).substr(0, 17)
                   : std::string_view();
  h.p_title = sjis_cut(split.rest(), 39);
  h.p_keta = static_cast<int16_t>(slash);
  if (opt.id && h.p_id != *opt.id) h.tr = 0;
}

void reference_date_line(message_header& h, std::string_view line) {
  h.tr = 3;
  std::string_view s = without_newline(line);
  h.p_forum = dec_i16(s.size() > 1 ? s.substr(1) : std::string_view());
  h.p_ydd = s.size() > 7 ? s.substr(7, 8) : std::string_view();
  h.p_hm = std::string(s.size() > 16 ? s.substr(16, 5) : std::string_view()) + ":00";
  h.p_time = reference_log_time(h.p_ydd, h.p_hm);
}

int32_t reference_log_time(std::string_view ydd, std::string_view hm) {
  int64_t t = os::local_calendar(1900 + piece(ydd, 0), piece(ydd, 3) - 1, piece(ydd, 6),
                                 piece(hm, 0), piece(hm, 3), piece(hm, 6));
  return static_cast<int32_t>(static_cast<uint32_t>(t));
}

void reference_parse_head(const pelzo_run& r, std::string_view line, int id_count, po_rec& _ddd,
                          std::string& head_text) {
  std::string_view text = without_newline(line);
  _ddd.sno = dec_u16(text.substr(0, 5));
  std::string hm = std::string(text.substr(15, 5)) + ":00";
  _ddd.last_time = reference_log_time(text.substr(6, 8), hm);
  _ddd.id = std::string(text.substr(23, 8));
  _ddd.handle = std::string(find_handle(r, _ddd.id, id_count));
  head_text = text.size() > 37 ? std::string(sjis_cut(text.substr(37), 39)) : std::string();
}
