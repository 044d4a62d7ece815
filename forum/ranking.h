// The tally as text: the ranking after each log, the listing of the
// cumulative data (-v) and the final report.
#pragma once

#include "forum/korvanel.h"

// Sorts the tally by points, highest first; equal totals keep their order.
void sort_tally(korvanel_run& r);

// Mode 1 lists the cumulative data and ends the run; mode 2 prints the
// ranking after a log and returns.
void dat_view(korvanel_run& r, int mode);

// The closing summary the options ask for: maximum, average, handle changes.
void final_report(korvanel_run& r);
