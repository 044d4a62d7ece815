// pelzo: the home-party scorer.
#include "common/system/platform.h"
#include "common/system/system.h"
#include "common/records/run_end.h"
#include "homeparty/pelzo.h"

int main(int argc, char** argv) {
  console con;
  con.set_program("pelzo");
  return run_program(con, [&] {
    os::real_system sys;
    pelzo_run r(con, sys);
    pelzo_main(r, os::program_path(argc > 0 ? argv[0] : nullptr), os::command_words(argc, argv));
  });
}
