#include "forum/korvanel.h"

#include "common/records/run_end.h"
#include "common/text/text_reader.h"
#include "forum/credit.h"
#include "forum/joke.h"
#include "forum/kvl_dat.h"
#include "forum/log_reader.h"
#include "forum/options.h"
#include "forum/ranking.h"

namespace {

// A log may be kept in CP932 or in UTF-8.
constexpr text_charsets log_charsets = every_text_charset;

// Reads one log through the line reader (or the credit listing) and finishes
// the message that is still complete at its end; the two logs after it are
// read ahead meanwhile. A log that cannot be opened or read to its end ends
// the run.
void read_log(korvanel_run& r, std::size_t i) {
  const std::string& name = r.log_name[i];
  const std::string shown = r.con.shown(name);
  r.con.errf("\n  --- Now ............. [%s]\n", shown.c_str());
  text_reader& file = r.logs;
  // The digester is made for the run's options, none where they trace or
  // print as the log is read (/hask among them).
  if (r.digest_blocks && r.whole_runs && !r.digester) r.digester = forum_digester_for(r);
  const bool digested = r.digest_blocks && r.whole_runs && r.digester;
  read_rule rule = r.flags.credit_mode ? read_rule{} : forum_lines;
  if (digested) {
    // The digest reads the header lines itself: no notes are taken.
    rule.note = nullptr;
    rule.digester = r.digester.get();
  }
  if (const os::status st = file.open(name, log_charsets, rule); !st.ok()) {
    r.con.errf("  --- korvanel - can't open [%s] (%s)\n", shown.c_str(), st.reason().c_str());
    end_run();
  }
  for (std::size_t next = i + 1; next < r.log_name.size() && next <= i + 2; ++next)
    file.read_next(r.log_name[next], log_charsets, rule);
  if (r.flags.credit_mode) {
    message_header& h = r.hd;
    h.line_count = 0;
    std::string_view line;
    while (file.next(line)) {
      ++h.line_count;
      chk_credit(r, line, shown);
    }
    end_if_unread(r.con, name, file.read_error());
    return;
  }
  // Runs of ordinary lines are counted whole; every other line goes through
  // the reader one at a time, but where a block's digest takes up the rest
  // of the block (log_reader.h).
  std::string_view line;
  for (;;) {
    if (digested) {
      if (const forum_digest* d = file.digest_here<forum_digest>()) {
        const bool taken = take_digest(r, *d);
        ++(taken ? r.digests.taken : r.digests.refused);
        if (taken)
          file.pass_digest();
        else
          file.refuse_digest();
      }
    }
    if (r.whole_runs && !wants_next_line_whole(r)) {
      const text_reader::line_run run = file.skip_plain();
      take_plain_lines(r, run.lines, run.chars);
    }
    if (!file.next(line)) break;
    take_line(r, line, file.char_count(), file.piece_class(), file.notes());
  }
  // A log cut short by a read error ends the run before its last message is
  // scored and before anything is ranked or written.
  end_if_unread(r.con, name, file.read_error());
  end_of_log(r);
}

bool ranking_after_each_log(const korvanel_run& r) {
  const run_flags& f = r.flags;
  return !r.opt.putfil && !r.opt.id && !f.show_hchg && !f.show_avg && !f.show_max &&
         !f.credit_mode;
}

}  // namespace

void korvanel_main(korvanel_run& r, const std::vector<std::string>& words) {
  r.con.errf("\nコルバネルぃぃぃ KORVANEL.EXE %s\n\n", "Ver 2.20");
  if (words.empty()) {
    r.con.err("Usage:korvanel filename -[opt]\n");
    r.con.err("   -?:Option Help\n");
    end_run();
  }
  for (const std::string& word : words) opt_chk(r, word);

  if (r.flags.ohoho_mode) hit_any_key(r.con, r.sys, "オホホホホホホホ");
  if (r.flags.ukyu_mode) hit_any_key(r.con, r.sys, r.xm != 0 ? "Dabo......" : "うきゅ～～～");
  opt_consistency(r);
  if (r.opt.debug1 || r.opt.debug2) view_options(r);

  int loaded = read_dat(r);
  if (loaded != 0 && !r.opt.view) r.con.errf("  --- korvanel.dat から %d 件読み込みました。\n", loaded);
  if (r.opt.view) dat_view(r, 1);

  for (std::size_t i = 0; i < r.log_name.size(); ++i) {
    read_log(r, i);
    if (ranking_after_each_log(r)) {
      sort_tally(r);
      dat_view(r, 2);
    }
  }

  if (r.flags.credit_mode) return;
  if (r.tally.total_mes != 0) {
    if (r.opt.write) kvldat_out(r);
    final_report(r);
  } else {
    r.con.err("  --- 得点の対象になるものがありませんm(_ _)m --\n");
  }
}
