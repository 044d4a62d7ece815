#include "common/system/dat_lock.h"

namespace {

constexpr const char* lock_suffix = ".lock";
constexpr const char* temp_suffix = ".tmp";
// How long a file another program holds is waited for: a scanner or a sync
// client lets go within a second or two.
constexpr int busy_wait_ms = 250;
constexpr int busy_tries = 20;

}  // namespace

void dat_lock::take(console& con, const std::string& path) {
  const std::string lock_path = os::native_path(path) + lock_suffix;
  os::status got = sys_.take_lock(lock_path, false, lock_);
  if (got.what() == os::status::kind::busy) {
    con.errf("  --- 他の実行が %s を使っています。終わるまで待ちます。\n", con.shown(path).c_str());
    got = sys_.take_lock(lock_path, true, lock_);
  }
  if (!got.ok()) {
    con.errf("  --- %s%s をロックできないので、ロックなしで続けます(･･;) (%s)\n",
             con.shown(path).c_str(), lock_suffix, got.reason().c_str());
    return;
  }
  sys_.remove_file(os::native_path(path) + temp_suffix);
}

os::status dat_lock::replace(const std::string& native_path, std::string_view contents) const {
  return sys_.replace_file(native_path, contents, lock_ ? native_path + temp_suffix : std::string());
}

os::status dat_lock::open(const std::string& native_path,
                          const std::function<os::status()>& open) const {
  const os::file_info what = sys_.info(native_path);
  if (what.st.ok() && !what.regular && !sys_.is_directory(native_path))
    return os::status::failure(os::status::kind::not_regular);
  os::status st = open();
  for (int tries = 1; tries < busy_tries && st.what() == os::status::kind::busy; ++tries) {
    sys_.sleep_ms(busy_wait_ms);
    st = open();
  }
  return st;
}
