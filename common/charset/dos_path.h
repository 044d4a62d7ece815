// Paths in DOS form, as the programs build them: CP932 text whose folders are
// separated by the backslash character.
//
// Only a backslash character separates folders. The byte 0x5C is also the
// second byte of many two-byte characters (ソ 表 能 十 予 申 構 ...), and
// there it is part of a name, never a separator, so a path is walked a
// character at a time. A '/' byte separates folders too where a path came
// from the system (the program's own path on POSIX systems); it is never the
// second byte of a character (those are 0x40 and above), so a lead byte just
// before it stands alone, as does a lead byte that ends the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True when the last character of `path` is a backslash. False for an empty
// path.
bool dos_ends_in_backslash(std::string_view path);

// The offset of the last folder separator of `path` (a backslash character
// or a '/'), or npos when it has none.
std::size_t dos_last_separator(std::string_view path);

// `path` in POSIX form: every backslash character becomes '/'. A path that
// is UTF-8 (a name typed at a UTF-8 terminal, whose characters never hold the
// byte 0x5C) has every 0x5C byte taken as a backslash, since a walk in CP932
// would pair its bytes wrongly.
std::string dos_to_posix(std::string_view path);
