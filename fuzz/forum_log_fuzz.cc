// The forum scorer over any log: the DOS reader, every line through the
// header reader and the body count, scoring into the tally, the rankings and
// the final report, under options chosen by the first input byte. The log is
// read twice in one run, so the reader's state carries from one log into the
// next. This file is compiled as UTF-8: CP932 words are written as bytes.
#include "common/run_end.h"
#include "forum/korvanel.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  quiet_platform();
  const uint8_t f = data[0];
  std::string log = scratch_file("forum.log", as_text(data + 1, size - 1));

  std::vector<std::string> words = {log, log, "-p" + scratch_dir() + "/none"};
  static const char* const putfil[] = {"", "-f", "-fx"};
  if (f % 3) words.push_back(putfil[f % 3]);
  if (f & 0x04) words.push_back("-x1");
  if (f & 0x08) words.push_back("-x2");
  if (f & 0x10) words.push_back("/Mirt");
  if (f & 0x20) words.push_back("-idHVQ38605");
  if (f & 0x40) words.push_back("/ZEKU");
  if (f & 0x80) words.push_back("/hask");
  if ((f & 0x03) == 0x03) {  // the final report
    words.push_back("/lafi");
    words.push_back("/\xC6\xC0\xCE\xDD");  // /ﾆﾀﾎﾝ in CP932
  }
  console con = console::memory();
  run_program(con, [&] {
    korvanel_run r(con);
    korvanel_main(r, words);
  });
  return 0;
}
