#include "common/system/command_line.h"

#include <algorithm>

namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

bool is_option(std::u16string_view word) {
  return !word.empty() && (word[0] == u'-' || word[0] == u'/');
}

bool is_pattern(std::u16string_view word) {
  return !is_option(word) && word.find_first_of(u"*?") != std::u16string_view::npos;
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A name as its characters, case folded: a surrogate pair is one.
std::u32string folded_chars(std::u16string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_high_surrogate(s[i]) && i + 1 < s.size() && is_low_surrogate(s[i + 1])) {
      out += static_cast<char32_t>(0x10000 + ((s[i] - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else {
      out += fold_case(s[i]);
    }
  }
  return out;
}

// '*' and '?' over characters, going back to the last '*' on a mismatch.
bool match_chars(std::u32string_view p, std::u32string_view n) {
  std::size_t pi = 0, ni = 0;
  std::size_t star = std::u32string_view::npos, star_n = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == U'*') {
      star = pi++;
      star_n = ni;
    } else if (star != std::u32string_view::npos) {
      pi = star + 1;
      ni = ++star_n;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

}  // namespace

std::vector<std::u16string> split_command_line(std::u16string_view line) {
  std::vector<std::u16string> words;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < line.size() ? line[k] : u'\0'; };
  std::u16string program;
  bool in_quotes = false;
  for (; i < line.size() && (in_quotes || !is_blank(line[i])); ++i) {
    if (line[i] == u'"')
      in_quotes = !in_quotes;
    else
      program += line[i];
  }
  words.push_back(std::move(program));
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    std::u16string w;
    in_quotes = false;
    while (i < line.size() && (in_quotes || !is_blank(line[i]))) {
      if (line[i] == u'\\') {
        std::size_t n = 0;
        for (; at(i) == u'\\'; ++i) ++n;
        if (at(i) != u'"') {
          w.append(n, u'\\');
        } else {
          w.append(n / 2, u'\\');
          if (n % 2) w += line[i++];
        }
      } else if (line[i] == u'"') {
        if (in_quotes && at(i + 1) == u'"') {
          w += u'"';
          i += 2;
        } else {
          in_quotes = !in_quotes;
          ++i;
        }
      } else {
        w += line[i++];
      }
    }
    words.push_back(std::move(w));
  }
  return words;
}

char16_t fold_case(char16_t c) {
  const auto up = [](int u) { return static_cast<char16_t>(u); };
  if (c < 0x80) return c >= u'a' && c <= u'z' ? up(c - 0x20) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return up(c - 0x20);
  if (c == 0xFF) return 0x178;
  // Latin Extended-A pairs its letters, the capital first; from U+0139 to
  // U+0148 and from U+0179 on the pairs begin on an odd code.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return up(c & ~1);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 ? c : up(c - 1);
  if (c == 0x3C2) return 0x3A3;  // the final sigma
  if ((c >= 0x3B1 && c <= 0x3CB) || (c >= 0x430 && c <= 0x44F) || (c >= 0xFF41 && c <= 0xFF5A))
    return up(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return up(c - 0x50);
  return c;
}

bool wildcard_match(std::u16string_view pattern, std::u16string_view name) {
  const std::u32string p = folded_chars(pattern), n = folded_chars(name);
  if (match_chars(p, n)) return true;
  return p.size() >= 2 && p.compare(p.size() - 2, 2, U".*") == 0 &&
         match_chars(std::u32string_view(p).substr(0, p.size() - 2), n);
}

bool name_before(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t fa = fold_case(a[i]), fb = fold_case(b[i]);
    if (fa != fb) return fa < fb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::vector<std::u16string> pattern_matches(const std::u16string& pattern,
                                            const folder_listing& list) {
  const std::size_t cut = pattern.find_last_of(u"\\/:");
  const std::u16string folder = cut == std::u16string::npos ? u"" : pattern.substr(0, cut + 1);
  const std::u16string_view last =
      std::u16string_view(pattern).substr(cut == std::u16string::npos ? 0 : cut + 1);
  std::vector<std::u16string> names;
  for (const folder_entry& e : list(folder))
    if (!e.folder && wildcard_match(last, e.name)) names.push_back(e.name);
  std::sort(names.begin(), names.end(), name_before);
  for (std::u16string& name : names) name.insert(0, folder);
  return names;
}

std::vector<std::string> command_words_of(std::u16string_view line, const folder_listing& list,
                                          lost_names& names) {
  const std::vector<std::u16string> typed = split_command_line(line);
  std::vector<std::string> words;
  const auto add = [&](const std::u16string& word) {
    bool whole;
    std::string text = cp932_of_utf16(word, &whole);
    if (!whole && !is_option(word)) {
      text = names.remember_apart(text, word);
    } else if (!whole) {
      names.remember(text, word);
      // An option's value follows its letter (-pC:\DATA); the path it names
      // must open too.
      if (word.size() > 2 && word[1] < 0x80) names.remember(text.substr(2), word.substr(2));
    }
    words.push_back(std::move(text));
  };
  for (std::size_t i = 1; i < typed.size(); ++i) {
    if (is_pattern(typed[i])) {
      const std::vector<std::u16string> found = pattern_matches(typed[i], list);
      for (const std::u16string& name : found) add(name);
      if (!found.empty()) continue;
    }
    add(typed[i]);
  }
  return words;
}
