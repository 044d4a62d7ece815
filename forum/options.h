// The forum scorer's command line: one word at a time, in command-line order.
//
// A word that begins with "-" is an option; so is one that begins with "/",
// except where such a word can be an absolute path (POSIX systems): there it
// is a log name when it names an existing file or directory, or when it holds
// a further "/" and is not option p (a mistyped path, which then cannot be
// opened). Every other word is a log name. The character after
// the prefix selects the option group; the help texts, the debug print of the
// settings and the check of option combinations live here too. Words that end
// the run (help, errors, the joke shows) print their text and throw run_end.
// The exact words --help and --version print the help of -? and the version
// on standard output instead, and end the run with status 0.
#pragma once

#include <string>
#include <string_view>

#include "forum/korvanel.h"

void opt_chk(korvanel_run& r, std::string_view word);

// The text after the letter at the front of `at_letter`, traced on standard
// output while -x1 is on.
std::string get_next(korvanel_run& r, std::string_view at_letter);

[[noreturn]] void opt_help(korvanel_run& r, int n);
[[noreturn]] void ura_help(korvanel_run& r);
void view_options(korvanel_run& r);
void opt_consistency(korvanel_run& r);
