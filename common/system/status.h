// What a call on a file came to: done, or failed, and why.
//
// A status is ok, or one of a few kinds of failure that callers act on
// differently (a missing data file is made anew; one that is there but cannot
// be read is named with its reason, never taken for a missing one), with the
// system's error number behind it when there is one.
// reason() gives the words shown in parentheses at the end of a failure
// message: the system's own for its error number, or the status's own words
// when no system call failed (a name that is not a regular file).
#pragma once

#include <string>

namespace os {

class status {
 public:
  enum class kind {
    ok,
    not_found,    // no file of that name (ENOENT, ENOTDIR)
    not_regular,  // the name is a directory, a device or a pipe where a regular file is needed
    denied,       // it exists but may not be read or written (EACCES, EPERM, EROFS)
    busy,         // another program holds it (a sharing violation on Windows)
    failed,       // any other failure of the system's (a full disk, an I/O error)
  };

  status() = default;

  // The status of a system call that failed with `error` (an errno value; on
  // Windows a system code the platform maps, see error_text).
  static status of_error(int error);
  // A failure of the given kind with the system's error number behind it
  // (0 when none).
  static status failure(kind k, int error = 0) { return status(k, error); }

  bool ok() const { return kind_ == kind::ok; }
  kind what() const { return kind_; }
  bool missing() const { return kind_ == kind::not_found; }
  int error() const { return error_; }

  // The words for the failure, as shown in parentheses: "No such file or
  // directory", "Is a directory", ... Empty when ok.
  std::string reason() const;

  bool operator==(const status&) const = default;

 private:
  status(kind k, int error) : kind_(k), error_(error) {}

  kind kind_ = kind::ok;
  int error_ = 0;
};

}  // namespace os
