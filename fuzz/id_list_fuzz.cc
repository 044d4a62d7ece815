// The ID list loader on any id.lst: every entry line an entry, each ID and handle
// within its size, every handle one token, and every ID finds the handle of
// its first entry.
#include "common/records/run_end.h"
#include "fuzz/fuzz_support.h"
#include "homeparty/id_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  scratch_file("id.lst", as_text(data, size));
  console con = console::memory();
  pelzo_run r(con, fuzz_system());
  r.opt_each = 1;
  r.dat_path = scratch_dir() + "\\";
  int count = -1;
  run_program(con, [&] { count = read_id(r, "/nowhere/pelzo"); });
  if (count < 0) return 0;
  fuzz_check(count >= 1 && static_cast<std::size_t>(count) == r.id_list.size(),
             "a loaded list holds 1 or more entries, all of them in use");
  for (int i = 0; i < count; ++i) {
    const id_entry& e = r.id_list[static_cast<std::size_t>(i)];
    fuzz_check(e.id.size() <= 8, "an ID holds at most 8 bytes");
    fuzz_check(e.id.find_first_of("\t\n") == std::string::npos, "no tab or line end in an ID");
    fuzz_check(e.handle.size() <= 16, "a handle holds at most 16 bytes");
    fuzz_check(e.handle.find_first_of("\t\n ") == std::string::npos, "a handle is one token");
    int first = 0;
    while (r.id_list[static_cast<std::size_t>(first)].id != e.id) ++first;
    fuzz_check(find_handle(r, e.id, count) == r.id_list[static_cast<std::size_t>(first)].handle,
               "an ID finds the handle of its first entry");
  }
  return 0;
}
