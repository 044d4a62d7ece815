// One line through the forum reader's line kinds and both header parsers,
// from every header state: no field may run past the line or its size.
#include "fuzz/fuzz_support.h"
#include "forum/log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // A line as the reader hands it out: its text ends at a NUL, and a newline
  // only ever ends it.
  std::string_view line = as_text(data + 1, size - 1);
  line = line.substr(0, line.find('\0'));
  if (std::size_t nl = line.find('\n'); nl != std::string_view::npos) line = line.substr(0, nl + 1);
  for (int16_t tr : {0, 1, 3}) {
    console con = console::memory();
    korvanel_run r(con);
    r.opt.debug2 = 1;
    if (data[0] & 1) r.opt.id = std::string(line.substr(0, data[0] >> 4));
    r.hd.tr = tr;
    r.hd.mix_flag = static_cast<int16_t>((data[0] >> 1) & 1);
    int kind = line_type(r, line);
    get_mix(r, line);
    r.hd.tr = tr;
    get_forum(r, line);
    r.hd.tr = tr == 0 ? 1 : tr;
    get_date(r, line);
    get_header(r, line, kind);
    fuzz_check(r.hd.p_id.size() <= 9, "p_id holds at most 9 bytes");
    fuzz_check(r.hd.p_handle.size() <= 17, "p_handle holds at most 17 bytes");
    fuzz_check(r.hd.p_title.size() <= 39, "p_title holds at most 39 bytes");
    fuzz_check(r.hd.p_id.find('\n') == std::string::npos, "no line end in p_id");
    fuzz_check(r.hd.p_handle.find('\n') == std::string::npos, "no line end in p_handle");
  }
  return 0;
}
