#include "tests/support/fixture_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

class converter {
 public:
  converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~converter() { iconv_close(cd_); }

  // Converts all of `in`; false when some of it does not convert.
  bool run(std::string_view in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buf[256];
    while (left > 0) {
      char* dst = buf;
      std::size_t room = sizeof buf;
      std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
  }

 private:
  iconv_t cd_;
};

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string fixture_to_cp932(std::string_view utf8, std::string_view dir) {
  converter to_cp932("CP932", "UTF-8");
  std::string out;
  std::size_t i = 0;
  auto flush_text = [&](std::size_t end) {
    if (end > i && !to_cp932.run(utf8.substr(i, end - i), out))
      throw std::runtime_error("fixture text does not convert to CP932: " +
                               std::string(utf8.substr(i, end - i)));
  };
  for (std::size_t at = utf8.find("{{"); at != std::string_view::npos; at = utf8.find("{{", at)) {
    std::size_t close = utf8.find("}}", at + 2);
    if (close == std::string_view::npos) break;
    std::string_view inner = utf8.substr(at + 2, close - at - 2);
    if (inner == "DIR") {
      flush_text(at);
      out += dir;
    } else if (inner.size() == 2 && hex(inner[0]) >= 0 && hex(inner[1]) >= 0) {
      flush_text(at);
      out += static_cast<char>(hex(inner[0]) * 16 + hex(inner[1]));
    } else {
      at += 2;
      continue;
    }
    i = close + 2;
    at = i;
  }
  flush_text(utf8.size());
  return out;
}

std::string cp932_to_utf8_text(std::string_view cp932) {
  converter to_utf8("UTF-8", "CP932");
  std::string out;
  if (!to_utf8.run(cp932, out)) throw std::runtime_error("no CP932 text");
  return out;
}

std::string cp932_to_fixture(std::string_view bytes) {
  converter to_utf8("UTF-8", "CP932");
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
    if (b >= 0x80 && to_utf8.run(bytes.substr(i, len), converted)) {
      out += converted;
    } else {
      raw(b);
      len = 1;
    }
    i += len;
  }
  return out;
}
