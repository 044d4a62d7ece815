// The home-party scorer's command line: one word at a time, in command-line
// order.
//
// A word that begins with "-" is an option; so is one that begins with "/",
// except where such a word can be an absolute path (POSIX systems): there it
// is a log name when it names an existing file or directory, or when it holds
// a further "/" and is not option p (a mistyped path, which the log scan then
// fails to open). Every other word is a log name and must exist. The
// character after the prefix, ASCII capitals folded, selects the option; an
// unknown option, a bare prefix and a missing log all show the help, which
// ends the run. The exact words --help and --version print the help and the
// version on standard output instead, and end the run with status 0.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "homeparty/pelzo.h"

// Takes one word; `count` is the number of log names so far, and the new
// number is returned. May end the run (help).
std::size_t check_arg(pelzo_run& r, std::string_view word, std::size_t count);

// `path` with a backslash appended unless its last character already is one
// (a path ending in a two-byte character whose second byte is 0x5C, such as
// ソ, gets one); an empty text gives a single backslash.
std::string add_backslash(std::string_view path);

// Prints the help text on standard error and ends the run.
[[noreturn]] void show_help(pelzo_run& r);
