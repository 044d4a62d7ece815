#include "common/system/system.h"

namespace os {

namespace {

// The platform's lock, as a system's lock.
class real_lock final : public system::lock {
 public:
  file_lock held;
};

}  // namespace

status real_system::open(const std::string& path, file& into) { return open_file(path, into); }

file_info real_system::info(const std::string& name) { return os::info_of(name); }

bool real_system::exists(const std::string& name) { return os::exists(name); }

bool real_system::is_directory(const std::string& name) { return os::is_directory(name); }

status real_system::replace_file(const std::string& path, std::string_view contents,
                                 const std::string& temp) {
  return os::replace_file(path, contents, temp);
}

status real_system::remove_file(const std::string& path) { return os::remove_file(path); }

status real_system::take_lock(const std::string& path, bool wait, std::unique_ptr<lock>& held) {
  held.reset();
  auto l = std::make_unique<real_lock>();
  switch (l->held.take(path, wait)) {
    case file_lock::state::held:
      held = std::move(l);
      return {};
    case file_lock::state::busy:
      return status::failure(status::kind::busy);
    case file_lock::state::failed:
      break;
  }
  return status::of_error(l->held.error());
}

int64_t real_system::now() { return os::now(); }

int64_t real_system::steady_ns() { return os::steady_ns(); }

void real_system::sleep_ms(int ms) { os::sleep_ms(ms); }

std::unique_ptr<keys> real_system::keyboard() { return std::make_unique<os::keyboard>(); }

}  // namespace os
