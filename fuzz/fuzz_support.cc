#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/charset/cp932.h"
#include "common/charset/detect.h"
#include "common/system/platform.h"
#include "common/text/text_charsets.h"

namespace {

std::string* made_dir = nullptr;

void remove_scratch_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(*made_dir, ignored);
}

}  // namespace

const std::string& scratch_dir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvanel-fuzz-XXXXXX";
    if (!::mkdtemp(d.data())) {
      std::perror("fuzz: scratch directory");
      std::abort();
    }
    return d;
  }();
  if (!made_dir) {
    made_dir = new std::string(dir);
    std::atexit(remove_scratch_dir);
  }
  return dir;
}

in_scratch_dir::in_scratch_dir() : home_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (home_ < 0 || ::chdir(scratch_dir().c_str()) != 0) {
    std::perror("fuzz: into the scratch directory");
    std::abort();
  }
}

in_scratch_dir::~in_scratch_dir() {
  if (::fchdir(home_) != 0) std::abort();
  ::close(home_);
}

std::string scratch_file(const std::string& name, std::string_view bytes) {
  std::string path = scratch_dir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

bool reads_back_as_written(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(detect_head_bytes + 1, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  const bool cut = head.size() > detect_head_bytes;
  if (cut) head.resize(detect_head_bytes);
  return detect_encoding(head, cut, encodings_of(every_data_charset), rule_of(every_data_charset))
             .encoding == text_encoding::cp932;
}

bool scratch_mkdir(const std::string& name) {
  std::error_code ignored;
  std::filesystem::create_directory(scratch_dir() + "/" + name, ignored);
  return std::filesystem::is_directory(scratch_dir() + "/" + name, ignored);
}

std::vector<std::string> split_words(std::string_view bytes) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\0') {
      words.emplace_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

namespace {

class quiet_keys final : public os::keys {
 public:
  bool key_waiting() override { return true; }
  void read_key() override {}
};

class quiet_system final : public os::real_system {
 public:
  void sleep_ms(int) override {}
  std::unique_ptr<os::keys> keyboard() override { return std::make_unique<quiet_keys>(); }
};

}  // namespace

os::system& fuzz_system() {
  static quiet_system sys;
  return sys;
}

void fuzz_check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz oracle failed: %s\n", what);
  std::abort();
}
