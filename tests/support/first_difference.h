// Where a long text first differs from the one it should be, for the failure
// message of a test that compares megabytes: the offset, both sizes and the
// bytes around the offset in each text, not the whole texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

inline std::string first_difference(const std::string& got, const std::string& want) {
  const auto at = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
  const std::size_t from = at < 100 ? 0 : at - 100;
  return "at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (" +
         std::to_string(want.size()) + " wanted):\n" + got.substr(from, 200) + "\nwanted:\n" +
         want.substr(from, 200);
}
