// Any tally written to korvanel.dat and read back is the same tally, in the
// order of the points: IDs and handles of any bytes (but the NUL no line can
// hold), empty handles, commas, CR, LF, Ctrl-Z, DEL.
#include "common/cmp_point.h"
#include "common/record_line.h"
#include "common/run_end.h"
#include "forum/kvl_dat.h"
#include "fuzz/fuzz_support.h"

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
    for (; n && left_; --n, --left_) {
      char c = static_cast<char>(*p_++);
      t += c == '\0' ? '\x01' : c;
    }
    return t;
  }

 private:
  const uint8_t* p_;
  std::size_t left_;
};

constexpr std::size_t line_max = 511;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  input in(data, size);
  console con = console::memory();
  korvanel_run r(con);
  r.opt.dat_path = scratch_dir();
  while (!in.empty() && r.tally.po_tab.size() < poster_tally::capacity) {
    po_rec rec;
    rec.sno = static_cast<uint16_t>(in.number(2));
    rec.id = in.text();
    rec.handle = in.text();
    rec.last_time = static_cast<int32_t>(in.number(4));
    rec.mes = static_cast<int16_t>(in.number(2));
    rec.point = static_cast<int32_t>(in.number(4));
    rec.hchange = static_cast<int16_t>(in.number(2));
    if (rec.id.empty()) continue;
    std::string line;
    append_record_line(line, rec);
    if (line.size() - 1 > line_max) continue;
    r.tally.po_tab.push_back(rec);
  }
  std::vector<po_rec> want = r.tally.po_tab;
  sort_by_point(want, want.size());

  bool written = false;
  run_program(con, [&] {
    kvldat_out(r);
    written = true;
  });
  fuzz_check(written, "the tally is written");
  console con2 = console::memory();
  korvanel_run back(con2);
  back.opt.dat_path = scratch_dir();
  bool read = false;
  run_program(con2, [&] {
    read_dat(back);
    read = true;
  });
  fuzz_check(read, "the written file loads");
  fuzz_check(back.tally.po_tab == want, "the tally reads back as written");
  return 0;
}
