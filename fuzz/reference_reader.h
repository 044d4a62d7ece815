// The header readers of both programs written the plain way, one token and
// one temporary string at a time, as they first were. The fuzz targets check
// that the readers the programs use, which parse the same columns with less
// work, give the very same fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "forum/korvanel.h"
#include "homeparty/pelzo.h"

// The fields a forum header line sets in a header whose tr is 0, before the
// range test: the line is copied and split in place with strtok's rules.
void reference_forum_header(message_header& h, const options& opt, std::string_view line);

// The fields a date line sets in a header whose tr is 1.
void reference_date_line(message_header& h, std::string_view line);

// log_time, each two-byte piece read through the decimal conversion.
int32_t reference_log_time(std::string_view ydd, std::string_view hm);

// parse_head, each field built as a new string.
void reference_parse_head(const pelzo_run& r, std::string_view line, int id_count, po_rec& _ddd,
                          std::string& head_text);
