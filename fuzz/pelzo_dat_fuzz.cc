// The loader of pelzo.dat on any file; what it loads, written back and read
// again, is the same table, and the written file holds no comment. The table
// read back is then shown as the -v listing.
#include "common/records/record_line.h"
#include "common/records/run_end.h"
#include "fuzz/fuzz_support.h"
#include "homeparty/pelzo_dat.h"

namespace {

constexpr std::size_t line_max = 511;  // the reader's piece, line end included

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  in_scratch_dir here;
  scratch_file("pelzo.dat", as_text(data, size));
  console con = console::memory();
  pelzo_run first(con, fuzz_system());
  int n = -1;
  bool written = false;
  run_program(con, [&] {
    n = read_dat(first);
    write_dat(first, n);
    written = true;
  });
  if (n < 0) return 0;  // one line too many
  fuzz_check(written, "the table is written");

  // A record that was hand-edited to a line close to the reader's limit may
  // come back longer (numbers are written zero-padded): only lines that fit
  // are read back whole.
  for (int i = 0; i < n; ++i) {
    std::string line;
    append_record_line(line, first.hp_tab[static_cast<std::size_t>(i)]);
    if (line.size() - 1 > line_max) return 0;
  }
  if (!reads_back_as_written(scratch_dir() + "/pelzo.dat")) return 0;
  console con2 = console::memory();
  pelzo_run again(con2, fuzz_system());
  int m = -1;
  run_program(con2, [&] { m = read_dat(again); });
  fuzz_check(m == n, "the written file holds every record");
  fuzz_check(again.hp_tab == first.hp_tab, "the file reads back as written");
  fuzz_check(con2.out_text().empty(), "the written file holds no comment");

  console con3 = console::memory();
  run_program(con3, [&] { show_dat(again, m); });
  return 0;
}
