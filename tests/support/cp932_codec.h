// CP932 for the test support: iconv's tables on POSIX systems
// (cp932_codec_iconv.cc), the system's code page 932 on Windows
// (cp932_codec_win32.cc).
#pragma once

#include <string>
#include <string_view>

// Appends `utf8` in CP932 to `out`; false when some of it does not convert.
bool append_cp932(std::string_view utf8, std::string& out);

// Appends CP932 `bytes` in UTF-8 to `out`; false when some of them are no
// CP932 text.
bool append_utf8(std::string_view bytes, std::string& out);
