#include "tests/support/process.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// What both systems do alike; process_posix.cc and process_win32.cc hold the
// rest.

process_result run_process(const process_request& req) { return running_process(req).finish(); }

std::vector<std::string> program_command(const std::string& program, bool native) {
  std::vector<std::string> words;
  std::istringstream emulator(native ? "" : PROGRAM_EMULATOR);
  for (std::string w; emulator >> w;) words.push_back(w);
  words.push_back(program);
  return words;
}

scoped_temp_dir::~scoped_temp_dir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void scoped_env::restore() {
  if (restored_) return;
  restored_ = true;
  set(name_.c_str(), had_ ? old_.c_str() : nullptr);
}

scoped_chdir::scoped_chdir(const std::string& dir) : old_(fs::current_path().string()) {
  fs::current_path(dir);
}

scoped_chdir::~scoped_chdir() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::u8string name = path.u8string();
    throw std::runtime_error("cannot write " + std::string(name.begin(), name.end()));
  }
}

std::vector<std::string> dir_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
