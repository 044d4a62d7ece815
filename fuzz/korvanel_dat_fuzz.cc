// The loader of korvanel.dat on any file; what it loads, written back and
// read again, is the same tally.
#include "common/records/record_line.h"
#include "common/records/run_end.h"
#include "forum/kvl_dat.h"
#include "forum/ranking.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::size_t line_max = 511;  // the reader's piece, line end included

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  scratch_file("korvanel.dat", as_text(data, size));
  console con = console::memory();
  korvanel_run first(con, fuzz_system());
  first.opt.dat_path = scratch_dir();
  first.opt.write = 1;
  bool loaded = false;
  run_program(con, [&] {
    read_dat(first);
    loaded = true;
    kvldat_out(first);
  });
  if (!loaded) return 0;

  // A record that was hand-edited to a line close to the reader's limit may
  // come back longer (numbers are written zero-padded): only lines that fit
  // are read back whole.
  for (const po_rec& rec : first.tally.po_tab) {
    std::string line;
    append_record_line(line, rec);
    if (line.size() - 1 > line_max) return 0;
  }
  if (!reads_back_as_written(scratch_dir() + "/korvanel.dat")) return 0;
  console con2 = console::memory();
  korvanel_run again(con2, fuzz_system());
  again.opt.dat_path = scratch_dir();
  bool reread = false;
  run_program(con2, [&] {
    read_dat(again);
    reread = true;
  });
  fuzz_check(reread, "the written file loads");
  fuzz_check(again.tally.po_tab == first.tally.po_tab, "the file reads back as written");
  return 0;
}
