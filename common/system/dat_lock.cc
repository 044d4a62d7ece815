#include "common/system/dat_lock.h"

namespace {

constexpr const char* lock_suffix = ".lock";
constexpr const char* temp_suffix = ".tmp";

}  // namespace

void dat_lock::take(console& con, const char* program, const std::string& path) {
  const std::string lock_path = os::native_path(path) + lock_suffix;
  os::file_lock::state got = lock_.take(lock_path, false);
  if (got == os::file_lock::state::busy) {
    con.errf("  --- %s - waiting for another run to finish with [%s]\n", program,
             con.shown(path).c_str());
    got = lock_.take(lock_path, true);
  }
  if (got != os::file_lock::state::held) {
    con.errf("  --- %s - can't lock [%s%s] (%s); going on without the lock\n", program,
             con.shown(path).c_str(), lock_suffix, os::error_text(lock_.error()).c_str());
    return;
  }
  os::remove_file(os::native_path(path) + temp_suffix);
}

os::status dat_lock::replace(const std::string& native_path, std::string_view contents) const {
  return os::replace_file(native_path, contents,
                          lock_.held() ? native_path + temp_suffix : std::string());
}
