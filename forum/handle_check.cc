#include "forum/handle_check.h"

#include "common/charset/sjis.h"

namespace {

// The characters that count at each of the first four positions.
constexpr std::string_view look_alike[4] = {"Zz", "Ee3", "Kk", "UuVv"};

}  // namespace

std::string_view handle_mark(const korvanel_run& r, std::string_view id, std::string_view handle) {
  return handle_mark(r.flags, id, handle);
}

std::string_view handle_mark(const run_flags& flags, std::string_view id, std::string_view handle) {
  if (!flags.hcheck) return "";
  if (id == "HVQ38605" && handle == "ZEKU") return "  ←本物";
  int score = handle_ana(handle);
  if (score >= 3) return "  ←偽！";
  if (score == 2) return "  ←偽？";
  return "";
}

int handle_ana(std::string_view handle) {
  int score = 0;
  for (std::size_t i = 0; i < handle.size(); ++i) {
    auto b = static_cast<unsigned char>(handle[i]);
    if (is_ascii_letter(b) || is_ascii_digit(b)) {
      if (i == 4) break;
      if (look_alike[i].find(static_cast<char>(b)) != std::string_view::npos) ++score;
    } else if (sjis_is_lead(b)) {
      // A two-byte character spoils the imitation; its second byte is looked
      // at as the next position.
      if (i == 4) break;
      score = 0;
      if (i == 1 || i == 3) break;
    } else {
      break;
    }
  }
  return score;
}
