#include "common/system/dat_lock.h"

namespace {

constexpr const char* lock_suffix = ".lock";
constexpr const char* temp_suffix = ".tmp";

}  // namespace

void dat_lock::take(console& con, const char* program, const std::string& path) {
  const std::string lock_path = os::native_path(path) + lock_suffix;
  os::status got = sys_.take_lock(lock_path, false, lock_);
  if (got.what() == os::status::kind::busy) {
    con.errf("  --- %s - waiting for another run to finish with [%s]\n", program,
             con.shown(path).c_str());
    got = sys_.take_lock(lock_path, true, lock_);
  }
  if (!got.ok()) {
    con.errf("  --- %s - can't lock [%s%s] (%s); going on without the lock\n", program,
             con.shown(path).c_str(), lock_suffix, got.reason().c_str());
    return;
  }
  sys_.remove_file(os::native_path(path) + temp_suffix);
}

os::status dat_lock::replace(const std::string& native_path, std::string_view contents) const {
  return sys_.replace_file(native_path, contents, lock_ ? native_path + temp_suffix : std::string());
}
