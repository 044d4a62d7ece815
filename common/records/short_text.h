// A text of a few bytes held in place, for the fields of a message header
// that are set once a message.
//
// A std::string copies through a call that costs more than the few bytes
// of an ID or a handle. A short_text<N> holds up to N bytes in itself and
// copies them a word at a time. It is kept for texts a reader has cut to a
// known length: a longer one keeps its first N bytes. It reads as a
// std::string_view, compares with any text, and its c_str() ends at its
// size, as a std::string's does.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

#include "common/records/same_bytes.h"

template <std::size_t N>
class short_text {
  static_assert(N >= 8 && N < 256, "a word's copy fits; the size fits a byte");

 public:
  short_text() = default;
  short_text(std::string_view text) { assign(text); }  // NOLINT: reads as the text
  short_text& operator=(std::string_view text) {
    assign(text);
    return *this;
  }

  void assign(std::string_view text) {
    const std::size_t n = text.size() < N ? text.size() : N;
    const char* from = text.data();
    if (n >= 8) {
      // Whole words, the last one ending at the text's end.
      for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(bytes_ + i, from + i, 8);
      std::memcpy(bytes_ + n - 8, from + n - 8, 8);
    } else {
      for (std::size_t i = 0; i < n; ++i) bytes_[i] = from[i];
    }
    bytes_[n] = '\0';
    size_ = static_cast<uint8_t>(n);
  }
  void assign(const char* text, std::size_t n) { assign(std::string_view(text, n)); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* c_str() const { return bytes_; }
  const char* data() const { return bytes_; }
  operator std::string_view() const { return {bytes_, size_}; }  // NOLINT: reads as the text

  friend bool operator==(const short_text& a, const short_text& b) {
    return same_bytes(a, b);
  }
  friend bool operator==(const short_text& a, std::string_view b) { return same_bytes(a, b); }
  friend std::ostream& operator<<(std::ostream& out, const short_text& t) {
    return out << std::string_view(t);
  }

 private:
  char bytes_[N + 1] = {};
  uint8_t size_ = 0;
};
