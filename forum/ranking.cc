#include "forum/ranking.h"

#include "common/records/cmp_point.h"
#include "common/records/run_end.h"
#include "forum/handle_check.h"

namespace {

// The verdict on a member's handle changes.
const char* verdict(const korvanel_run& r, int16_t hchange) {
  if (*r.opt.id == "HVQ38605") return "     この人は、善人に違いありません(^_^;)。\n";
  if (hchange >= 15) return "     この人は、悪代官に違いありません(^_^;)。\n";
  if (hchange >= 10) return "     この人は、救いようのないゾルビです(^_^;)。\n";
  if (hchange >= 5) return "     この人は、かなりのゾルビです(^_^;)。\n";
  if (hchange >= 3) return "     この人は、はっきり言って、ゾルビです(^_^;)。\n";
  if (hchange >= 1) return "     この人は、きっと前歴がありますよ(^_^;)。\n";
  if (hchange == 0) return "     ............. 信じないぞ～(c)ZEKU(^_^;)。\n";
  return nullptr;
}

}  // namespace

void sort_tally(korvanel_run& r) {
  std::vector<po_rec>& tab = r.tally.po_tab;
  std::size_t n = 0;
  while (n < tab.size() && !tab[n].id.empty()) ++n;
  if (r.opt.debug1 || r.opt.debug2) r.con.errf("   ------------- %zu mes\n", n);
  sort_by_point(tab, n);
  r.tally.reordered();
}

void dat_view(korvanel_run& r, int mode) {
  const std::vector<po_rec>& tab = r.tally.po_tab;
  console& c = r.con;
  c.out("\n");
  for (std::size_t i = 0; i < tab.size(); ++i) {
    const po_rec& p = tab[i];
    if (p.id.empty()) break;
    std::string_view pt = handle_mark(r, p.id, p.handle);
    if (mode == 1) {
      if (p.point == 0) break;
      if (i == 0 || tab[i - 1].point > p.point)
        c.outf("      第%03zu位", i + 1);
      else
        c.out("             ");
      c.outf(" ゾルビ度:%6ld ID:%8s Handle:%s%.*s\n", static_cast<long>(p.point), p.id.c_str(),
             p.handle.c_str(), static_cast<int>(pt.size()), pt.data());
    } else {
      c.outf("  --- %3zu Point:%06ld ID:%8s Handle:%s%.*s\n", i + 1, static_cast<long>(p.point),
             p.id.c_str(), p.handle.c_str(), static_cast<int>(pt.size()), pt.data());
    }
  }
  if (mode == 1) end_run();
}

void final_report(korvanel_run& r) {
  const poster_tally& t = r.tally;
  const run_flags& f = r.flags;
  console& c = r.con;
  float average = static_cast<float>(t.total_point) / static_cast<float>(t.total_mes);

  if (f.show_max || f.show_avg || f.show_hchg)
    c.out("  ----------------------------------------------------------------\n");
  if (f.show_max)
    c.outf("  max >> NO.%05u Point:%6ld ID:%s Handle:%s\n", t.ktmax.sno,
           static_cast<long>(t.ktmax.point), t.ktmax.id.c_str(), t.ktmax.handle.c_str());
  if (f.show_avg)
    c.outf("  Average:[%7.2f]pt/mes   [%6ld]pt/[%3llu]mes\n", static_cast<double>(average),
           static_cast<long>(t.total_point), static_cast<unsigned long long>(t.total_mes));
  if (f.show_hchg) {
    if (r.opt.putfil != 0) {
      c.err("\n  --- /ﾎﾟｸ と /f option は、同時使用できません。\n");
      return;
    }
    long i = t.find(*r.opt.id);
    if (i < 0) return;
    const po_rec& p = t.po_tab[static_cast<std::size_t>(i)];
    c.outf("  ---  %s (%s) さんのハンドル変更回数は、%d 回です。\n", p.handle.c_str(), p.id.c_str(),
           p.hchange);
    if (const char* line = verdict(r, p.hchange)) c.out(line);
  }
}
