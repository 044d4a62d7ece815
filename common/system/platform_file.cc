// The parts of os::file that are the same on every system: moving one, and
// the fault seam of the tests. Each platform file opens, reads and closes.
#include "common/system/platform.h"

#include <utility>

namespace os {

namespace {

std::string failing_reads_path;
int64_t failing_reads_at = 0;
int failing_reads_error = 0;

}  // namespace

void fail_reads(const std::string& path, int64_t offset, int error) {
  failing_reads_path = path;
  failing_reads_at = offset;
  failing_reads_error = error;
}

file::~file() { close(); }

file::file(file&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      regular_(other.regular_),
      size_(other.size_),
      read_bytes_(other.read_bytes_),
      fail_at_(other.fail_at_),
      fail_error_(other.fail_error_) {}

file& file::operator=(file&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    regular_ = other.regular_;
    size_ = other.size_;
    read_bytes_ = other.read_bytes_;
    fail_at_ = other.fail_at_;
    fail_error_ = other.fail_error_;
  }
  return *this;
}

void file::arm_failure(const std::string& path) {
  if (!failing_reads_path.empty() && path == failing_reads_path) {
    fail_at_ = failing_reads_at;
    fail_error_ = failing_reads_error;
  }
}

void file::forget() {
  fd_ = -1;
  regular_ = false;
  size_ = 0;
  read_bytes_ = 0;
  fail_at_ = -1;
  fail_error_ = 0;
}

bool file::cut_at_failure(int64_t offset, std::size_t& size) const {
  if (fail_at_ < 0 || offset + static_cast<int64_t>(size) <= fail_at_) return false;
  size = offset < fail_at_ ? static_cast<std::size_t>(fail_at_ - offset) : 0;
  return true;
}

// A read that reaches a failure made by fail_reads reads up to it and fails
// there.
file::result file::read_at(int64_t offset, char* to, std::size_t size) const {
  const bool failing = cut_at_failure(offset, size);
  result r = system_read_at(offset, to, size);
  if (failing && r.error == 0 && r.bytes == size) r.error = fail_error_;
  return r;
}

file::result file::read(char* to, std::size_t size) {
  const bool failing = cut_at_failure(read_bytes_, size);
  result r = system_read(to, size);
  read_bytes_ += static_cast<int64_t>(r.bytes);
  if (failing && r.error == 0 && r.bytes == size) r.error = fail_error_;
  return r;
}

file_lock::~file_lock() { release(); }

}  // namespace os
