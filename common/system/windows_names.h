// Windows names in the programs' CP932, and back.
//
// Windows names files in UTF-16; the programs think in CP932. A name the
// system hands over (a command-line word, the program's own path) is turned
// into CP932 with "?" for each character CP932 lacks, one "?" a character
// whatever its length in UTF-16. Such a name is remembered with its UTF-16
// form, so that the CP932 text (and any path that begins with it) still opens
// the file it named. This is plain logic, compiled and tested on every
// system; the Windows platform source keeps one map for the process.
#pragma once

#include <map>
#include <string>
#include <string_view>

// UTF-16 as CP932, with "?" for every character CP932 lacks (never a
// look-alike: "é" does not become "e", "¥" does not become "\"), a surrogate
// pair or a lone surrogate being one character. `whole`, when given, says
// whether every character came through.
std::string cp932_of_utf16(std::u16string_view text, bool* whole = nullptr);

// CP932 as UTF-16; a byte that begins no character becomes U+FFFD. As in
// Windows' code page 932, the bytes 0x80, 0xA0 and 0xFD-0xFF, which are no
// CP932 character, stand for U+0080, U+F8F0 and U+F8F1-U+F8F3, both ways.
std::u16string utf16_of_cp932(std::string_view text);

// The UTF-16 forms of the names handed out in CP932 that lost characters:
// command-line words, the values of options, the program's path and folder.
class lost_names {
 public:
  // Remembers `form` for `name`; a name already remembered keeps its first
  // form (two option values that differ only in lost characters name the
  // first).
  void remember(const std::string& name, std::u16string form);

  // Two log names can differ only in characters CP932 lacks ("café.log" and
  // "cafè.log" are both "caf?.log"). The second gets that text with a NUL and
  // a number after it: it prints the same, as a name ends at its first NUL
  // when it is shown, but it opens its own file. Gives the text to use.
  std::string remember_apart(const std::string& name, const std::u16string& form);

  // The name the system knows for a CP932 name: a remembered one, a path that
  // begins with a remembered name (the longest) and a separator, or the name
  // in UTF-16.
  std::u16string system_name(const std::string& name) const;

  // True when a word holds '*' or '?' as typed: a "?" that stands for a lost
  // character is no wildcard.
  bool has_wildcard(const std::string& word) const;

 private:
  std::map<std::string, std::u16string> forms_;
};
