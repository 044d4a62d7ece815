// One writer at a time for a data file (korvanel.dat, pelzo.dat).
//
// A run that will rewrite its data file takes an exclusive lock on a lock
// file beside it, the data file's name with ".lock" added, before it loads
// the file, and holds it until the run ends. Another such run waits for it,
// says once that it does, and then loads the file as the first run left it,
// so no run's update is lost. Runs that only read take no lock: the file is
// replaced by a rename, so they read the old file or the new one, whole.
//
// Under the lock the new file is written first under the data file's name
// with ".tmp" added; taking the lock removes one a killed run left. Where no
// lock can be had (a file system without locks, a directory that cannot be
// written), the run says so once and goes on without it, as runs did before
// there were locks, and writes through a temporary file of a name no other
// run has. A data file that is a symbolic link is replaced where the link
// leads (os::replace_file), beside itself, through a new name there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/system/console.h"
#include "common/system/status.h"
#include "common/system/system.h"

class dat_lock {
 public:
  // The lock and the replacement go through `sys`.
  explicit dat_lock(os::system& sys) : sys_(sys) {}

  // Takes the lock of the data file at `path`, in DOS form as the messages
  // show it. Waits while another run holds it, and says so once. One take in
  // a process: a second would wait for the first.
  void take(console& con, const std::string& path);

  // Opens the data file at `native_path` through `open`, trying again for
  // about five seconds (through the system's sleep) while another program
  // holds it without sharing (a busy status: a virus scanner or a sync
  // client on Windows); after that the busy status stands, for a file that
  // cannot be read. A name that is neither a regular file nor a directory
  // (a pipe, a device) fails as not_regular without being opened, as
  // reading one could wait for ever.
  os::status open(const std::string& native_path, const std::function<os::status()>& open) const;

  // Replaces the data file at `native_path` (opened as it stands) with
  // `contents`, atomically; when that fails the old file stays, and the
  // status says why.
  os::status replace(const std::string& native_path, std::string_view contents) const;

 private:
  os::system& sys_;
  std::unique_ptr<os::system::lock> lock_;
};
