#include "common/system/windows_names.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "common/charset/cp932_table.h"
#include "common/charset/sjis.h"

namespace {

constexpr char16_t replacement = 0xFFFD;

// Windows' code page 932 gives the five single bytes that are no CP932
// character characters of their own, both ways, so that a name holding such
// a byte goes through as it came.
struct byte_char {
  unsigned char byte;
  char16_t c;
};
constexpr byte_char windows_extras[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
};

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

// The character a CP932 code reads as, or cp932_none.
uint16_t char_of_code(uint16_t code) {
  if (code < 0x100) return cp932_single_to_unicode[code];
  const auto lead = static_cast<unsigned char>(code >> 8);
  const unsigned trail = code & 0xFF;
  if (!sjis_is_lead(lead) || trail < 0x40 || trail > 0xFC) return cp932_none;
  return cp932_pair_to_unicode[cp932_lead_row(lead) * cp932_trails + (trail - 0x40)];
}

}  // namespace

std::string cp932_of_utf16(std::u16string_view text, bool* whole) {
  std::string out;
  bool all = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) ++i;
    // A character is kept only when its code reads back as itself: U+00A5
    // is written as 0x5C, which reads as the backslash.
    const auto extra = std::find_if(std::begin(windows_extras), std::end(windows_extras),
                                    [c](const byte_char& e) { return e.c == c; });
    if (extra != std::end(windows_extras)) {
      out += static_cast<char>(extra->byte);
      continue;
    }
    const uint16_t code = cp932_code_of(c);
    const bool kept = (c < 0xD800 || c > 0xDFFF) && char_of_code(code) == c;
    if (!kept) {
      out += '?';
      all = false;
    } else if (code < 0x100) {
      out += static_cast<char>(code);
    } else {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    }
  }
  if (whole) *whole = all;
  return out;
}

std::u16string utf16_of_cp932(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    uint16_t c = cp932_single_to_unicode[b];
    for (const byte_char& e : windows_extras)
      if (e.byte == b) c = e.c;
    if (sjis_is_lead(b) && i + 1 < text.size()) {
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      const uint16_t pair = char_of_code(static_cast<uint16_t>(b << 8 | trail));
      if (pair != cp932_none) {
        c = pair;
        ++i;
      }
    }
    out += c == cp932_none ? replacement : static_cast<char16_t>(c);
  }
  return out;
}

void lost_names::remember(const std::string& name, std::u16string form) {
  forms_.emplace(name, std::move(form));
}

std::string lost_names::remember_apart(const std::string& name, const std::u16string& form) {
  std::string key = name;
  for (int k = 1;; ++k) {
    auto [it, added] = forms_.emplace(key, form);
    if (added || it->second == form) return key;
    key = name + '\0' + std::to_string(k);
  }
}

std::u16string lost_names::system_name(const std::string& name) const {
  if (auto exact = forms_.find(name); exact != forms_.end()) return exact->second;
  const std::pair<const std::string, std::u16string>* folder = nullptr;
  for (const auto& entry : forms_) {
    const std::string& key = entry.first;
    const bool ends_in_separator = !entry.second.empty() && is_separator(entry.second.back());
    const bool inside = name.size() > key.size() && name.compare(0, key.size(), key) == 0 &&
                        (ends_in_separator || name[key.size()] == '\\' || name[key.size()] == '/');
    if (inside && (!folder || key.size() > folder->first.size())) folder = &entry;
  }
  if (folder)
    return folder->second + utf16_of_cp932(std::string_view(name).substr(folder->first.size()));
  return utf16_of_cp932(name);
}

bool lost_names::has_wildcard(const std::string& word) const {
  auto lost = forms_.find(word);
  if (lost == forms_.end()) return word.find_first_of("?*") != std::string::npos;
  return lost->second.find_first_of(u"?*") != std::u16string::npos;
}
