// Credit-phrase extraction (/hask): the lines of a log that hold a "(c)"
// mark, with the log's name and the line's number.
#pragma once

#include <string_view>

#include "forum/korvanel.h"

// Prints the line, once, when it holds one of the eight credit marks; the
// line number is the reader's line_count.
void chk_credit(korvanel_run& r, std::string_view line, std::string_view log_name);
