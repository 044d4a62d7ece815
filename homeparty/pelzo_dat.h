// pelzo.dat, the posters' totals carried from one run to the next, in the
// record line of both data files (common/records/record_line.h).
//
// The file is always "pelzo.dat" in the current directory. On reading, a
// line that begins with ";", a blank or its newline is no record: when its
// second byte is ";" it is shown on standard output from that byte on, else
// it is skipped. Every other line is a record, read without any check of its
// form. A missing file, or one that cannot be opened (a directory, a denied
// file), reads as no records and nothing is said, except that the view (-v)
// names the reason a file that is there cannot be opened rather than saying
// there are no records; a read error part way ends the run. Writing
// replaces the file atomically, so the old file stays as it was when anything
// goes wrong. A run with -w (and without -v) holds the file's lock
// (common/system/dat_lock.h) from before it loads the file to its end.
#pragma once

#include "homeparty/pelzo.h"

// Loads the file into hp_tab from index 0 and returns the number of records,
// however many there are.
int read_dat(pelzo_run& r);

// Writes the first n records of hp_tab, in table order, as the new file.
void write_dat(pelzo_run& r, int n);

// Shows the ranking of the first n records, sorted, and ends the run; says
// so when there are none.
[[noreturn]] void show_dat(pelzo_run& r, int n);

// Sorts the first n records by total points, highest first; equal totals
// keep their order.
void sort_table(pelzo_run& r, int n);
