#include "forum/korvanel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "common/system/platform.h"
#include "common/records/run_end.h"
#include "common/text/text_reader.h"
#include "tests/support/memory_system.h"

namespace {

// One long-form message of `poster` numbered `sno`, with a body line.
std::string message(int sno, const char* poster) {
  char head[128];
  std::snprintf(head, sizeof head, "%05d/00000 %s  handle%.2s         t\r\n", sno, poster,
                poster + 6);
  return std::string(head) + "( 3) 1994/05/01 10:00\r\nx\r\n";
}

const std::string banner = "\nコルバネルぃぃぃ KORVANEL.EXE Ver 2.20\n\n";
const std::string old_dat =
    ";kept\r\n"
    "00001,ABC00001,handle01,767826000,003,00099,001\r\n"
    "00002,ABC00002,handle02,767826000,003,00098,001\r\n";

// A run over a.log (one message) and b.log (200), with korvanel.dat; one
// file's reads fail part way.
struct korvanel_read_error : testing::Test {
  memory_system sys;

  void SetUp() override {
    sys.put("a.log", message(12347, "ABC00001"));
    std::string b;
    for (int i = 0; i < 200; ++i) b += message(100 + i, i % 2 ? "ABC00002" : "ABC00003");
    sys.put("b.log", b);
    sys.put("korvanel.dat", old_dat);
  }
  void TearDown() override { text_reader::set_block_bytes(0); }

  struct output {
    std::string out, err;
  };
  output run(const std::vector<std::string>& words) {
    console con = console::memory();
    korvanel_run r(con, sys);
    run_program(con, [&] { korvanel_main(r, words); });
    return {con.out_text(), con.err_text()};
  }
};

std::string cant_read(const char* name) {
  return std::string("  --- korvanel - can't read [") + name + "] (" + os::error_text(EIO) + ")\n";
}

// A log that fails part way ends the run there, as one that cannot be
// opened: the logs before it are ranked, its own messages are not, and the
// data file stays as it was. The same in small blocks read ahead on threads.
TEST_F(korvanel_read_error, in_a_log_the_earlier_logs_are_ranked_and_nothing_is_written) {
  const std::string ranking_after_a =
      "korvanel.dat==> kept\n"
      "\n"
      "  ---   1 Point:000105 ID:ABC00001 Handle:handle01\n"
      "  ---   2 Point:000098 ID:ABC00002 Handle:handle02\n";
  for (std::size_t block : {std::size_t{0}, std::size_t{1000}}) {
    SCOPED_TRACE(block);
    text_reader::set_block_bytes(block);
    sys.fail_reads("b.log", 5000, EIO);
    output got = run({"-w", "a.log", "b.log"});
    EXPECT_EQ(ranking_after_a, got.out);
    EXPECT_EQ(banner + "  --- korvanel.dat から 2 件読み込みました。\n" +
                  "\n  --- Now ............. [a.log]\n" + "\n  --- Now ............. [b.log]\n" +
                  cant_read("b.log"),
              got.err);
    EXPECT_EQ(old_dat, sys.contents("korvanel.dat"));
  }
}

TEST_F(korvanel_read_error, in_a_log_listed_for_credit_marks) {
  sys.fail_reads("b.log", 100, EIO);
  output got = run({"/hask", "a.log", "b.log"});
  EXPECT_EQ(banner + "  --- korvanel.dat から 2 件読み込みました。\n" +
                "\n  --- Now ............. [a.log]\n" + "\n  --- Now ............. [b.log]\n" +
                cant_read("b.log"),
            got.err);
}

// A data file that is there but cannot be read ends every run that loads
// it before any log is read, and nothing is written: -w would otherwise put
// this run's records alone in its place. One that another program holds
// (a sharing violation on Windows) is tried again for a while first.
TEST_F(korvanel_read_error, a_data_file_that_cannot_be_read_ends_the_run) {
  struct {
    const char* name;
    std::function<void(memory_system&)> fault;
    std::string reason;
  } faults[] = {
      {"denied", [](memory_system& m) { m.fail_open("korvanel.dat", EACCES); }, os::error_text(EACCES)},
      {"a directory", [](memory_system& m) { m.put_directory("korvanel.dat"); }, os::error_text(EISDIR)},
      {"a pipe", [](memory_system& m) { m.put_device("korvanel.dat"); },
       os::status::failure(os::status::kind::not_regular).reason()},
      {"held by another program",
       [](memory_system& m) { m.hold_open_elsewhere("korvanel.dat", -1); },
       os::status::failure(os::status::kind::busy).reason()},
  };
  const std::vector<std::vector<std::string>> runs = {{"-w", "a.log"}, {"a.log"}, {"-v"}};
  for (const auto& f : faults) {
    for (const auto& words : runs) {
      SCOPED_TRACE(std::string(f.name) + ", " + words.front());
      sys = memory_system();
      SetUp();
      f.fault(sys);
      const std::vector<std::string> before = sys.names();
      const std::string kept = sys.contents("korvanel.dat");
      output got = run(words);
      EXPECT_EQ("", got.out);
      EXPECT_EQ(banner + "  --- korvanel.dat を読み込めません(･･;) (" + f.reason + ")\n", got.err);
      EXPECT_EQ(kept, sys.contents("korvanel.dat"));
      std::vector<std::string> after = sys.names();
      std::erase(after, "korvanel.dat.lock");
      EXPECT_EQ(before, after);
    }
  }
}

TEST_F(korvanel_read_error, a_data_file_held_for_a_moment_is_waited_for) {
  sys.hold_open_elsewhere("korvanel.dat", 3);
  output got = run({"-w", "a.log"});
  EXPECT_EQ(banner + "  --- korvanel.dat から 2 件読み込みました。\n\n  --- Now ............. [a.log]\n",
            got.err);
  EXPECT_EQ(std::vector<int>(3, 250), sys.sleeps());
  EXPECT_NE(old_dat, sys.contents("korvanel.dat"));
}

// A data file that fails part way, here within its second record, loads
// nothing and reads no log; the line cut short is not taken for a bad one.
TEST_F(korvanel_read_error, in_the_data_file_no_log_is_read) {
  sys.fail_reads("korvanel.dat", 60, EIO);
  output got = run({"-w", "a.log"});
  EXPECT_EQ("korvanel.dat==> kept\n", got.out);
  EXPECT_EQ(banner + cant_read("korvanel.dat"), got.err);
  EXPECT_EQ(old_dat, sys.contents("korvanel.dat"));
}

// Each failure of the system reaches its message with the system's reason,
// through the in-memory system where a real one cannot be made to fail (a
// full disk, a denied file when tests run as root). Every case runs over
// a.log and b.log with korvanel.dat loaded first.
TEST_F(korvanel_read_error, every_failure_names_its_reason) {
  const std::string loaded = "  --- korvanel.dat から 2 件読み込みました。\n";
  const std::string now_a = "\n  --- Now ............. [a.log]\n";
  const std::string now_b = "\n  --- Now ............. [b.log]\n";
  auto reason = [](int error) { return " (" + os::error_text(error) + ")"; };
  const std::string unreadable_dat = "  --- korvanel.dat を読み込めません(･･;)";
  struct {
    const char* name;
    std::function<void(memory_system&)> fault;
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {"a log that may not be read",
       [](memory_system& m) { m.fail_open("b.log", EACCES); },
       {"a.log", "b.log"},
       loaded + now_a + now_b + "  --- korvanel - can't open [b.log]" + reason(EACCES) + "\n"},
      {"a log that is a directory",
       [](memory_system& m) { m.put_directory("b.log"); },
       {"a.log", "b.log"},
       loaded + now_a + now_b + "  --- korvanel - can't open [b.log]" + reason(EISDIR) + "\n"},
      {"a data file that may not be read, viewed",
       [](memory_system& m) { m.fail_open("korvanel.dat", EACCES); },
       {"-v"},
       unreadable_dat + reason(EACCES) + "\n"},
      {"a data file that may not be read, to be rewritten",
       [](memory_system& m) { m.fail_open("korvanel.dat", EACCES); },
       {"-w", "a.log"},
       unreadable_dat + reason(EACCES) + "\n"},
      {"a data file that may not be replaced",
       [](memory_system& m) { m.read_only("korvanel.dat"); },
       {"-w", "a.log"},
       loaded + now_a + "  --- Can't open korvanel.dat !! in putdatkvl()" + reason(EACCES) + "\n"},
      {"a full disk",
       [](memory_system& m) { m.fail_replace(os::replace_step::write, ENOSPC); },
       {"-w", "a.log"},
       loaded + now_a + "  --- Can't open korvanel.dat !! in putdatkvl()" + reason(ENOSPC) + "\n"},
      {"no lock to be had",
       [](memory_system& m) { m.fail_lock("korvanel.dat.lock", ENOLCK); },
       {"-w", "a.log"},
       "  --- korvanel.dat.lock をロックできないので、ロックなしで続けます(･･;)" + reason(ENOLCK) +
           "\n" + loaded + now_a},
      {"a lock another run holds",
       [](memory_system& m) { m.hold_lock_elsewhere("korvanel.dat.lock"); },
       {"-w", "a.log"},
       "  --- 他の実行が korvanel.dat を使っています。終わるまで待ちます。\n" + loaded + now_a},
  };
  for (const auto& c : cases) {
    sys = memory_system();
    SetUp();
    c.fault(sys);
    output got = run(c.words);
    EXPECT_EQ(banner + c.err, got.err) << c.name;
  }
}

}  // namespace
