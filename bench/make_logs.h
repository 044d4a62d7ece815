// Deterministic synthetic logs for the benchmarks: the same bytes on every
// machine for the same size.
#pragma once

#include <cstdint>
#include <string>

// A forum log of about `bytes` bytes: long-form headers, date lines and
// bodies of 1 to 40 CR LF lines mixing ASCII, two-byte text and half-width
// katakana, from about 900 posters.
void write_forum_log(const std::string& path, uint64_t bytes);

// A home-party log of about `bytes` bytes from 700 posters, and the id.lst
// that names them.
void write_homeparty_log(const std::string& path, uint64_t bytes);
void write_id_list(const std::string& path);
