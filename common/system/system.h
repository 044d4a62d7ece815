// The operating system as the programs see it: one object a run is given.
//
// Everything a run asks of the system outside its console goes through an
// os::system: opening a file to read, asking whether a name exists or is a
// directory, replacing and removing a file, the lock of a data file, the
// clock, short waits and the keyboard of a screen that waits for a key. Each
// program's main makes a real_system and hands it to the run; a test hands
// it one of its own (tests/support/memory_system.h: files in memory, a fixed
// clock, a scripted keyboard, no waits, and any failure it is told to make),
// so that every error path can be reached without a disk that fails.
//
// Every failure comes back as an os::status with its reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/system/platform.h"
#include "common/system/status.h"

namespace os {

class system {
 public:
  virtual ~system() = default;

  // Opens `path` as it stands, for reading, into `into`. Fails when it is
  // missing, may not be read or is a directory (not_regular).
  virtual status open(const std::string& path, file& into) = 0;

  // What a name is, without opening it (see os::info_of): whether it is a
  // regular file and, for one, which file, of what size and modification
  // time.
  virtual file_info info(const std::string& name) = 0;

  // True when a file or directory of that name exists.
  virtual bool exists(const std::string& name) = 0;
  virtual bool is_directory(const std::string& name) = 0;

  // Replaces the file at `path` with `contents` atomically, through the
  // temporary file `temp` when given (see os::replace_file); on failure the
  // old file stays as it was and no temporary file is left. A file that may
  // not be written fails as denied and is left alone; a symbolic link's file
  // is replaced and the link stays.
  virtual status replace_file(const std::string& path, std::string_view contents,
                              const std::string& temp = {}) = 0;
  virtual status remove_file(const std::string& path) = 0;

  // An exclusive lock on a lock file, held while the object lives.
  class lock {
   public:
    virtual ~lock() = default;
  };
  // Takes the lock of the lock file at `path`, created when missing. With
  // `wait` it waits for another holder; without, it answers busy at once
  // when the lock is another's. Any other failure means no lock can be had
  // there. `held` gets the lock when the answer is ok.
  virtual status take_lock(const std::string& path, bool wait, std::unique_ptr<lock>& held) = 0;

  // The current calendar time in seconds.
  virtual int64_t now() = 0;
  // A steady clock in nanoseconds: only differences mean anything.
  virtual int64_t steady_ns() = 0;
  // Waits about `ms` milliseconds.
  virtual void sleep_ms(int ms) = 0;
  // The keyboard, owned by a screen for as long as it waits for a key (see
  // os::keyboard for what it does to a terminal meanwhile).
  virtual std::unique_ptr<keys> keyboard() = 0;
};

// The system the programs run on, through the platform layer.
class real_system : public system {
 public:
  status open(const std::string& path, file& into) override;
  file_info info(const std::string& name) override;
  bool exists(const std::string& name) override;
  bool is_directory(const std::string& name) override;
  status replace_file(const std::string& path, std::string_view contents,
                      const std::string& temp = {}) override;
  status remove_file(const std::string& path) override;
  status take_lock(const std::string& path, bool wait, std::unique_ptr<lock>& held) override;
  int64_t now() override;
  int64_t steady_ns() override;
  void sleep_ms(int ms) override;
  std::unique_ptr<keys> keyboard() override;
};

}  // namespace os
