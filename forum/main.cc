// korvanel: the forum scorer.
#include "common/system/platform.h"
#include "common/system/system.h"
#include "common/records/run_end.h"
#include "forum/korvanel.h"

int main(int argc, char** argv) {
  console con;
  con.set_program("korvanel");
  return run_program(con, [&] {
    os::real_system sys;
    korvanel_run r(con, sys);
    korvanel_main(r, os::command_words(argc, argv));
  });
}
