// Reading a forum log: line kinds, the two header forms, body counting.
//
// The driver hands every line (a piece of at most 511 bytes, its newline kept)
// to line_type, body_count and get_header, in that order, so a header line
// first finishes the message before it and is then parsed as the next one.
// Columns count bytes from 0; a column test on a line too short for it does
// not match. The line end is never part of a parsed field. When a line
// finishes a complete message with a body, body_count hands it to the scorer.
#pragma once

#include <string_view>

#include "common/text_reader.h"
#include "forum/korvanel.h"

// Line kinds.
enum : int {
  kind_ordinary = 0,
  kind_short_header = 3,  // forum header, three-digit numbers
  kind_mix_header = 4,
  kind_long_header = 5,  // forum header, five-digit numbers
  kind_date = 6,
  kind_separator = 7,
  kind_end = 8,
};

// One log line through the reader: line_type, body_count, get_header, then
// xm follows the digit length unless /Mirt fixed it. `chars` is the line's
// character count when the caller has it already.
void take_line(korvanel_run& r, std::string_view line, std::size_t chars);
void take_line(korvanel_run& r, std::string_view line);

// Whether a line may be more to the reader than an ordinary body line: a
// header, a date line, a separator, an end line, a mix header, or a line
// that clears mix_flag. Any other line changes nothing but the body counts,
// so a run of them is taken whole.
bool may_matter(std::string_view line);

// How a forum log is read: the lines that may matter have "/" in column 3 or
// 5, "(", "-" or "=" in column 0, or a comma (every mark of a mix header
// ends in one); of those, may_matter picks the ones that do. Characters are
// counted for the body.
inline constexpr read_rule forum_lines = {
    {',', {'(', '-', '='}, {{3, '/'}, {5, '/'}}}, may_matter, true};

// Whether the next line must come one by one although it may be plain: the
// first body line of a mix message holds its title.
bool wants_next_line_whole(const korvanel_run& r);

// A run of plain lines through the reader: counted as body lines when a
// header is complete.
void take_plain_lines(korvanel_run& r, std::size_t lines, std::size_t chars);

// The end of a log: a message that is still complete is finished and scored
// whatever its body (the scorer skips an empty one).
void end_of_log(korvanel_run& r);

int line_type(korvanel_run& r, std::string_view line);
void body_count(korvanel_run& r, std::string_view line, int kind);
void body_count(korvanel_run& r, std::string_view line, int kind, std::size_t chars);
void get_header(korvanel_run& r, std::string_view line, int kind);

void get_forum(korvanel_run& r, std::string_view line);
void get_mix(korvanel_run& r, std::string_view line);
void get_date(korvanel_run& r, std::string_view line);

// YY/MM/DD from a month abbreviation ("Jan".."Dec", else month digits 00),
// a day and a four-digit year text.
std::string make_ydd(std::string_view month, int32_t day, std::string_view year);

// Hands the finished message to the scorer the options choose.
void score_message(korvanel_run& r);
