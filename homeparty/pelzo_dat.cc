#include "homeparty/pelzo_dat.h"

#include "common/records/cmp_point.h"
#include "common/system/platform.h"
#include "common/records/record_line.h"
#include "common/records/run_end.h"
#include "common/text/text_reader.h"

namespace {

constexpr const char* dat_name = "pelzo.dat";

bool is_record(std::string_view line) {
  return line.empty() || (line[0] != ';' && line[0] != ' ' && line[0] != '\n');
}

}  // namespace

int read_dat(pelzo_run& r) {
  // A run that will rewrite the file loads it as the last writer left it.
  if (r.opt_write && !r.opt_view) r.lock.take(r.con, dat_name);
  text_reader file(r.sys);
  const os::status st = r.lock.open(
      dat_name, [&] { return file.open(dat_name, every_data_charset); });
  if (!st.ok()) {
    if (st.missing()) return 0;
    // One that is there but cannot be read (a directory, a pipe, a denied
    // file, one another program holds) ends every run: its totals would be missing
    // from the table, and w would write this run's records alone over it.
    r.con.errf("  --- %s を読み込めません(･･;) (%s)\n", dat_name, st.reason().c_str());
    end_run();
  }

  std::size_t n = 0;
  std::string_view line;
  while (file.next(line)) {
    if (!is_record(line)) {
      if (line.size() > 1 && line[1] == ';') {
        r.con.out(dat_name);
        r.con.out("==> ");
        r.con.out(line.substr(1));
      }
      continue;
    }
    r.hp_record(n++) = parse_record_line(line);
  }
  end_if_unread(r.con, dat_name, file.read_error());
  return static_cast<int>(n);
}

void write_dat(pelzo_run& r, int n) {
  std::string contents;
  for (int i = 0; i < n; ++i) append_record_line(contents, r.hp_tab[static_cast<std::size_t>(i)]);
  if (const os::status st = r.lock.replace(dat_name, contents); !st.ok()) {
    r.con.errf("  --- Can't open %s !! in write_dat() (%s)\n", dat_name, st.reason().c_str());
    end_run();
  }
}

void show_dat(pelzo_run& r, int n) {
  if (n <= 0) {
    r.con.err("......Pelzo.dat がありません(･･;)\n");
    end_run();
  }
  sort_table(r, n);
  r.con.out("\n");
  for (int i = 0; i < n; ++i) {
    const po_rec& rec = r.hp_tab[static_cast<std::size_t>(i)];
    if (rec.id.empty() || rec.point == 0) break;
    if (i == 0 || r.hp_tab[static_cast<std::size_t>(i - 1)].point > rec.point)
      r.con.outf("      第%03d位", i + 1);
    else
      r.con.out("             ");  // a tie: the rank column left blank
    r.con.outf(" ゾルビ度:%6ld ID:%8s Handle:%s\n", static_cast<long>(rec.point), rec.id.c_str(),
               rec.handle.c_str());
  }
  end_run();
}

void sort_table(pelzo_run& r, int n) {
  if (n > 0) sort_by_point(r.hp_tab, static_cast<std::size_t>(n));
  r.hp_index.forget();
}
