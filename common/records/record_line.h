// The record line of both data files (korvanel.dat, pelzo.dat).
//
// One poster a line, seven comma-separated fields in the order of po_rec:
//   %05u,%s,%s,%ld,%03d,%05ld,%03d  and the DOS line end CR LF.
// The format has no quoting, so a text field (ID, handle) that is empty,
// holds ',', CR, LF, Ctrl-Z or NUL, or begins with DEL (0x7F) is written as
// DEL followed by the text in which each of those six bytes is written as DEL
// and two upper-case hex digits; the empty text is a lone DEL. (A NUL, which
// ends a line's text for the reader, only gets into a field when a
// hand-edited file spells it as DEL "00".) DEL is never a byte of a Shift-JIS
// character, so files without it read as they always did.
#pragma once

#include <string>
#include <string_view>

#include "common/records/po_rec.h"

// Appends the record's line, CR LF included.
void append_record_line(std::string& out, const po_rec& rec);

// Reads a record line. Its line end is removed first; then it is split at
// commas, a run of commas counting as one separator and leading commas
// skipped, so no field is empty. Fields beyond the seventh are ignored and
// missing ones read as the empty text or 0. Numbers go through the decimal
// conversion and keep the width of their field.
po_rec parse_record_line(std::string_view line);

// The field encoding on its own.
std::string encode_text_field(std::string_view text);
std::string decode_text_field(std::string_view field);
