// korvanel.dat, the cumulative data file: each poster's record carried from
// one run to the next.
//
// read_dat loads it into the tally before the first log and echoes its
// comment lines (first byte ';'); kvldat_out rewrites it whole from the
// sorted tally at the end of a run with -w, by atomic replacement, so the old
// file stays as it was when anything goes wrong. A run with -w (and without
// -v) holds the file's lock (common/system/dat_lock.h) from before it loads the file
// to its end. A file in its place that cannot be read (a directory, one that
// is denied) loads nothing, as a missing one, but is named with its reason
// where the run would say it is missing or will be made; a read error part
// way ends the run.
#pragma once

#include <string>

#include "forum/korvanel.h"

// The file's path as the user sees it: the -p directory, a backslash added
// unless its last character is one (a 0x5C that is the second byte of a
// character is not), then "korvanel.dat"; "korvanel.dat" alone without a
// directory. It is opened with os::native_path.
std::string make_path(const korvanel_run& r);

// Loads the file into the tally; the number of records loaded.
int read_dat(korvanel_run& r);

// Rewrites the file from the tally, sorted.
void kvldat_out(korvanel_run& r);
