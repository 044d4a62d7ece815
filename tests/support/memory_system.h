// A system for tests, all in memory: files and directories in a map, a clock
// that reads what the test says, a keyboard that follows a script, waits that
// only count, and any failure the test asks for, on this object alone.
//
// Names are kept as they are given, without resolving "." or "..": a name
// without a separator ('/', on Windows '\\' too) is in the current
// directory, which is always there; any other name's directory must have been
// made with put_directory. An open file
// reads the bytes it had when it was opened, as on POSIX systems a file
// replaced by a rename does. Locks are held by this object's lock objects;
// one "held elsewhere" stands for another process, which lets go when a run
// waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/system.h"

class memory_system final : public os::system {
 public:
  // --- files --------------------------------------------------------------
  // A regular file of these bytes, in place of anything of that name.
  void put(const std::string& path, std::string bytes);
  void put_directory(const std::string& path);
  // A name that is neither a regular file nor a directory (a pipe, a
  // device): it opens, and reads as nothing.
  void put_device(const std::string& path);
  // The bytes of the file at `path`; empty when there is none.
  std::string contents(const std::string& path) const;
  // Every name, sorted; directories end in '/'.
  std::vector<std::string> names() const;

  // --- failures -----------------------------------------------------------
  // Opening `path` fails with `error` (EACCES: a file that may not be read).
  void fail_open(const std::string& path, int error);
  // A file opened from now on by exactly `path` reads its first `offset`
  // bytes and then fails with `error`, as a disk that goes bad part way.
  void fail_reads(const std::string& path, int64_t offset, int error);
  // Every replacement fails at `step` with `error` (ENOSPC at write: a full
  // disk); replace_step::none restores.
  void fail_replace(os::replace_step step, int error);
  // The file at `path` may be read but not written: a replacement fails
  // before it makes its temporary file, with EACCES, and the file stays.
  void read_only(const std::string& path);
  // Another program holds `path` without sharing for its next `opens`
  // opens, which fail busy (a sharing violation on Windows); -1: for good.
  void hold_open_elsewhere(const std::string& path, int opens);
  // Another process holds the lock at `path` until a run waits for it.
  void hold_lock_elsewhere(const std::string& path);
  // Taking the lock at `path` fails with `error` (ENOLCK: a file system
  // without locks).
  void fail_lock(const std::string& path, int error);

  // --- what a run did -----------------------------------------------------
  // Takes of a lock that waited for another holder.
  int lock_waits() const { return lock_waits_; }
  // The waits asked for, in milliseconds, in order.
  const std::vector<int>& sleeps() const { return sleeps_; }
  // Keys read by screens.
  int keys_read() const { return keys_read_; }

  // --- clock and keyboard -------------------------------------------------
  // now() gives `seconds`, or what `clock` answers each time it is asked.
  void set_clock(int64_t seconds);
  void set_clock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
  // Every key_waiting() of a screen asks `waiting`; by default a key is
  // always waiting, so a screen ends at once.
  void set_keys(std::function<bool()> waiting) { keys_ = std::move(waiting); }

  // --- os::system ---------------------------------------------------------
  os::status open(const std::string& path, os::file& into) override;
  // A file's identity is its bytes: a file put or replaced anew is another
  // file, whatever its size.
  os::file_info info(const std::string& name) override;
  bool exists(const std::string& name) override;
  bool is_directory(const std::string& name) override;
  os::status replace_file(const std::string& path, std::string_view contents,
                          const std::string& temp = {}) override;
  os::status remove_file(const std::string& path) override;
  os::status take_lock(const std::string& path, bool wait, std::unique_ptr<lock>& held) override;
  int64_t now() override;
  int64_t steady_ns() override { return steady_ns_; }
  void sleep_ms(int ms) override;
  std::unique_ptr<os::keys> keyboard() override;

 private:
  struct entry {
    bool directory = false;
    bool device = false;
    std::shared_ptr<const std::string> bytes;
  };
  struct read_fault {
    int64_t offset = 0;
    int error = 0;
  };
  class memory_lock;
  class memory_keys;

  // 0 when the directory of `path` is there, else the error of a name in a
  // missing one.
  int directory_error(const std::string& path) const;

  std::map<std::string, entry> entries_;
  std::map<std::string, int> open_faults_;
  std::map<std::string, int> busy_opens_;
  std::map<std::string, read_fault> read_faults_;
  os::replace_fault replace_fault_;
  std::set<std::string> read_only_;
  std::set<std::string> locks_here_, locks_elsewhere_;
  std::map<std::string, int> lock_faults_;
  unsigned temp_count_ = 0;
  int lock_waits_ = 0;
  std::vector<int> sleeps_;
  int keys_read_ = 0;
  int64_t steady_ns_ = 0;
  std::function<int64_t()> clock_;
  std::function<bool()> keys_;
};
