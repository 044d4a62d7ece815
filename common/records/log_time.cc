#include "common/records/log_time.h"

#include "common/records/decimal.h"
#include "common/system/platform.h"

namespace {

// A piece that is not two digits, or that the text cuts short.
int odd_piece(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  return dec_value(text.substr(at, 2));
}

inline int piece(std::string_view text, std::size_t at) {
  if (at + 2 <= text.size()) {
    unsigned a = static_cast<unsigned char>(text[at]) - '0';
    unsigned b = static_cast<unsigned char>(text[at + 1]) - '0';
    if (a < 10 && b < 10) return static_cast<int>(a * 10 + b);  // the usual two digits
  }
  return odd_piece(text, at);
}

}  // namespace

int32_t log_time(std::string_view ydd, std::string_view hm) {
  int64_t t = os::local_calendar(1900 + piece(ydd, 0), piece(ydd, 3) - 1, piece(ydd, 6),
                                 piece(hm, 0), piece(hm, 3), piece(hm, 6));
  return static_cast<int32_t>(static_cast<uint32_t>(t));
}
