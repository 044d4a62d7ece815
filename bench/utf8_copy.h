// UTF-8 copies of the benchmark logs, for timing the scorers' reading of
// files kept in UTF-8 against the same text in CP932.
#pragma once

#include <string>

// Writes at `utf8_path` the CP932 file at `cp932_path` converted to UTF-8,
// unless a file is there already.
void make_utf8_copy(const std::string& cp932_path, const std::string& utf8_path);
