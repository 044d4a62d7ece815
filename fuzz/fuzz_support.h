// What the fuzz targets share: a scratch directory of their own, inputs
// turned into files and words, and a quiet platform (no waiting, no keyboard).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/system.h"

// A directory for this process's files, made on first use and removed with
// everything in it when the process exits normally.
const std::string& scratch_dir();

// Makes the scratch directory the working directory while the object lives,
// for code that reads and writes files of fixed names (pelzo.dat, id.lst) in
// the current one. The fuzzing engine's own paths stay as they were given.
class in_scratch_dir {
 public:
  in_scratch_dir();
  ~in_scratch_dir();
  in_scratch_dir(const in_scratch_dir&) = delete;
  in_scratch_dir& operator=(const in_scratch_dir&) = delete;

 private:
  int home_;
};

// Writes the bytes to `name` in the scratch directory and gives its path.
std::string scratch_file(const std::string& name, std::string_view bytes);

// True when the file the programs wrote at `path` reads back as they wrote
// it: unless its first 64 KiB happen to read, under the data files' rule, as
// Japanese text in another encoding (CP932 whose bytes also form kana or
// common kanji in EUC-JP or UTF-8, say), which is then read so.
bool reads_back_as_written(const std::string& path);

// Makes the directory `name` in the scratch directory; true when it is there.
bool scratch_mkdir(const std::string& name);

// The input split at NUL bytes.
std::vector<std::string> split_words(std::string_view bytes);

// The system the targets run on: the real one's files and clock, with joke
// screens that end at once and never sleep.
os::system& fuzz_system();

inline std::string_view as_text(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Ends the process loudly when an oracle fails, so every fuzzing engine
// reports it.
void fuzz_check(bool ok, const char* what);
