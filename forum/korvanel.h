// The forum scorer's run: its run-wide records and its entry.
//
// A run is one straight pass: the command line, the cumulative data file,
// every log line by line, a ranking after each log, and at the end the data
// file and the final report. Everything that lives for the whole run is in
// korvanel_run, which a test can make fresh; every routine of the scorer takes
// it. Output goes to the run's console; files, the lock, the clock, the waits
// and the keyboard come from the run's system.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/console.h"
#include "common/system/dat_lock.h"
#include "common/system/system.h"
#include "common/records/id_index.h"
#include "common/records/po_rec.h"
#include "common/records/short_text.h"
#include "common/text/text_reader.h"

// The option record. Texts that were not given are empty optionals; a text
// given without a value (-p, -id) is set and empty.
struct options {
  int16_t putfil = 0;  // 0 scoring, 1 online view (-fx), 2 per-message lines (-f)
  int16_t view = 0;    // -v: list the data file and end
  int16_t debug1 = 0;  // -x1
  int16_t debug2 = 0;  // -x2
  std::optional<std::string> dat_path;  // -p: directory of korvanel.dat
  std::optional<std::string> id;        // -id: member ID filter
  int16_t xm_fixed = 0;  // /Mirt: score down to the three-digit level
  int16_t write = 0;     // -w: rewrite the data file at the end
  uint16_t st = 1;       // -s: lowest message number scored
  uint16_t ed = 65000;   // -e: highest message number scored
};

// The run flags set by the option words.
struct run_flags {
  int16_t credit_mode = 0;  // /hask: list credit phrases instead of scoring
  int16_t show_max = 0;     // /lafi
  int16_t show_avg = 0;     // /ﾆﾀﾎﾝ
  int16_t show_hchg = 0;    // /ﾎﾟｸ
  int16_t hcheck = 0;       // /ZEKU on, /zeku off
  int16_t ukyu_mode = 0;    // /ﾌﾟｷｭﾗﾝ
  int16_t ohoho_mode = 0;   // /ゆぺこ
};

// The message being read, or just finished, and the reader's state. Counts
// that grow with a log are 64-bit; message numbers keep their 16 bits.
struct message_header {
  uint16_t p_sno = 0;
  uint16_t p_no2 = 0;
  // The texts, as the header readers cut them (log_reader.h).
  short_text<15> p_id;      // at most 9 bytes
  short_text<23> p_handle;  // at most 17 bytes
  short_text<47> p_title;   // at most 39 bytes, never a split character
  short_text<15> p_ydd;     // YY/MM/DD
  short_text<15> p_hm;      // HH:MM:SS
  int16_t p_forum = 0;
  int32_t p_time = 0;
  int16_t p_keta = 0;  // digit length of the message numbers: 3, 4 or 5
  uint64_t p_lines = 0;
  uint64_t p_bytes = 0;  // counted in characters, whatever the name says

  int16_t tr = 0;  // 0 no header, 1 header line taken, 3 header complete
  int16_t mix_flag = 0;
  uint64_t line_count = 0;
  uint64_t char_count = 0;

  bool operator==(const message_header&) const = default;
};

// The poster tally and the run's totals. The tally holds as many posters as
// the run meets; a poster is found by ID through an index, not a walk.
struct poster_tally {
  std::vector<po_rec> po_tab;  // the used entries, in tally order
  po_rec ktmax;                // the run's best single message
  int32_t total_point = 0;
  uint64_t total_mes = 0;

  // Index of the first entry with this ID, or -1.
  long find(std::string_view id) const { return index_.find(po_tab, po_tab.size(), id); }
  // The same for an ID whose id_index::hash is `id_hash`.
  long find(std::string_view id, uint64_t id_hash) const {
    return index_.find(po_tab, po_tab.size(), id, id_hash);
  }

  // For asking the cache, a few messages ahead of the find, for what
  // finding an ID of this hash will read: the slot of the index it looks at
  // first, and the entry that slot names now (null when none). Guesses: the
  // caller prefetches them in its own body, where the compiler keeps the
  // prefetch (a function that only prefetches reads as one without effect,
  // and its calls are dropped).
  const void* first_slot(uint64_t id_hash) const { return index_.first_slot(id_hash); }
  const po_rec* guess(uint64_t id_hash) const {
    const long i = index_.first_guess(id_hash);
    if (i < 0 || static_cast<std::size_t>(i) >= po_tab.size()) return nullptr;
    return &po_tab[static_cast<std::size_t>(i)];
  }
  // To be called after the entries were reordered.
  void reordered() { index_.forget(); }

 private:
  mutable id_index index_;
};

struct korvanel_run {
  korvanel_run(console& c, os::system& s) : con(c), sys(s), lock(s), logs(s) {}

  console& con;
  os::system& sys;
  options opt;
  run_flags flags;
  std::vector<std::string> log_name;
  message_header hd;
  poster_tally tally;
  int xm = 0;  // the lowest digit level the classifier tries
  int16_t del_flag = 0;
  int16_t online_flag = 0;
  dat_lock lock;  // of korvanel.dat, from its loading to the end of a run with -w

  // Runs of plain lines are counted whole (see log_reader.h); off, every
  // line goes through the reader one at a time, which tests compare against.
  bool whole_runs = true;
  // The blocks of a large log are read whole on the reading threads (see
  // log_reader.h), where the options allow; off, they are not.
  bool digest_blocks = true;
  std::unique_ptr<block_digester> digester;  // made for the first log
  struct {
    uint64_t taken = 0, refused = 0;  // digests offered, for tests to see
  } digests;

  // The reader of the logs, one after another: it reads each next log ahead.
  text_reader logs;

  // Reused from message to message, so that reading a log allocates nothing
  // once it runs: the line printed for the message being scored.
  std::string line_buffer;
  // The count of messages a line began with last, " %5u" as it was written:
  // the next count, one more, is written from it as an odometer turns.
  struct count_text {
    uint64_t value = ~uint64_t{0};
    char text[24] = {};  // the blank and the digits, padded to five
    uint8_t bytes = 0;
  } line_count;
};

// The whole run for the words after the program name. Always ends by
// throwing run_end or returning; the caller exits with status 1 either way.
void korvanel_main(korvanel_run& r, const std::vector<std::string>& words);
