// Pricing a finished message and crediting it to its poster.
//
// A message's points are the price of its number's pattern, a bonus for the
// shape of its body and, in batch mode, 5 when its number equals the digits
// of the poster's ID. The batch scorer p2po also keeps the run's best message
// and totals, prints the message's line when an option asks for it and merges
// the message into the tally, where a handle change triples the points and a
// quick or directly following message earns more. The online view (-fx)
// shows each message in detail and leaves the tally alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "forum/korvanel.h"

void p2po(korvanel_run& r);
void online_view(korvanel_run& r);

// What p2po makes of a finished message before it credits it: its points
// and its point-table row, from its header and counts and the classifier's
// lowest level xm (the pattern search traced on `con` with `trace`).
struct message_price {
  int32_t point = 0;
  int mn = 0;
};
message_price price_message(const message_header& h, int xm, console& con, bool trace);

// The rest of p2po for a priced message: the run's best message and totals,
// the message's line where an option asks for it, and the tally. `id_hash`
// is the ID's id_index::hash.
void credit_message(korvanel_run& r, uint16_t sno, int16_t keta, std::string_view id,
                    uint64_t id_hash, std::string_view handle, int32_t time, message_price price);

// credit_message's parts, for a block's messages credited together: the
// run's best message, when `point` beats it; and a message's line, its count
// of messages (the tally's, taken as this message's) and `tail` in CP932,
// where the options print lines.
void note_best(poster_tally& t, uint16_t sno, std::string_view id, std::string_view handle,
               int32_t time, int32_t point);
void put_message_line(korvanel_run& r, int16_t keta, std::string_view tail);

// A line's count of messages, " %5u" of `count`, at `p` (room for 24
// bytes), for numbers of three to five digits (`keta`), else nothing;
// answers the end. `c` is the count written before, which the next one is
// made from.
char* put_line_count(char* p, int16_t keta, uint64_t count, korvanel_run::count_text& c);

struct kept_line;  // log_reader.h
// The lines of `n` messages one after another, of `texts`, all made for
// the console's character set and beginning with their counts (the
// tally's total_mes + 1 on, which are counted in).
void put_made_lines(korvanel_run& r, std::string_view texts, const kept_line* lines,
                    std::size_t n);

// Whether the options print a line for each message scored.
bool prints_message_lines(const options& opt, const run_flags& flags);

// A message's line from after its count of messages on: ":NO." and the
// number as wide as the log's (for three to five digits), then
// "Point:%6ld %-10s ID:%8s Handle:%s %s\n" of its price, ID, handle and the
// handle check's mark. Written at `p`, which has room for
// line_tail_room(...) bytes; answers the end, and where the ID and the
// handle lie in what it wrote.
std::size_t line_tail_room(message_price price, std::string_view id, std::string_view handle,
                           std::string_view mark);
char* put_line_tail(char* p, uint16_t sno, int16_t keta, message_price price, std::string_view id,
                    std::string_view handle, std::string_view mark, std::size_t& id_at,
                    std::size_t& handle_at);

// The body bonus (0 to 10) for `chars` characters on `lines` lines; sets
// online_flag when it gives the short-message bonus.
int line_point(korvanel_run& r, uint64_t chars, uint64_t lines);
int line_point(uint64_t chars, uint64_t lines, bool& online);

// 5 when the number equals the digits of the ID (its fourth character on, at
// most five), else 0; always 0 for a mix message.
int id_chk(const korvanel_run& r, std::string_view id, uint16_t sno);
int id_chk(bool mix, std::string_view id, uint16_t sno);

// 1 when the title holds "発言者削除".
int del_chk(std::string_view title);

// Merges a message into the tally: into the first entry with its ID, or as a
// new entry at the end.
void po_add(korvanel_run& r, const po_rec& po);
void po_add(korvanel_run& r, uint16_t sno, std::string_view id, uint64_t id_hash,
            std::string_view handle, int32_t time, int32_t point);

int time_bonus(int32_t previous, int32_t next);
int seq_bonus(uint16_t previous, uint16_t next);
