// The home-party scorer's run: its run-wide records and its entry.
//
// A run is one straight pass: the command line, the ID list, pelzo.dat, then
// either the stored ranking (-v) or every log in turn, and at the end the
// summary line, the final table and, with -w, pelzo.dat written back.
// Everything that lives for the whole run is in pelzo_run, which a test can
// make fresh; every routine of the scorer takes it. Output goes to the run's
// console: the banner, usage, help and error messages to standard error,
// everything else to standard output. Files and the lock come from the run's
// system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/system/console.h"
#include "common/system/dat_lock.h"
#include "common/system/system.h"
#include "common/records/id_index.h"
#include "common/records/po_rec.h"
#include "common/text/text_reader.h"
#include "homeparty/poster_index.h"

// One line of id.lst: a member ID and the handle it stands for.
struct id_entry {
  std::string id;      // at most 8 bytes
  std::string handle;  // at most 16 bytes, never a split character
};

struct pelzo_run {
  pelzo_run(console& c, os::system& s) : con(c), sys(s), lock(s), logs(s) {}

  console& con;
  os::system& sys;
  int16_t opt_write = 0;  // -w: write pelzo.dat at the end
  int16_t opt_view = 0;   // -v: show pelzo.dat's ranking and end
  int16_t opt_each = 0;   // -x: one line per message, and the ID list's path
  std::string dat_path;   // -p: where id.lst is; when set it ends with a backslash
  std::vector<std::string> log_name;

  // Message numbers seen in the run's logs: the lowest that is not 0, and the
  // highest.
  uint16_t min_sno = 999;
  uint16_t max_sno = 0;
  // Messages read: the sum of log_mes over the logs. Neither count wraps at
  // 16 bits.
  int64_t read_count = 0;
  int64_t log_mes = 0;  // the last log's header lines, less one

  // The posters: first those loaded from pelzo.dat, then every new poster of
  // the logs in order of first appearance. po_rec's mes counts a poster's
  // messages after the first, its hchange the poster's hits. The routines
  // pass the number of records in use along; the table has no fixed size and
  // grows as records are added (hp_record), so it may hold unused records
  // after them.
  std::vector<po_rec> hp_tab;
  poster_index hp_index;  // finds a poster of hp_tab by ID
  std::vector<id_entry> id_list;  // every entry of id.lst, in file order
  mutable id_index id_lookup;     // finds an entry of id_list by ID

  // Record n of hp_tab, the table grown to hold it.
  po_rec& hp_record(std::size_t n) {
    if (n >= hp_tab.size()) hp_tab.resize(n + 1);
    return hp_tab[n];
  }

  // Runs of body lines are counted whole; off, every line comes one at a
  // time, which tests compare against.
  bool whole_runs = true;
  // The blocks of a large log are read through on the reading threads (see
  // log_scan.h) when runs are counted whole; off, they are not.
  bool digest_blocks = true;
  uint64_t digests_taken = 0;  // for tests to see

  dat_lock lock;  // of pelzo.dat, from its loading to the end of a run with -w

  // The reader of the logs, one after another: it reads each next log ahead.
  text_reader logs;
};

// The whole run. `program` is the path of the running executable, where
// id.lst is looked for last; `words` are the words after the program name.
// Always ends by throwing run_end or returning; the caller exits with status
// 1 either way.
void pelzo_main(pelzo_run& r, const std::string& program, const std::vector<std::string>& words);
