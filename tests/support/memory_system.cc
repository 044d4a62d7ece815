#include "tests/support/memory_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The bytes of a file as they were when it was opened, failing from
// `fail_at` on when that is not -1.
class memory_body final : public os::file::body {
 public:
  memory_body(std::shared_ptr<const std::string> bytes, int64_t fail_at, int error)
      : bytes_(std::move(bytes)), fail_at_(fail_at), error_(error) {}

  os::file::result read_at(int64_t offset, char* to, std::size_t size) const override {
    os::file::result r;
    const auto length = static_cast<int64_t>(bytes_->size());
    int64_t end = std::min<int64_t>(offset + static_cast<int64_t>(size), length);
    const bool failing = fail_at_ >= 0 && offset + static_cast<int64_t>(size) > fail_at_ &&
                         fail_at_ < length;
    if (failing) end = std::min(end, fail_at_);
    if (end > offset) {
      r.bytes = static_cast<std::size_t>(end - offset);
      std::memcpy(to, bytes_->data() + offset, r.bytes);
    }
    if (failing) r.error = error_;
    return r;
  }

  os::file::result read(char* to, std::size_t size) override {
    os::file::result r = read_at(at_, to, size);
    at_ += static_cast<int64_t>(r.bytes);
    return r;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
  int64_t fail_at_;
  int error_;
  int64_t at_ = 0;
};

// Names come as the system's own, so on Windows a backslash separates too.
std::string directory_of(const std::string& path) {
  static const std::string separators = os::native_path("\\").append(1, '/');
  const std::size_t slash = path.find_last_of(separators);
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

class memory_system::memory_lock final : public os::system::lock {
 public:
  memory_lock(std::set<std::string>& held, std::string path) : held_(held), path_(std::move(path)) {
    held_.insert(path_);
  }
  ~memory_lock() override { held_.erase(path_); }
  memory_lock(const memory_lock&) = delete;
  memory_lock& operator=(const memory_lock&) = delete;

 private:
  std::set<std::string>& held_;
  std::string path_;
};

class memory_system::memory_keys final : public os::keys {
 public:
  explicit memory_keys(memory_system& sys) : sys_(sys) {}
  bool key_waiting() override { return !sys_.keys_ || sys_.keys_(); }
  void read_key() override { ++sys_.keys_read_; }

 private:
  memory_system& sys_;
};

void memory_system::put(const std::string& path, std::string bytes) {
  entries_[path] = {false, false, std::make_shared<const std::string>(std::move(bytes))};
}

void memory_system::put_directory(const std::string& path) { entries_[path] = {true, false, nullptr}; }

void memory_system::put_device(const std::string& path) {
  entries_[path] = {false, true, std::make_shared<const std::string>()};
}

std::string memory_system::contents(const std::string& path) const {
  auto e = entries_.find(path);
  return e == entries_.end() || e->second.directory ? std::string() : *e->second.bytes;
}

std::vector<std::string> memory_system::names() const {
  std::vector<std::string> names;
  for (const auto& [name, e] : entries_) names.push_back(e.directory ? name + "/" : name);
  return names;
}

void memory_system::fail_open(const std::string& path, int error) { open_faults_[path] = error; }

void memory_system::fail_reads(const std::string& path, int64_t offset, int error) {
  read_faults_[path] = {offset, error};
}

void memory_system::fail_replace(os::replace_step step, int error) { replace_fault_ = {step, error}; }

void memory_system::read_only(const std::string& path) { read_only_.insert(path); }

void memory_system::hold_open_elsewhere(const std::string& path, int opens) {
  busy_opens_[path] = opens;
}

void memory_system::hold_lock_elsewhere(const std::string& path) { locks_elsewhere_.insert(path); }

void memory_system::fail_lock(const std::string& path, int error) { lock_faults_[path] = error; }

void memory_system::set_clock(int64_t seconds) {
  clock_ = [seconds] { return seconds; };
}

int memory_system::directory_error(const std::string& path) const {
  const std::string dir = directory_of(path);
  if (dir.empty()) return 0;
  auto e = entries_.find(dir);
  if (e == entries_.end()) return ENOENT;
  return e->second.directory ? 0 : ENOTDIR;
}

os::status memory_system::open(const std::string& path, os::file& into) {
  into.close();
  if (auto f = open_faults_.find(path); f != open_faults_.end()) return os::status::of_error(f->second);
  if (auto b = busy_opens_.find(path); b != busy_opens_.end() && b->second != 0) {
    if (b->second > 0) --b->second;
    return os::status::failure(os::status::kind::busy);
  }
  auto e = entries_.find(path);
  if (e == entries_.end()) {
    const int error = directory_error(path);
    return os::status::of_error(error ? error : ENOENT);
  }
  if (e->second.directory) return os::status::of_error(EISDIR);
  int64_t fail_at = -1;
  int error = 0;
  if (auto f = read_faults_.find(path); f != read_faults_.end()) {
    fail_at = f->second.offset;
    error = f->second.error;
  }
  const auto size = static_cast<int64_t>(e->second.bytes->size());
  into = os::file(std::make_unique<memory_body>(e->second.bytes, fail_at, error), !e->second.device, size);
  return {};
}

os::file_info memory_system::info(const std::string& name) {
  os::file_info info;
  auto e = entries_.find(name);
  if (e == entries_.end()) {
    const int error = directory_error(name);
    info.st = os::status::of_error(error ? error : ENOENT);
    return info;
  }
  if (e->second.directory || e->second.device) return info;
  info.regular = true;
  info.size = static_cast<int64_t>(e->second.bytes->size());
  info.index = reinterpret_cast<uintptr_t>(e->second.bytes.get());
  return info;
}

bool memory_system::exists(const std::string& name) { return entries_.count(name) != 0; }

bool memory_system::is_directory(const std::string& name) {
  auto e = entries_.find(name);
  return e != entries_.end() && e->second.directory;
}

// The steps of the real replacement, each of which a test can make fail:
// the temporary file appears, is written, and is renamed over the file; on
// any failure it goes again and the file stays as it was.
os::status memory_system::replace_file(const std::string& path, std::string_view contents,
                                       const std::string& temp) {
  using os::replace_step;
  const std::string temp_name = temp.empty() ? path + "." + std::to_string(++temp_count_) : temp;
  auto fails = [&](replace_step step) { return replace_fault_.step == step; };
  auto fail = [&](int error) {
    entries_.erase(temp_name);
    return os::status::of_error(error);
  };
  if (int error = directory_error(path)) return os::status::of_error(error);
  if (read_only_.count(path)) return os::status::of_error(EACCES);
  if (fails(replace_step::create)) return os::status::of_error(replace_fault_.error);
  if (is_directory(temp_name)) return os::status::of_error(EISDIR);
  put(temp_name, {});
  if (fails(replace_step::write)) return fail(replace_fault_.error);
  put(temp_name, std::string(contents));
  for (replace_step step : {replace_step::sync, replace_step::close, replace_step::rename})
    if (fails(step)) return fail(replace_fault_.error);
  if (is_directory(path)) return fail(EISDIR);
  entries_[path] = std::move(entries_[temp_name]);
  entries_.erase(temp_name);
  return {};
}

os::status memory_system::remove_file(const std::string& path) {
  auto e = entries_.find(path);
  if (e == entries_.end()) return os::status::of_error(ENOENT);
  if (e->second.directory) return os::status::of_error(EISDIR);
  entries_.erase(e);
  return {};
}

os::status memory_system::take_lock(const std::string& path, bool wait, std::unique_ptr<lock>& held) {
  held.reset();
  if (auto f = lock_faults_.find(path); f != lock_faults_.end()) return os::status::of_error(f->second);
  if (int error = directory_error(path)) return os::status::of_error(error);
  if (is_directory(path)) return os::status::of_error(EISDIR);
  if (!exists(path)) put(path, {});
  if (locks_here_.count(path)) {
    // Two runs of one test share a thread: the second cannot wait for the
    // first.
    if (!wait) return os::status::failure(os::status::kind::busy);
    return os::status::of_error(EDEADLK);
  }
  if (locks_elsewhere_.count(path)) {
    if (!wait) return os::status::failure(os::status::kind::busy);
    locks_elsewhere_.erase(path);
    ++lock_waits_;
  }
  held = std::make_unique<memory_lock>(locks_here_, path);
  return {};
}

int64_t memory_system::now() { return clock_ ? clock_() : 0; }

void memory_system::sleep_ms(int ms) {
  sleeps_.push_back(ms);
  steady_ns_ += int64_t{ms} * 1000000;
}

std::unique_ptr<os::keys> memory_system::keyboard() { return std::make_unique<memory_keys>(*this); }
