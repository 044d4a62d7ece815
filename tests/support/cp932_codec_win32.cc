#include "tests/support/cp932_codec.h"

#include <windows.h>

namespace {

// `in` from one code page to another through UTF-16; false when some of it
// does not convert, where the system would put in a stand-in.
bool convert(UINT from, UINT to, std::string_view in, std::string& out) {
  if (in.empty()) return true;
  const int bytes = static_cast<int>(in.size());
  int n = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), bytes, nullptr, 0);
  if (n == 0) return false;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), bytes, wide.data(), n);
  BOOL lost = FALSE;
  BOOL* lost_if_asked = to == CP_UTF8 ? nullptr : &lost;  // UTF-8 loses nothing
  DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int m = WideCharToMultiByte(to, flags, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(m));
  WideCharToMultiByte(to, flags, wide.data(), n, out.data() + at, m, nullptr, lost_if_asked);
  return !lost;
}

}  // namespace

bool append_cp932(std::string_view utf8, std::string& out) {
  return convert(CP_UTF8, 932, utf8, out);
}

bool append_utf8(std::string_view bytes, std::string& out) {
  return convert(932, CP_UTF8, bytes, out);
}
