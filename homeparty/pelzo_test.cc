#include "homeparty/pelzo.h"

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
#include "homeparty/log_scan.h"
#include "tests/support/first_difference.h"
#include "tests/support/memory_system.h"
#include "tests/support/scoped_zone.h"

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
    EXPECT_EQ("\nペルゾぃぃぃ Pelzo.EXE Ver1.00\n\n  --- " + std::string(c.file) +
                  " を最後まで読めませんでした(･･;) (" + os::error_text(EIO) + ")\n",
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

// A run of 100,000 posters over a pelzo.dat of 100,000 records, half of them
// met again in the log, and an id.lst of some 160,000 members, checked
// against a plain model of the table: a map from ID to each poster's totals,
// updated message by message, and the ranking as an ordering by points that
// leaves equal totals in table order. A message's own points are mes_point's
// for its number and body; the model keeps the body of the message before
// for one without body lines, adds the bonus for a poster's next message and
// counts the hits against the next header's text. The final table and the
// written file must be the model's to the byte.
constexpr int stored = 100000;       // records of pelzo.dat: posters 0 to 99,999
constexpr int first_poster = 50000;  // the log's posters: 50,000 to 149,999
constexpr int posters = 100000;
constexpr int listed = 160000;       // id.lst: posters 0 to 159,999, less some

std::string id_of(int p) {
  char id[16];
  std::snprintf(id, sizeof id, "AB%c%05d", 'A' + p / 100000, p % 100000);
  return id;
}

bool in_list(int p) { return p % 97 != 5; }

// A handle: a letter and the poster's number.
std::string handle_of(char letter, int p) {
  char handle[16];
  std::snprintf(handle, sizeof handle, "%c%d", letter, p);
  return handle;
}

struct model_rec {
  po_rec rec;
  long order;  // place in the table
};

int repost_bonus_of(int32_t before, int32_t now) {
  const int64_t d = int64_t{now} - before;
  return d <= 60 ? 5 : d <= 1800 ? 4 : d <= 3600 ? 3 : d <= 7200 ? 2 : d <= 10800 ? 1 : 0;
}

std::string record_line(const po_rec& r) {
  char line[160];
  std::snprintf(line, sizeof line, "%05u,%s,%s,%ld,%03d,%05ld,%03d\r\n", r.sno, r.id.c_str(),
                r.handle.c_str(), static_cast<long>(r.last_time), r.mes, static_cast<long>(r.point),
                r.hchange);
  return line;
}

TEST(pelzo_big_table, matches_a_plain_model) {
  scoped_zone utc("UTC0");
  uint32_t seed = 54321;
  auto rnd = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  const int32_t base = log_time("94/05/01", "00:00:00");

  std::string id_lst = "; members\r\n";
  for (int p = 0; p < listed; ++p)
    if (in_list(p)) id_lst += id_of(p) + "\t" + handle_of('n', p) + "\r\n";

  std::map<std::string, model_rec> model;
  long places = 0;
  std::string dat = ";;big\r\n";
  for (int p = 0; p < stored; ++p) {
    po_rec r{static_cast<uint16_t>(1 + p % 900), id_of(p), handle_of('d', p),
             base - static_cast<int32_t>(p % 500) * 60, static_cast<int16_t>(p % 7),
             static_cast<int32_t>(rnd() % 1000), static_cast<int16_t>(p % 3)};
    dat += record_line(r);
    model[r.id] = {r, places++};
  }

  // Every poster once, in a shuffled order; three in ten again some messages
  // later. The messages: a number, a time, a header text and a body.
  std::vector<int> order(posters);
  for (int i = 0; i < posters; ++i) order[static_cast<std::size_t>(i)] = first_poster + i;
  for (int i = posters - 1; i > 0; --i) std::swap(order[static_cast<std::size_t>(i)], order[rnd() % (i + 1u)]);
  std::vector<int> events;
  std::multimap<std::size_t, int> later;
  for (int p : order) {
    for (auto it = later.begin(); it != later.end() && it->first <= events.size(); it = later.erase(it))
      events.push_back(it->second);
    events.push_back(p);
    if (rnd() % 10 < 3) later.insert({events.size() + (rnd() % 2 ? rnd() % 3 : 1 + rnd() % 3000), p});
  }
  for (const auto& [at, p] : later) events.push_back(p);

  const char* const texts[] = {"", "n1", "d2", "zz", "知らない"};
  struct message {
    uint16_t sno;
    int32_t time;
    std::string text;
    int64_t lines, bytes;
  };
  std::vector<message> messages;
  std::string log;
  for (std::size_t k = 0; k < events.size(); ++k) {
    message m{static_cast<uint16_t>(1 + k % 60000), 0, texts[rnd() % 5], 0, 0};
    const long minute = static_cast<long>(k / 3);
    m.time = base + static_cast<int32_t>(minute) * 60;
    char head[128];
    std::snprintf(head, sizeof head, "%05u[94/05/%02ld %02ld:%02ld]  %s 0000 %s\r\n", m.sno,
                  1 + minute / 1440, minute / 60 % 24, minute % 60, id_of(events[k]).c_str(),
                  m.text.c_str());
    log += head;
    m.lines = rnd() % 5 == 0 ? 0 : rnd() % 50 == 0 ? 40 : 1 + rnd() % 4;
    const std::size_t width = 1 + rnd() % 70;
    for (int64_t i = 0; i < m.lines; ++i) log += std::string(width, 'x') + "\r\n";
    m.bytes = m.lines * static_cast<int64_t>(width + 1);  // the CR is dropped
    messages.push_back(m);
  }

  memory_system sys;
  sys.put("id.lst", id_lst);
  sys.put("pelzo.dat", dat);
  sys.put("big.log", log);
  console con = console::memory();
  pelzo_run r(con, sys);
  run_program(con, [&] { pelzo_main(r, "/bin/pelzo", {"-w", "big.log"}); });
  EXPECT_EQ("\nペルゾぃぃぃ Pelzo.EXE Ver1.00\n\n", con.err_text());

  int64_t lines = 0, bytes = 0;  // of the message closed last with a body
  unsigned min_sno = 999, max_sno = 0;
  for (std::size_t k = 0; k < events.size(); ++k) {
    const message& m = messages[k];
    if (m.sno != 0) min_sno = std::min<unsigned>(min_sno, m.sno);
    max_sno = std::max<unsigned>(max_sno, m.sno);
    if (m.lines != 0) {
      lines = m.lines;
      bytes = m.bytes;
    }
    const int32_t point = mes_point(m.sno, lines, bytes);
    const std::string id = id_of(events[k]);
    auto it = model.find(id);
    if (it == model.end()) {
      const std::string handle = in_list(events[k]) ? handle_of('n', events[k]) : "知らない人";
      it = model.insert({id, {{m.sno, id, handle, m.time, 0, point, 0}, places++}}).first;
    } else {
      po_rec& rec = it->second.rec;
      rec.point += point + repost_bonus_of(rec.last_time, m.time);
      rec.sno = m.sno;
      rec.last_time = m.time;
      ++rec.mes;
    }
    const std::string& text = k + 1 < events.size() ? messages[k + 1].text : m.text;
    if (it->second.rec.handle.find(text) != std::string::npos) ++it->second.rec.hchange;
  }

  std::vector<const model_rec*> ranked;
  for (const auto& [id, m] : model) ranked.push_back(&m);
  std::sort(ranked.begin(), ranked.end(), [](const model_rec* a, const model_rec* b) {
    return a->rec.point != b->rec.point ? a->rec.point > b->rec.point : a->order < b->order;
  });
  ASSERT_EQ(std::size_t{150000}, ranked.size());
  char line[160];
  std::snprintf(line, sizeof line, "Read...No.%03u-No.%03u/%zu mes\n", min_sno, max_sno,
                events.size() - 1);
  std::string want_out = std::string("pelzo.dat==> ;big\nNow....[big.log]\n") + line;
  std::string want_dat;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const po_rec& m = ranked[i]->rec;
    std::snprintf(line, sizeof line, "[%02zu] Last #%03d ID:%s Handle:%-16s point:%3ld\n", i + 1,
                  static_cast<int>(m.sno), m.id.c_str(), m.handle.c_str(),
                  static_cast<long>(m.point));
    want_out += line;
    want_dat += record_line(m);
  }
  EXPECT_TRUE(con.out_text() == want_out) << first_difference(con.out_text(), want_out);
  EXPECT_TRUE(sys.contents("pelzo.dat") == want_dat)
      << first_difference(sys.contents("pelzo.dat"), want_dat);
}

}  // namespace
