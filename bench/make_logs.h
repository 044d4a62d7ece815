// Deterministic synthetic logs for the benchmarks: the same bytes on every
// machine for the same size and shape.
#pragma once

#include <cstdint>
#include <string>

// What a synthetic log holds. The default is the usual log: long-form
// headers, bodies of 1 to 40 CR LF lines of 10 to 75 bytes mixing ASCII,
// two-byte text and half-width katakana.
struct log_shape {
  enum class form { long_form, short_form, mix };
  form header = form::long_form;  // forum logs only
  int lines_min = 1, lines_max = 40;  // body lines of a message
  int line_bytes_max = 75;            // bytes of an ordinary body line, at most
  int posters = 0;                    // 0: the program's usual pool
  // One body line in n (0: none) is of a kind the readers must look at
  // closely: ASCII punctuation where the header tests look (commas, "(",
  // "-", "=" in column 0, "/" in columns 3 and 5, "[" in column 5); 300 to
  // 510 bytes; longer than a piece of 511 bytes.
  int punctuated_one_in = 0;
  int long_one_in = 0;
  int over_long_one_in = 0;
  bool lf_only_some = false;  // about half the lines end in LF alone
  uint64_t seed = 0;          // 0: the program's usual seed
  unsigned first_number = 1;  // the first message number
};

// A forum log of about `bytes` bytes from about 900 posters; answers the
// number of messages written.
uint64_t write_forum_log(const std::string& path, uint64_t bytes, const log_shape& shape = {});

// A home-party log of about `bytes` bytes from 700 posters, and the id.lst
// that names them; the log's writer answers the number of messages written.
uint64_t write_homeparty_log(const std::string& path, uint64_t bytes, const log_shape& shape = {});
void write_id_list(const std::string& path);
