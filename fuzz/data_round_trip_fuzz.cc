// Any table written to a data file and read back is the same table: IDs and
// handles of any bytes, empty ones, commas, CR, LF, Ctrl-Z, NUL and DEL.
// korvanel.dat gets the posters with an ID, and reads them back in the order
// of the points; pelzo.dat gets every record, and reads them back in table
// order.
#include "common/records/cmp_point.h"
#include "common/records/record_line.h"
#include "common/records/run_end.h"
#include "forum/kvl_dat.h"
#include "fuzz/fuzz_support.h"
#include "homeparty/pelzo_dat.h"

namespace {

class input {
 public:
  input(const uint8_t* data, std::size_t size) : p_(data), left_(size) {}
  bool empty() const { return left_ == 0; }
  uint32_t number(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && left_; ++i, --left_) v = v << 8 | *p_++;
    return v;
  }
  std::string text() {
    std::size_t n = number(1) % 40;
    std::string t;
    for (; n && left_; --n, --left_) t += static_cast<char>(*p_++);
    return t;
  }

 private:
  const uint8_t* p_;
  std::size_t left_;
};

constexpr std::size_t line_max = 511;  // the reader's piece, line end included

void korvanel_round_trip(const std::vector<po_rec>& table) {
  console con = console::memory();
  korvanel_run r(con, fuzz_system());
  r.opt.dat_path = scratch_dir();
  for (const po_rec& rec : table)
    if (!rec.id.empty()) r.tally.po_tab.push_back(rec);
  std::vector<po_rec> want = r.tally.po_tab;
  sort_by_point(want, want.size());

  bool written = false;
  run_program(con, [&] {
    kvldat_out(r);
    written = true;
  });
  fuzz_check(written, "the tally is written");
  if (!reads_back_as_written(scratch_dir() + "/korvanel.dat")) return;
  console con2 = console::memory();
  korvanel_run back(con2, fuzz_system());
  back.opt.dat_path = scratch_dir();
  bool read = false;
  run_program(con2, [&] {
    read_dat(back);
    read = true;
  });
  fuzz_check(read, "the written korvanel.dat loads");
  fuzz_check(back.tally.po_tab == want, "the tally reads back as written");
}

void pelzo_round_trip(const std::vector<po_rec>& table) {
  in_scratch_dir here;
  console con = console::memory();
  pelzo_run r(con, fuzz_system());
  int n = static_cast<int>(table.size());
  r.hp_tab = table;
  bool written = false;
  run_program(con, [&] {
    write_dat(r, n);
    written = true;
  });
  fuzz_check(written, "the table is written");
  if (!reads_back_as_written(scratch_dir() + "/pelzo.dat")) return;
  console con2 = console::memory();
  pelzo_run back(con2, fuzz_system());
  int m = -1;
  run_program(con2, [&] { m = read_dat(back); });
  fuzz_check(m == n, "the written pelzo.dat holds every record");
  fuzz_check(back.hp_tab == r.hp_tab, "the table reads back as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  input in(data, size);
  std::vector<po_rec> table;
  while (!in.empty()) {
    po_rec rec;
    rec.sno = static_cast<uint16_t>(in.number(2));
    rec.id = in.text();
    rec.handle = in.text();
    rec.last_time = static_cast<int32_t>(in.number(4));
    rec.mes = static_cast<int16_t>(in.number(2));
    rec.point = static_cast<int32_t>(in.number(4));
    rec.hchange = static_cast<int16_t>(in.number(2));
    std::string line;
    append_record_line(line, rec);
    if (line.size() - 1 > line_max) continue;
    table.push_back(rec);
  }
  korvanel_round_trip(table);
  pelzo_round_trip(table);
  return 0;
}
