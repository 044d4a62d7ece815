#include "tests/support/fixture_text.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "tests/support/cp932_codec.h"
#include "tests/support/process.h"

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The fixture with its placeholders resolved: text goes through `text`, the
// bytes of {{HH}} through `raw`, {{DIR}} and {{/}} as they are.
template <class Text, class Raw>
std::string resolve(std::string_view fixture, std::string_view dir, Text text, Raw raw) {
  std::string out;
  std::string bytes;  // a run of {{HH}} bytes, which may make characters together
  std::size_t i = 0;
  auto flush_text = [&](std::size_t end) {
    if (end > i) {
      if (!bytes.empty()) raw(bytes, out);
      bytes.clear();
      text(fixture.substr(i, end - i), out);
    }
  };
  for (std::size_t at = fixture.find("{{"); at != std::string_view::npos;
       at = fixture.find("{{", at)) {
    std::size_t close = fixture.find("}}", at + 2);
    if (close == std::string_view::npos) break;
    std::string_view inner = fixture.substr(at + 2, close - at - 2);
    if (inner.size() == 2 && hex(inner[0]) >= 0 && hex(inner[1]) >= 0) {
      flush_text(at);
      bytes += static_cast<char>(hex(inner[0]) * 16 + hex(inner[1]));
    } else if (inner == "DIR" || inner == "/") {
      flush_text(at);
      if (!bytes.empty()) raw(bytes, out);
      bytes.clear();
      if (inner == "DIR")
        out += dir;
      else
        out += static_cast<char>(std::filesystem::path::preferred_separator);
    } else {
      at += 2;
      continue;
    }
    i = close + 2;
    at = i;
  }
  flush_text(fixture.size());
  if (!bytes.empty()) raw(bytes, out);
  return out;
}

void fail(const char* what, std::string_view text) {
  throw std::runtime_error(std::string(what) + std::string(text));
}

}  // namespace

std::string fixture_to_cp932(std::string_view utf8, std::string_view dir) {
  return resolve(
      utf8, dir,
      [](std::string_view text, std::string& out) {
        if (!append_cp932(text, out)) fail("fixture text does not convert to CP932: ", text);
      },
      [](std::string_view bytes, std::string& out) { out += bytes; });
}

std::string fixture_to_utf8(std::string_view utf8, std::string_view dir) {
  return resolve(
      utf8, dir, [](std::string_view text, std::string& out) { out += text; },
      [](std::string_view bytes, std::string& out) {
        if (!append_utf8(bytes, out)) fail("fixture bytes are no CP932 text: ", bytes);
      });
}

std::string cp932_to_utf8_text(std::string_view cp932) {
  std::string out;
  if (!append_utf8(cp932, out)) throw std::runtime_error("no CP932 text");
  return out;
}

std::string cp932_to_fixture(std::string_view bytes) {
  std::string out;
  auto raw = [&](unsigned char b) {
    char esc[8];
    std::snprintf(esc, sizeof esc, "{{%02X}}", b);
    out += esc;
  };
  for (std::size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\n' || b == '\t' || (b >= 0x20 && b < 0x7F)) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    std::size_t len = lead && i + 1 < bytes.size() ? 2 : 1;
    std::string converted;
    if (b >= 0x80 && append_utf8(bytes.substr(i, len), converted)) {
      out += converted;
    } else {
      raw(b);
      len = 1;
    }
    i += len;
  }
  return out;
}

std::string with_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string without_crlf(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

fixture_name target_name(const std::string& name) {
  fixture_name f{name};
  auto strip = [&](const std::string& suffix) {
    if (f.target.size() > suffix.size() && f.target.ends_with(suffix)) {
      f.target.resize(f.target.size() - suffix.size());
      return true;
    }
    return false;
  };
  if (strip(".crlf")) f.crlf = true;
  else if (strip(".bin")) f.binary = true;
  return f;
}

std::string fixture_bytes(const std::filesystem::path& file, const fixture_name& f,
                          std::string_view dir) {
  std::string raw = read_file(file);
  if (f.binary) return raw;
  std::string bytes = fixture_to_cp932(raw, dir);
  return f.crlf ? with_crlf(bytes) : bytes;
}
