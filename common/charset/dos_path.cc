#include "common/charset/dos_path.h"

#include "common/charset/cp932.h"
#include "common/charset/sjis.h"

namespace {

// Calls `one(i)` for every character of `path` that is one byte long, with
// its offset; two-byte characters are stepped over whole.
template <typename F>
void for_each_single(std::string_view path, F one) {
  for (std::size_t i = 0; i < path.size();) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (sjis_is_lead(b) && i + 1 < path.size() && path[i + 1] != '/') {
      i += 2;
    } else {
      one(i);
      ++i;
    }
  }
}

}  // namespace

bool dos_ends_in_backslash(std::string_view path) {
  if (path.empty() || path.back() != '\\') return false;
  // The last byte is a backslash unless it is the second byte of a character.
  std::size_t last_single = std::string_view::npos;
  for_each_single(path, [&](std::size_t i) { last_single = i; });
  return last_single == path.size() - 1;
}

std::size_t dos_last_separator(std::string_view path) {
  std::size_t last = std::string_view::npos;
  for_each_single(path, [&](std::size_t i) {
    if (path[i] == '\\' || path[i] == '/') last = i;
  });
  return last;
}

std::string dos_to_posix(std::string_view path) {
  std::string out(path);
  if (looks_utf8(path, false)) {
    for (char& c : out)
      if (c == '\\') c = '/';
    return out;
  }
  for_each_single(path, [&](std::size_t i) {
    if (out[i] == '\\') out[i] = '/';
  });
  return out;
}
