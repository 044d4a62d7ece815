// The forum scorer's option words: any words, any bytes, in any order.
#include "common/records/run_end.h"
#include "forum/options.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  console con = console::memory();
  korvanel_run r(con, fuzz_system());
  run_program(con, [&] {
    for (const std::string& word : split_words(as_text(data, size))) opt_chk(r, word);
    opt_consistency(r);
    view_options(r);
  });
  return 0;
}
