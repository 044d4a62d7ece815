#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/platform.h"

const std::string& scratch_dir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvanel-fuzz-" +
                    std::to_string(static_cast<long>(os::now())) + "-" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(&tmp) % 100000);
    std::string cmd = "mkdir -p '" + d + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return d;
  }();
  return dir;
}

std::string scratch_file(const std::string& name, std::string_view bytes) {
  std::string path = scratch_dir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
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

void quiet_platform() {
  os::fix_sleep([](int) {});
  os::fix_keyboard([] { return true; });
}

void fuzz_check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz oracle failed: %s\n", what);
  std::abort();
}
