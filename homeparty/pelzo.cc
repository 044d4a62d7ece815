#include "homeparty/pelzo.h"

#include "common/records/run_end.h"
#include "homeparty/id_list.h"
#include "homeparty/log_scan.h"
#include "homeparty/options.h"
#include "homeparty/pelzo_dat.h"

void pelzo_main(pelzo_run& r, const std::string& program, const std::vector<std::string>& words) {
  r.con.errf("\nペルゾぃぃぃ Pelzo.EXE %s\n\n", "Ver1.00");
  if (words.empty()) {
    r.con.err("Usage: Pelzo filename -[opt:?pwvx]\n");
    end_run();
  }
  std::size_t names = 0;
  for (const std::string& word : words) names = check_arg(r, word, names);

  int id_count = read_id(r, program);
  int n = read_dat(r);
  if (r.opt_view) show_dat(r, n);

  for (std::size_t i = 0; i < r.log_name.size(); ++i) {
    r.con.outf("Now....[%s]\n", r.con.shown(r.log_name[i]).c_str());
    n = get_ftag(r, i, id_count, n);
    r.read_count += r.log_mes;
  }
  sort_table(r, n);
  r.con.outf("Read...No.%03u-No.%03u/%lld mes\n", static_cast<unsigned>(r.min_sno),
             static_cast<unsigned>(r.max_sno), static_cast<long long>(r.read_count));
  if (!r.opt_each) {
    for (int i = 0; i < n; ++i) {
      const po_rec& rec = r.hp_tab[static_cast<std::size_t>(i)];
      r.con.outf("[%02u] Last #%03d ID:%s Handle:%-16s point:%3ld\n", static_cast<unsigned>(i + 1),
                 static_cast<int>(rec.sno), rec.id.c_str(), rec.handle.c_str(),
                 static_cast<long>(rec.point));
    }
  }
  if (r.opt_write) write_dat(r, n);
}
