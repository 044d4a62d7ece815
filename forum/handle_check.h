// The genuine/fake mark after a handle, a joke aimed at the member ZEKU
// (ID HVQ38605).
//
// While /ZEKU is on, a ranking or per-message line carries "  ←本物" for the
// real member and "  ←偽！" or "  ←偽？" for a handle whose first four bytes
// look like Z, E, K, U; everyone else, and every line while the check is off,
// gets the empty mark.
#pragma once

#include <string_view>

#include "forum/korvanel.h"

std::string_view handle_mark(const korvanel_run& r, std::string_view id, std::string_view handle);
std::string_view handle_mark(const run_flags& flags, std::string_view id, std::string_view handle);

// How many of the first four bytes of the handle imitate Z, E, K, U (0 to 4).
int handle_ana(std::string_view handle);
