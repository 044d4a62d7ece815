// The words of a Windows command line, as the programs read them.
//
// A Windows program is handed its command line as one UTF-16 text, which it
// splits itself. The words are split as the C runtime splits them for argv,
// and a word that is no option ('-' or '/' first) and holds '*' or '?' is a
// pattern: it is replaced by the names of the files it matches, in the order
// a folder listing shows them, or kept as it stands when it matches no file
// (no Windows name holds '*' or '?', so quotes around a pattern change
// nothing). The words are then CP932, with the names that lost characters
// remembered (windows_names.h). This is plain logic, compiled and tested on
// every system; the Windows platform source gives it the system's command
// line and folder listings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/windows_names.h"

// Splits a command line as the C runtime splits it for argv, the program's
// name first: words end at blanks (space, tab) outside quotes; "" inside
// quotes is one quote; 2n backslashes before a quote are n backslashes and
// the quote opens or closes, 2n+1 are n and a plain quote; other backslashes
// are plain. The program's name ends at a blank, or inside quotes at the next
// quote, its backslashes all plain.
std::vector<std::u16string> split_command_line(std::u16string_view line);

// True when `pattern` matches `name`, case folded: '*' stands for any run of
// characters, '?' for one (a surrogate pair is one character). A pattern that
// ends in ".*" also matches the names its part before matches, so "*.*"
// matches every name, dotted or not, as in cmd.
bool wildcard_match(std::u16string_view pattern, std::u16string_view name);

// The order of a folder listing: case folded first, then as written.
bool name_before(std::u16string_view a, std::u16string_view b);

// The case folding of the matching and the order, as Windows folds names:
// the lower-case letters of ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic and the full-width Latin letters become upper-case.
char16_t fold_case(char16_t c);

// One name in a folder listing.
struct folder_entry {
  std::u16string name;
  bool folder = false;
};

// Lists the folder a pattern names ("" the current one, else as typed with
// its separator, "logs\\" or "C:"); empty when it cannot be listed.
using folder_listing = std::function<std::vector<folder_entry>(const std::u16string& folder)>;

// The files (never folders) that a pattern's last part matches in its
// folder, the folder written before each, in name order.
std::vector<std::u16string> pattern_matches(const std::u16string& pattern,
                                            const folder_listing& list);

// The words after the program's name in CP932, patterns expanded. A word
// that lost characters is remembered in `names`; a log name apart from any
// other that reads the same, an option together with its value (-pC:\DATA),
// so that the path it names opens too.
std::vector<std::string> command_words_of(std::u16string_view line, const folder_listing& list,
                                          lost_names& names);
