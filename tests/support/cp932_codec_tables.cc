// CP932 for the test support of a cross build, whose C library may have no
// iconv modules to load (Debian's cross C libraries have none): the
// programs' own tables, made from iconv's. The native builds, whose fixtures
// iconv converts, show the two agree on every fixture.
#include "tests/support/cp932_codec.h"

#include "common/charset/cp932.h"

bool append_cp932(std::string_view utf8, std::string& out) {
  std::string cp932;
  if (!utf8_to_cp932_exact(utf8, cp932)) return false;
  out += cp932;
  return true;
}

bool append_utf8(std::string_view bytes, std::string& out) {
  // No CP932 character is U+FFFD, so one in the result stands for bytes
  // that are no CP932 text.
  std::string utf8;
  cp932_to_utf8 converter;
  converter.convert(bytes, utf8);
  converter.finish(utf8);
  out += utf8;
  return utf8.find("\xEF\xBF\xBD") == std::string::npos;
}
