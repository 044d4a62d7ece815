#include "bench/utf8_copy.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/charset/cp932.h"

void make_utf8_copy(const std::string& cp932_path, const std::string& utf8_path) {
  if (std::filesystem::exists(utf8_path)) return;
  std::fprintf(stderr, "making %s\n", utf8_path.c_str());
  std::FILE* in = std::fopen(cp932_path.c_str(), "rb");
  std::FILE* out = std::fopen(utf8_path.c_str(), "wb");
  if (!in || !out) throw std::runtime_error("cannot copy " + cp932_path + " to " + utf8_path);
  cp932_to_utf8 conversion;
  std::string buf(1 << 20, '\0'), utf8;
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), in)) > 0;) {
    utf8.clear();
    conversion.convert(std::string_view(buf.data(), n), utf8);
    std::fwrite(utf8.data(), 1, utf8.size(), out);
  }
  utf8.clear();
  conversion.finish(utf8);
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  std::fclose(in);
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + utf8_path);
}
