// What the fuzz targets share: a scratch directory of their own, inputs
// turned into files and words, and a quiet platform (no waiting, no keyboard).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A directory for this process's files, made on first use.
const std::string& scratch_dir();

// Writes the bytes to `name` in the scratch directory and gives its path.
std::string scratch_file(const std::string& name, std::string_view bytes);

// The input split at NUL bytes.
std::vector<std::string> split_words(std::string_view bytes);

// Joke screens end at once and never sleep.
void quiet_platform();

inline std::string_view as_text(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Ends the process loudly when an oracle fails, so every fuzzing engine
// reports it.
void fuzz_check(bool ok, const char* what);
