// One line through the forum reader's line kinds and both header parsers,
// from every header state: no field may run past the line or its size. The
// forum header and the date line give the fields the plain readers of
// reference_reader.h give, for the line as the reader hands it out and for
// any bytes.
#include "forum/log_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reference_reader.h"

namespace {

void check_against_reference(std::string_view line, const std::optional<std::string>& id) {
  console con = console::memory();
  korvanel_run r(con, fuzz_system());
  r.opt.id = id;
  r.opt.st = 0;  // no number is out of range
  r.opt.ed = 65535;
  get_forum(r, line);
  message_header want;
  reference_forum_header(want, r.opt, line);
  const message_header& got = r.hd;
  fuzz_check(got.tr == want.tr && got.p_sno == want.p_sno && got.p_no2 == want.p_no2 &&
                 got.p_id == want.p_id && got.p_handle == want.p_handle &&
                 got.p_title == want.p_title && got.p_keta == want.p_keta,
             "get_forum reads the fields the plain reader reads");
  r.hd.tr = 1;
  get_date(r, line);
  want.tr = 1;
  reference_date_line(want, line);
  fuzz_check(got.tr == want.tr && got.p_forum == want.p_forum && got.p_ydd == want.p_ydd &&
                 got.p_hm == want.p_hm && got.p_time == want.p_time,
             "get_date reads the fields the plain reader reads");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view raw = as_text(data + 1, size - 1);
  // A line as the reader hands it out: its text ends at a NUL, and a newline
  // only ever ends it.
  std::string_view line = raw;
  line = line.substr(0, line.find('\0'));
  if (std::size_t nl = line.find('\n'); nl != std::string_view::npos) line = line.substr(0, nl + 1);
  for (int16_t tr : {0, 1, 3}) {
    console con = console::memory();
    korvanel_run r(con, fuzz_system());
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
    fuzz_check(std::string_view(r.hd.p_id).find('\n') == std::string_view::npos, "no line end in p_id");
    fuzz_check(std::string_view(r.hd.p_handle).find('\n') == std::string_view::npos, "no line end in p_handle");
  }
  std::optional<std::string> id;
  if (data[0] & 1) id = std::string(line.substr(0, data[0] >> 4));
  check_against_reference(line, id);
  check_against_reference(raw, id);
  return 0;
}
