#include "common/records/record_line.h"

#include <cstdio>

#include "common/records/decimal.h"

namespace {

constexpr char del = 0x7F;
constexpr char hex_digits[] = "0123456789ABCDEF";

// A NUL can only come from a decoded DEL "00"; written as it is, it would end
// the line's text for the reader.
bool breaks_line(char c) { return c == ',' || c == '\r' || c == '\n' || c == 0x1A || c == '\0'; }

bool is_special(char c) { return breaks_line(c) || c == del; }

bool needs_escape(std::string_view text) {
  if (text.empty() || text.front() == del) return true;
  for (char c : text)
    if (breaks_line(c)) return true;
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits like strtok with "," as the only delimiter.
class comma_fields {
 public:
  explicit comma_fields(std::string_view line) : rest_(line) {}
  std::string_view next() {
    std::size_t start = rest_.find_first_not_of(',');
    if (start == std::string_view::npos) {
      rest_ = {};
      return {};
    }
    rest_.remove_prefix(start);
    std::size_t stop = rest_.find(',');
    std::string_view field = rest_.substr(0, stop);
    rest_.remove_prefix(stop == std::string_view::npos ? rest_.size() : stop + 1);
    return field;
  }

 private:
  std::string_view rest_;
};

}  // namespace

std::string encode_text_field(std::string_view text) {
  if (!needs_escape(text)) return std::string(text);
  std::string out(1, del);
  for (char c : text) {
    if (is_special(c)) {
      auto b = static_cast<unsigned char>(c);
      out += del;
      out += hex_digits[b >> 4];
      out += hex_digits[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string decode_text_field(std::string_view field) {
  if (field.empty() || field.front() != del) return std::string(field);
  std::string out;
  for (std::size_t i = 1; i < field.size(); ++i) {
    if (field[i] == del && i + 2 < field.size() && hex_value(field[i + 1]) >= 0 &&
        hex_value(field[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(field[i + 1]) * 16 + hex_value(field[i + 2]));
      i += 2;
    } else {
      out += field[i];
    }
  }
  return out;
}

void append_record_line(std::string& out, const po_rec& rec) {
  char num[64];
  std::snprintf(num, sizeof num, "%05u,", static_cast<unsigned>(rec.sno));
  out += num;
  out += encode_text_field(rec.id);
  out += ',';
  out += encode_text_field(rec.handle);
  std::snprintf(num, sizeof num, ",%ld,%03d,%05ld,%03d\r\n", static_cast<long>(rec.last_time),
                static_cast<int>(rec.mes), static_cast<long>(rec.point),
                static_cast<int>(rec.hchange));
  out += num;
}

po_rec parse_record_line(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  comma_fields fields(line);
  po_rec rec;
  rec.sno = dec_u16(fields.next());
  rec.id = decode_text_field(fields.next());
  rec.handle = decode_text_field(fields.next());
  rec.last_time = dec_value(fields.next());
  rec.mes = dec_i16(fields.next());
  rec.point = dec_value(fields.next());
  rec.hchange = dec_i16(fields.next());
  return rec;
}
