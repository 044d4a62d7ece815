#include "homeparty/pelzo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "common/system/platform.h"
#include "common/records/run_end.h"
#include "tests/support/memory_system.h"

namespace {

// One message of `id` numbered `sno`, with a body line.
std::string message(int sno, const char* id) {
  char head[64];
  std::snprintf(head, sizeof head, "%05d[94/05/01 21:34]  %s 0000 x\r\n", sno, id);
  return std::string(head) + "body\r\n";
}

// A file that fails part way ends the run with its message, whichever file
// it is: the ID list, the data file or a log after one that was read whole.
// Nothing is written and no summary is printed.
TEST(pelzo_read_error, ends_the_run_and_writes_nothing) {
  const std::string id_lst = "; the members\r\nABC01234\tタロウ\r\nDEF05678\tハナコ\r\n";
  const std::string old_dat =
      ";;kept\r\n"
      "00001,ABC01234,タロウ,767826000,003,00099,001\r\n"
      "00002,DEF05678,ハナコ,767826000,003,00098,001\r\n";
  std::string b_log;
  for (int i = 0; i < 200; ++i) b_log += message(2 + i, i % 2 ? "ABC01234" : "DEF05678");
  struct {
    const char* file;
    int64_t at;
    std::string out;
  } cases[] = {
      {"id.lst", 20, ""},
      {"pelzo.dat", 60, "pelzo.dat==> ;kept\n"},
      {"b.log", 3000, "pelzo.dat==> ;kept\nNow....[a.log]\nNow....[b.log]\n"},
  };
  for (const auto& c : cases) {
    memory_system sys;
    sys.put("id.lst", id_lst);
    sys.put("pelzo.dat", old_dat);
    sys.put("a.log", message(1, "ABC01234"));
    sys.put("b.log", b_log);
    sys.fail_reads(c.file, c.at, EIO);
    console con = console::memory();
    pelzo_run r(con, sys);
    run_program(con, [&] { pelzo_main(r, "/bin/pelzo", {"-w", "a.log", "b.log"}); });
    EXPECT_EQ(c.out, con.out_text()) << c.file;
    EXPECT_EQ("\nペルゾぃぃぃ Pelzo.EXE Ver1.00\n\n  --- pelzo - can't read [" + std::string(c.file) +
                  "] (" + os::error_text(EIO) + ")\n",
              con.err_text())
        << c.file;
    EXPECT_EQ(old_dat, sys.contents("pelzo.dat")) << c.file;
  }
}

// Each failure of the system reaches its message with the system's reason,
// through the in-memory system where a real one cannot be made to fail. Every
// case is a -w run over a.log with id.lst and pelzo.dat beside it.
TEST(pelzo_failures, every_failure_names_its_reason) {
  const std::string banner = "\nペルゾぃぃぃ Pelzo.EXE Ver1.00\n\n";
  auto reason = [](int error) { return " (" + os::error_text(error) + ")"; };
  const std::string cant_write = "  --- Can't open pelzo.dat !! in write_dat()";
  struct {
    const char* name;
    std::function<void(memory_system&)> fault;
    std::vector<std::string> words;
    std::string err;
    bool rewritten = false;  // the run ends well and writes pelzo.dat
  } cases[] = {
      {"an ID list that may not be read",
       [](memory_system& m) { m.fail_open("id.lst", EACCES); },
       {"-w", "a.log"},
       "  --- id.lst を読み込めません(･･;)" + reason(EACCES) + "\n"},
      {"an ID list that is a directory",
       [](memory_system& m) { m.put_directory("id.lst"); },
       {"-w", "a.log"},
       "  --- id.lst を読み込めません(･･;)" + reason(EISDIR) + "\n"},
      {"a log that may not be read",
       [](memory_system& m) { m.fail_open("a.log", EACCES); },
       {"-w", "a.log"},
       "  --- a.log を見つけられないのですが....(･･;)" + reason(EACCES) + "\n"},
      {"a data file that may not be read, viewed",
       [](memory_system& m) { m.fail_open("pelzo.dat", EACCES); },
       {"-v"},
       "  --- pelzo.dat を読み込めません(･･;)" + reason(EACCES) + "\n"},
      {"a data file that may not be read, to be rewritten",
       [](memory_system& m) { m.fail_open("pelzo.dat", EACCES); },
       {"-w", "a.log"},
       "  --- pelzo.dat を読み込めません(･･;)" + reason(EACCES) + "\n"},
      {"a data file that may not be read, ranked against",
       [](memory_system& m) { m.fail_open("pelzo.dat", EACCES); },
       {"a.log"},
       "  --- pelzo.dat を読み込めません(･･;)" + reason(EACCES) + "\n"},
      {"a data file that is a directory",
       [](memory_system& m) { m.put_directory("pelzo.dat"); },
       {"-w", "a.log"},
       "  --- pelzo.dat を読み込めません(･･;)" + reason(EISDIR) + "\n"},
      {"a data file that is a pipe",
       [](memory_system& m) { m.put_device("pelzo.dat"); },
       {"-w", "a.log"},
       "  --- pelzo.dat を読み込めません(･･;) (" +
           os::status::failure(os::status::kind::not_regular).reason() + ")\n"},
      {"a data file another program holds",
       [](memory_system& m) { m.hold_open_elsewhere("pelzo.dat", -1); },
       {"-w", "a.log"},
       "  --- pelzo.dat を読み込めません(･･;) (" +
           os::status::failure(os::status::kind::busy).reason() + ")\n"},
      {"a data file another program holds for a moment",
       [](memory_system& m) { m.hold_open_elsewhere("pelzo.dat", 19); },
       {"-w", "a.log"},
       "",
       true},
      {"a data file that may not be replaced",
       [](memory_system& m) { m.read_only("pelzo.dat"); },
       {"-w", "a.log"},
       cant_write + reason(EACCES) + "\n"},
      {"a full disk",
       [](memory_system& m) { m.fail_replace(os::replace_step::sync, ENOSPC); },
       {"-w", "a.log"},
       cant_write + reason(ENOSPC) + "\n"},
      {"no lock to be had",
       [](memory_system& m) { m.fail_lock("pelzo.dat.lock", ENOLCK); },
       {"-w", "a.log"},
       "  --- pelzo.dat.lock をロックできないので、ロックなしで続けます(･･;)" + reason(ENOLCK) + "\n",
       true},
      {"a lock another run holds",
       [](memory_system& m) { m.hold_lock_elsewhere("pelzo.dat.lock"); },
       {"-w", "a.log"},
       "  --- 他の実行が pelzo.dat を使っています。終わるまで待ちます。\n",
       true},
  };
  const std::string old_dat = "00001,ABC01234,タロウ,767826000,003,00099,001\r\n";
  for (const auto& c : cases) {
    memory_system sys;
    sys.put("id.lst", "ABC01234\tタロウ\r\n");
    sys.put("pelzo.dat", old_dat);
    sys.put("a.log", message(1, "ABC01234"));
    c.fault(sys);
    const std::string before = sys.contents("pelzo.dat");
    console con = console::memory();
    pelzo_run r(con, sys);
    run_program(con, [&] { pelzo_main(r, "/bin/pelzo", c.words); });
    EXPECT_EQ(banner + c.err, con.err_text()) << c.name;
    // A run that failed leaves the data file as it was.
    EXPECT_EQ(c.rewritten, before != sys.contents("pelzo.dat")) << c.name;
  }
}

}  // namespace
