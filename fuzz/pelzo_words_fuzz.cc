// The home-party scorer's option words: any words, any bytes, in any order,
// taken one at a time as the command line takes them. The words run in a
// directory that holds a log file and a log directory, so words can name
// either.
#include "common/records/run_end.h"
#include "fuzz/fuzz_support.h"
#include "homeparty/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  in_scratch_dir here;
  static const bool made = [] {
    scratch_file("a.log", "00001[94/05/01 21:34]  ABC01234 0000 x\n");
    return scratch_mkdir("logs");
  }();
  (void)made;

  console con = console::memory();
  pelzo_run r(con, fuzz_system());
  std::size_t names = 0;
  bool helped = true;
  run_program(con, [&] {
    for (const std::string& word : split_words(as_text(data, size)))
      names = check_arg(r, word, names);
    helped = false;
  });
  fuzz_check(names == r.log_name.size(), "every log name is counted");
  fuzz_check(r.dat_path.empty() || r.dat_path.back() == '\\', "a path ends with a backslash");
  fuzz_check(helped != (con.err_text().empty() && con.out_text().empty()),
             "the help or the version, and only they, end the words");
  return 0;
}
