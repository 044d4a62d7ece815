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

int32_t seconds_32(int64_t t) { return static_cast<int32_t>(static_cast<uint32_t>(t)); }

// A two-digit piece at `at` (0 to 99), or 128 when either byte is no digit.
inline unsigned digits_at(const char* text, std::size_t at) {
  const unsigned a = static_cast<unsigned char>(text[at]) - unsigned{'0'};
  const unsigned b = static_cast<unsigned char>(text[at + 1]) - unsigned{'0'};
  return a < 10 && b < 10 ? a * 10 + b : 128;
}

// The usual texts: a date of eight bytes and a time of day of at least
// `hm_pieces` pieces (2 or 3), each piece two digits. Their pieces are read
// here with one test for all (the rest of log_time's rules never come into
// it); false for any other texts.
inline bool usual_pieces(std::string_view ydd, std::string_view hm, std::size_t hm_pieces, int (&v)[6]) {
  if (ydd.size() < 8 || hm.size() < 3 * hm_pieces - 1) return false;
  const unsigned y = digits_at(ydd.data(), 0), m = digits_at(ydd.data(), 3), d = digits_at(ydd.data(), 6);
  const unsigned h = digits_at(hm.data(), 0), mi = digits_at(hm.data(), 3);
  const unsigned sec = hm_pieces == 3 ? digits_at(hm.data(), 6) : 0;
  if ((y | m | d | h | mi | sec) >= 128) return false;
  v[0] = static_cast<int>(y);
  v[1] = static_cast<int>(m);
  v[2] = static_cast<int>(d);
  v[3] = static_cast<int>(h);
  v[4] = static_cast<int>(mi);
  v[5] = static_cast<int>(sec);
  return true;
}

}  // namespace

int32_t log_time(std::string_view ydd, std::string_view hm) {
  int v[6];
  if (usual_pieces(ydd, hm, 3, v)) return seconds_32(os::local_calendar(1900 + v[0], v[1] - 1, v[2], v[3], v[4], v[5]));
  int64_t t = os::local_calendar(1900 + piece(ydd, 0), piece(ydd, 3) - 1, piece(ydd, 6),
                                 piece(hm, 0), piece(hm, 3), piece(hm, 6));
  return seconds_32(t);
}

int32_t log_time_hm(std::string_view ydd, std::string_view hm) {
  int v[6];
  if (usual_pieces(ydd, hm, 2, v)) return seconds_32(os::local_calendar(1900 + v[0], v[1] - 1, v[2], v[3], v[4], 0));
  char hms[8];
  return log_time(ydd, with_zero_seconds(hm, hms));
}
