// korvanel: the forum scorer.
#include "common/run_end.h"
#include "forum/korvanel.h"

int main(int argc, char** argv) {
  console con;
  con.set_program("korvanel");
  return run_program(con, [&] {
    korvanel_run r(con);
    korvanel_main(r, std::vector<std::string>(argv + 1, argv + argc));
  });
}
