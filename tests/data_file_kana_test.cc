// A data file of the programs' own whose only bytes above ASCII are two
// half-width katakana that also make one UTF-8 character (ﾃｽ is C3 BD, "ý"
// in UTF-8) is CP932, as the programs wrote it: every such pair, as the one
// handle of a korvanel.dat and of a pelzo.dat that is not ASCII, comes out
// the same bytes after two runs that write the file back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/records/run_end.h"
#include "forum/korvanel.h"
#include "homeparty/pelzo.h"
#include "tests/support/memory_system.h"

namespace {

// The record of the poster ABC00001 that `dat` holds, or "" when it holds
// none.
std::string record_of_abc(const std::string& dat) {
  const std::size_t at = dat.find(",ABC00001,");
  if (at == std::string::npos) return "";
  const std::size_t begin = dat.rfind('\n', at) + 1;
  return dat.substr(begin, dat.find('\r', at) - begin);
}

TEST(data_file_kana, every_pair_that_is_also_utf8_stays_as_written) {
  // Lead bytes 0xC2-0xDF (ﾂ-ﾟ) and continuation bytes 0xA1-0xBF (｡-ｿ).
  for (const std::string program : {"korvanel", "pelzo"}) {
    const std::string name = program + ".dat";
    int kept = 0, pairs = 0;
    for (unsigned lead = 0xC2; lead <= 0xDF; ++lead) {
      for (unsigned trail = 0xA1; trail <= 0xBF; ++trail) {
        ++pairs;
        const std::string handle = {static_cast<char>(lead), static_cast<char>(trail)};
        const std::string record = "00001,ABC00001," + handle + ",767826000,003,00099,001";
        memory_system sys;
        sys.put(name, ";kept\r\n" + record + "\r\n");
        if (program == "korvanel") {
          sys.put("a.log", "12000/11999 DEF00002  handle           t\r\n"
                           "( 3) 1994/05/01 10:00\r\nx\r\n");
        } else {
          sys.put("id.lst", "DEF00002\thandle\r\n");
          sys.put("a.log", "12000[94/05/01 21:34]  DEF00002 0000 x\r\nbody\r\n");
        }
        for (int run = 0; run < 2; ++run) {
          console con = console::memory();
          if (program == "korvanel") {
            korvanel_run r(con, sys);
            run_program(con, [&] { korvanel_main(r, {"-w", "a.log"}); });
          } else {
            pelzo_run r(con, sys);
            run_program(con, [&] { pelzo_main(r, "/bin/pelzo", {"-w", "a.log"}); });
          }
        }
        const std::string got = record_of_abc(sys.contents(name));
        if (got == record) {
          ++kept;
        } else {
          ADD_FAILURE() << program << " " << std::hex << lead << " " << trail << ": " << got;
        }
      }
    }
    EXPECT_EQ(pairs, kept) << program;
  }
}

}  // namespace
