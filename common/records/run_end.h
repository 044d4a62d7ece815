// How a run ends early.
//
// Both programs end with exit status 1 on every path, after a successful run
// as well as after an error. A routine that ends the run prints its message
// first and then throws run_end; each program's main catches it in one place,
// flushes the output and exits with that status. Library code never exits.
// The one exception is a run that only answered --help or --version: it ends
// with status 0, as such a request expects, once its answer is written.
#pragma once

// The exit status of every run.
inline constexpr int exit_status = 1;

struct run_end {
  bool answered = false;  // the run ended by answering --help or --version
};

[[noreturn]] inline void end_run() { throw run_end{}; }
[[noreturn]] inline void end_run_answered() { throw run_end{true}; }

#include <functional>
#include <new>
#include <string>

#include "common/system/console.h"
#include "common/system/platform.h"

// Ends the run when reading the file `name` stopped at a read error (`error`
// not 0) rather than at its end: what was read of it must not pass for the
// whole file, so the run ends as for a file that cannot be opened. The
// message names the file (as console::shown gives it) and the error.
inline void end_if_unread(console& con, const std::string& name, int error) {
  if (error == 0) return;
  con.errf("  --- %s を最後まで読めませんでした(･･;) (%s)\n", con.shown(name).c_str(),
           os::error_text(error).c_str());
  end_run();
}

// A console window that closes as the run ends (a program started from
// Explorer) stays until a key is pressed, so that what the run said can be
// read; any other run ends at once (run_end.cc).
void wait_if_window_closes(console& con);

// Runs a program's body, ends it as every run ends, and gives the exit
// status: 1, or 0 for an answer to --help or --version that reached standard
// output whole. Running out of memory anywhere is reported once here.
inline int run_program(console& con, const std::function<void()>& body) {
  bool answered = false;
  try {
    body();
  } catch (const run_end& end) {
    answered = end.answered;
  } catch (const std::bad_alloc&) {
    con.err("  --- Can't keep memory !!!\n");
  }
  con.flush();
  wait_if_window_closes(con);
  return answered && !con.out_failed() ? 0 : exit_status;
}
