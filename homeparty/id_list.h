// id.lst, the list that gives each member ID its handle, since home-party
// log headers name posters by ID only.
//
// One member a line: the ID, a tab, the handle. A line is an entry when its
// byte 0 is an ASCII letter and its byte 3 an ASCII digit; every other line is
// skipped. Byte 8 of an entry line is taken as a tab whatever it holds, so the
// ID never runs past 8 bytes; the handle is the next token after that tab
// (tabs, newlines and blanks before it skipped, ending at the next one), cut
// at 16 bytes without splitting a two-byte character. A line shorter than
// nine bytes gives the ID of its text before the first tab or newline and an
// empty handle. The list is loaded once and never changes; every failure to
// load at least one entry ends the run, and so does a read error part way.
#pragma once

#include <string>
#include <string_view>

#include "homeparty/pelzo.h"

// The entry of one id.lst line, or false when the line is no entry line.
bool id_line(std::string_view line, id_entry& entry);

// Finds and loads id.lst into id_list and returns the number of entries, 1
// or more; the list has no fixed size. The path is the -p directory
// followed by "id.lst"; without -p, "id.lst" when the current directory has
// one; else the directory of `program` (everything from its last separator
// on removed: a backslash character or '/', never the second byte of a
// character) followed by "\id.lst". The path is built with backslashes,
// shown so with -x and opened with os::native_path.
int read_id(pelzo_run& r, const std::string& program);

// The handle of the first entry whose ID is `id` byte for byte, or
// "知らない人" when none is.
std::string_view find_handle(const pelzo_run& r, std::string_view id, int count);
