#include "forum/korvanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/system/platform.h"
#include "common/records/log_time.h"
#include "common/records/run_end.h"
#include "common/text/text_reader.h"
#include "tests/support/first_difference.h"
#include "tests/support/memory_system.h"
#include "tests/support/scoped_zone.h"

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
  return std::string("  --- ") + name + " を最後まで読めませんでした(･･;) (" + os::error_text(EIO) + ")\n";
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

// A run of 100,000 posters over a korvanel.dat of 100,000 records, half of
// them met again in the log, checked against a plain model of the tally: a
// map from ID to each poster's totals, updated message by message, and the
// ranking as an ordering by points that leaves equal totals in tally order.
// The messages' own points come from the lines -f prints for them; the model
// adds the tripling after a handle change, the time bonus and the bonus for
// the next number. The run's file, and the listing of -v over it, must be the
// model's to the byte.
constexpr int stored = 100000;         // records of korvanel.dat: posters 0 to 99,999
constexpr int first_poster = 50000;    // the log's posters: 50,000 to 149,999
constexpr int posters = 100000;

std::string id_of(int p) {
  char id[16];
  std::snprintf(id, sizeof id, "AB%c%05d", 'A' + p / 100000, p % 100000);
  return id;
}

// The handle of poster p, or its second one.
std::string handle_of(int p, bool second) {
  char handle[16];
  std::snprintf(handle, sizeof handle, "%c%d", second ? 'H' : 'h', p);
  return handle;
}

struct event {
  int poster;
  bool new_handle;  // posted under the second handle
};

struct model_rec {
  po_rec rec;
  long order;  // place in the tally
};

int time_bonus_of(int32_t before, int32_t now) {
  const int64_t d = int64_t{now} - before;
  return d <= 60 ? 3 : d <= 3600 ? 2 : d <= 10800 ? 1 : 0;
}

TEST(korvanel_big_tally, matches_a_plain_model) {
  scoped_zone utc("UTC0");
  uint32_t seed = 12345;
  auto rnd = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  const int32_t base = log_time("94/05/01", "00:00:00");

  std::map<std::string, model_rec> model;
  long places = 0;  // entries in the tally
  std::string dat = ";big\r\n";
  for (int p = 0; p < stored; ++p) {
    po_rec r{static_cast<uint16_t>(1 + p % 60000), id_of(p), handle_of(p, false),
             base - static_cast<int32_t>(p % 500) * 60, static_cast<int16_t>(p % 7),
             static_cast<int32_t>(rnd() % 1000), static_cast<int16_t>(p % 3)};
    char line[128];
    std::snprintf(line, sizeof line, "%05u,%s,%s,%ld,%03d,%05ld,%03d\r\n", r.sno, r.id.c_str(),
                  r.handle.c_str(), static_cast<long>(r.last_time), r.mes,
                  static_cast<long>(r.point), r.hchange);
    dat += line;
    model[r.id] = {r, places++};
  }

  // Every poster once, in a shuffled order; three in ten again some messages
  // later (some right after, for the next number), one in four of those
  // under another handle.
  std::vector<int> order(posters);
  for (int i = 0; i < posters; ++i) order[static_cast<std::size_t>(i)] = first_poster + i;
  for (int i = posters - 1; i > 0; --i) std::swap(order[static_cast<std::size_t>(i)], order[rnd() % (i + 1u)]);
  std::vector<event> events;
  std::multimap<std::size_t, event> later;
  for (int p : order) {
    for (auto it = later.begin(); it != later.end() && it->first <= events.size(); it = later.erase(it))
      events.push_back(it->second);
    events.push_back({p, false});
    if (rnd() % 10 < 3) {
      std::size_t gap = rnd() % 2 ? rnd() % 3 : 1 + rnd() % 3000;
      later.insert({events.size() + gap, {p, rnd() % 4 == 0}});
    }
  }
  for (const auto& [at, e] : later) events.push_back(e);

  std::string log;
  std::vector<uint16_t> snos;
  std::vector<int32_t> times;
  for (std::size_t k = 0; k < events.size(); ++k) {
    const event& e = events[k];
    const auto sno = static_cast<uint16_t>(10000 + k % 50000);
    const long minute = static_cast<long>(k / 3);
    char head[160];
    std::snprintf(head, sizeof head,
                  "%05u/00000 %s  %s%d  t\r\n( 3) 1994/05/%02ld %02ld:%02ld\r\nx\r\n", sno,
                  id_of(e.poster).c_str(), e.new_handle ? "H" : "h", e.poster, 1 + minute / 1440,
                  minute / 60 % 24, minute % 60);
    log += head;
    snos.push_back(sno);
    times.push_back(base + static_cast<int32_t>(minute) * 60);
  }

  memory_system sys;
  sys.put("korvanel.dat", dat);
  sys.put("big.log", log);
  console con = console::memory();
  korvanel_run r(con, sys);
  run_program(con, [&] { korvanel_main(r, {"-f", "-w", "big.log"}); });
  EXPECT_EQ(banner + "  --- korvanel.dat から 100000 件読み込みました。\n" +
                "\n  --- Now ............. [big.log]\n",
            con.err_text());

  // One line a message, in log order, after the data file's comment.
  const std::string out = con.out_text();
  const std::string echo = "korvanel.dat==> big\n";
  ASSERT_EQ(echo, out.substr(0, echo.size()));
  std::size_t at = echo.size();
  for (std::size_t k = 0; k < events.size(); ++k) {
    std::size_t end = out.find('\n', at);
    ASSERT_NE(std::string::npos, end) << k;
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    const event& e = events[k];
    const std::string id = id_of(e.poster);
    ASSERT_NE(std::string::npos, line.find(" ID:" + id + " ")) << line;
    const long point = std::strtol(line.c_str() + line.find("Point:") + 6, nullptr, 10);
    const std::string handle = handle_of(e.poster, e.new_handle);

    auto it = model.find(id);
    if (it == model.end()) {
      model[id] = {{snos[k], id, handle, times[k], 1, static_cast<int32_t>(point), 0}, places++};
      continue;
    }
    po_rec& m = it->second.rec;
    m.mes = static_cast<int16_t>(m.mes + 1);
    if (m.handle == handle) {
      m.point += static_cast<int32_t>(point);
    } else {
      m.point += static_cast<int32_t>(3 * point);
      m.handle = handle;
      ++m.hchange;
    }
    m.point += time_bonus_of(m.last_time, times[k]);
    if (snos[k] == m.sno + 1) m.point += 2;
    m.sno = snos[k];
    m.last_time = times[k];
  }
  EXPECT_EQ(out.size(), at);

  std::vector<const model_rec*> ranked;
  for (const auto& [id, m] : model) ranked.push_back(&m);
  std::sort(ranked.begin(), ranked.end(), [](const model_rec* a, const model_rec* b) {
    return a->rec.point != b->rec.point ? a->rec.point > b->rec.point : a->order < b->order;
  });
  ASSERT_EQ(std::size_t{stored + posters - (stored - first_poster)}, ranked.size());
  std::string want_dat, want_view = "\n";
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const po_rec& m = ranked[i]->rec;
    char line[160];
    std::snprintf(line, sizeof line, "%05u,%s,%s,%ld,%03d,%05ld,%03d\r\n", m.sno, m.id.c_str(),
                  m.handle.c_str(), static_cast<long>(m.last_time), m.mes,
                  static_cast<long>(m.point), m.hchange);
    want_dat += line;
  }
  EXPECT_TRUE(sys.contents("korvanel.dat") == want_dat)
      << first_difference(sys.contents("korvanel.dat"), want_dat);

  // The listing stops at the first record without points; a total equal to
  // the one above leaves the place column blank.
  for (std::size_t i = 0; i < ranked.size() && ranked[i]->rec.point != 0; ++i) {
    const po_rec& m = ranked[i]->rec;
    char line[160];
    if (i == 0 || ranked[i - 1]->rec.point > m.point)
      std::snprintf(line, sizeof line, "      第%03zu位", i + 1);
    else
      std::snprintf(line, sizeof line, "             ");
    want_view += line;
    std::snprintf(line, sizeof line, " ゾルビ度:%6ld ID:%8s Handle:%s\n",
                  static_cast<long>(m.point), m.id.c_str(), m.handle.c_str());
    want_view += line;
  }
  console view_con = console::memory();
  korvanel_run view(view_con, sys);
  run_program(view_con, [&] { korvanel_main(view, {"-v"}); });
  EXPECT_TRUE(view_con.out_text() == want_view) << first_difference(view_con.out_text(), want_view);
  EXPECT_EQ(banner, view_con.err_text());
}

}  // namespace
