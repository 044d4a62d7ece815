// Runs that rewrite the same data file at once: each -w run locks the file
// before it loads it, so every run's update reaches the file, and a run that
// finds the lock taken waits for it and says so.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/platform.h"
#include "tests/support/cp932_codec.h"
#include "tests/support/fixture_text.h"
#include "tests/support/process.h"

namespace {

struct program {
  std::string name;  // korvanel or pelzo
  std::string bin;
  std::string data_file;
  // A log of `messages` messages of `ids` in turn.
  std::string (*log)(const std::vector<std::string>& ids, int messages);
};

std::string forum_log(const std::vector<std::string>& ids, int messages) {
  std::string log;
  char head[128];
  for (int i = 0; i < messages; ++i) {
    const std::string& id = ids[static_cast<std::size_t>(i) % ids.size()];
    const std::string handle = "h" + id;
    std::snprintf(head, sizeof head, "%05d/00000 %s  %-17st\r\n( 3) 1994/05/01 10:%02d\r\n",
                  i % 60000 + 1, id.c_str(), handle.c_str(), i % 60);
    log += head;
    log += "x\r\n";
  }
  return log;
}

std::string home_log(const std::vector<std::string>& ids, int messages) {
  std::string log;
  char head[64];
  for (int i = 0; i < messages; ++i) {
    const std::string& id = ids[static_cast<std::size_t>(i) % ids.size()];
    std::snprintf(head, sizeof head, "%05d[94/05/01 21:%02d]  %s 0000 x\r\n", i % 999 + 1, i % 60,
                  id.c_str());
    log += head;
    log += "body\r\n";
  }
  return log;
}

const program korvanel{"korvanel", KORVANEL_BIN, "korvanel.dat", forum_log};
const program pelzo{"pelzo", PELZO_BIN, "pelzo.dat", home_log};

// The message count (field 5) of every record of a data file, by ID.
std::map<std::string, long> counts_by_id(const std::string& dat) {
  std::map<std::string, long> counts;
  std::istringstream in(dat);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, ',');) fields.push_back(field);
    if (fields.size() >= 7) counts[fields[1]] += std::stol(fields[4]);
  }
  return counts;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A run's standard error as LF lines: the Windows programs end each line in
// CR LF, as the DOS programs did.
std::string lf_lines(const std::string& text) { return without_crlf(text); }

std::string waiting_line(const program& p) {
  // The programs speak CP932 to a file.
  std::string line;
  append_cp932("  --- 他の実行が " + p.data_file + " を使っています。終わるまで待ちます。\n", line);
  return line;
}

// Waits until `done` holds, for at most 30 seconds; false when it never did.
template <typename F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Eight -w runs, each on a log of its own: twenty posters of its own and one
// all runs share. They overlap for certain: the test holds the lock while
// they start and lets go only when every one of them waits for it, so that
// each has started before any loads the file; without the lock every run
// would load the file as it was and all but the last update would be lost.
// Every message of every run is counted in the file afterwards. pelzo counts
// a poster's messages after the first, so the file starts with every poster
// in it, at no messages.
void eight_runs_at_once(const program& p) {
  constexpr int runs = 8, own = 20, messages = 6000;
  scoped_temp_dir dir;
  std::map<std::string, long> want;
  std::string id_lst, dat;
  std::vector<std::vector<std::string>> ids(runs);
  for (int k = 0; k < runs; ++k) {
    for (int j = 0; j < own; ++j) {
      char id[16];
      std::snprintf(id, sizeof id, "ABC%d%04d", k + 1, j);
      ids[static_cast<std::size_t>(k)].push_back(id);
    }
    ids[static_cast<std::size_t>(k)].push_back("ZZZ00000");
  }
  for (const auto& run_ids : ids)
    for (int i = 0; i < messages; ++i) ++want[run_ids[static_cast<std::size_t>(i) % run_ids.size()]];
  for (const auto& [id, n] : want) {
    id_lst += id + "\thandle\r\n";
    if (p.name == "pelzo") dat += "00001," + id + ",h" + id + ",767826000,000,00000,000\r\n";
  }
  write_file(dir.path() + "/id.lst", id_lst);
  write_file(dir.path() + "/" + p.data_file, dat);
  for (int k = 0; k < runs; ++k)
    write_file(dir.path() + "/" + std::to_string(k) + ".log",
               p.log(ids[static_cast<std::size_t>(k)], messages));

  os::file_lock held;
  ASSERT_EQ(os::file_lock::state::held, held.take(dir.path() + "/" + p.data_file + ".lock", false));
  scoped_temp_dir io;
  std::vector<std::unique_ptr<running_process>> started;
  std::vector<std::string> err_paths;
  for (int k = 0; k < runs; ++k) {
    process_request req;
    req.program = p.bin;
    req.args = {"-w", std::to_string(k) + ".log"};
    req.cwd = dir.path();
    req.env = {"PATH=/usr/bin:/bin"};
    req.stderr_path = io.path() + "/stderr" + std::to_string(k);
    err_paths.push_back(req.stderr_path);
    started.push_back(std::make_unique<running_process>(req));
  }
  auto waiting_runs = [&] {
    int n = 0;
    for (const std::string& path : err_paths)
      if (occurrences(lf_lines(read_file(path)), waiting_line(p)) > 0) ++n;
    return n;
  };
  const bool all_wait = eventually([&] { return waiting_runs() == runs; });
  held.release();
  EXPECT_TRUE(all_wait) << waiting_runs() << " of " << runs << " runs waited for the lock";
  for (int k = 0; k < runs; ++k) {
    process_result r = started[static_cast<std::size_t>(k)]->finish();
    const std::string err = lf_lines(read_file(err_paths[static_cast<std::size_t>(k)]));
    EXPECT_EQ(1, r.status) << "run " << k << ": " << err;
    EXPECT_EQ(std::string::npos, err.find("can't")) << "run " << k << ": " << err;
    EXPECT_EQ(1u, occurrences(err, waiting_line(p))) << "run " << k << " says once that it waits";
  }
  EXPECT_EQ(want, counts_by_id(read_file(dir.path() + "/" + p.data_file)));
  EXPECT_EQ((std::vector<std::string>{"0.log", "1.log", "2.log", "3.log", "4.log", "5.log",
                                      "6.log", "7.log", "id.lst", p.data_file,
                                      p.data_file + ".lock"}),
            dir_names(dir.path()));
}

TEST(runs_at_once, eight_korvanel_runs_lose_no_update) { eight_runs_at_once(korvanel); }
TEST(runs_at_once, eight_pelzo_runs_lose_no_update) { eight_runs_at_once(pelzo); }

// While another process holds the lock, a -w run says once that it waits
// and neither loads nor writes the file; once the lock is let go it loads
// the file as the holder left it.
TEST(runs_at_once, a_run_waits_for_the_lock_and_loads_what_the_holder_wrote) {
  for (const program* p : {&korvanel, &pelzo}) {
    SCOPED_TRACE(p->name);
    scoped_temp_dir dir, io;
    const std::string dat = dir.path() + "/" + p->data_file;
    write_file(dir.path() + "/id.lst", "ABC00001\thandle\r\n");
    write_file(dir.path() + "/one.log", p->log({"ABC00001"}, 1));
    write_file(dat, "00001,ABC00001,handle,767826000,001,00010,000\r\n");

    os::file_lock held;
    ASSERT_EQ(os::file_lock::state::held, held.take(dat + ".lock", false));
    process_request req;
    req.program = p->bin;
    req.args = {"-w", "one.log"};
    req.cwd = dir.path();
    req.env = {"PATH=/usr/bin:/bin"};
    req.stderr_path = io.path() + "/stderr";
    running_process run(req);

    const std::string banner_end = "Ver" + std::string(p->name == "pelzo" ? "1.00" : " 2.20") + "\n\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string err;
    while (occurrences(err = lf_lines(read_file(req.stderr_path)), waiting_line(*p)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    err = lf_lines(read_file(req.stderr_path));
    ASSERT_EQ(banner_end + waiting_line(*p), err.substr(err.find(banner_end)));

    // What the holder leaves is what the waiting run loads.
    write_file(dat, "00001,ABC00001,handle,767826000,005,00050,000\r\n"
                    "00002,ABC00002,other,767826000,007,00070,000\r\n");
    held.release();
    process_result r = run.finish();
    EXPECT_EQ(1, r.status);
    err = lf_lines(read_file(req.stderr_path));
    EXPECT_EQ(1u, occurrences(err, waiting_line(*p))) << err;
    EXPECT_EQ((std::map<std::string, long>{{"ABC00001", 6}, {"ABC00002", 7}}),
              counts_by_id(read_file(dat)));
  }
}

}  // namespace
