#include "bench/encoded_copy.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/charset/cp932.h"
#include "tests/support/encoded_text.h"

void make_encoded_copy(const std::string& cp932_path, const std::string& path, text_encoding to) {
  if (std::filesystem::exists(path)) return;
  std::fprintf(stderr, "making %s\n", path.c_str());
  std::FILE* in = std::fopen(cp932_path.c_str(), "rb");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!in || !out) throw std::runtime_error("cannot copy " + cp932_path + " to " + path);
  const bool utf16 = to == text_encoding::utf16le || to == text_encoding::utf16be;
  const bool big_endian = to == text_encoding::utf16be;
  cp932_to_utf8 unicode;
  jis_form_writer jis(to == text_encoding::iso2022jp, false);
  std::string buf(1 << 20, '\0'), utf8, copy;
  if (utf16) std::fwrite(big_endian ? "\xFE\xFF" : "\xFF\xFE", 1, 2, out);
  auto put = [&](bool last, std::string_view chunk) {
    utf8.clear();
    if (to == text_encoding::euc_jp || to == text_encoding::iso2022jp) {
      jis.convert(chunk, copy);
      if (last) jis.finish(copy);
    } else {
      unicode.convert(chunk, utf8);
      if (last) unicode.finish(utf8);
      if (utf16) {
        utf8_to_utf16(utf8, big_endian, copy);
      } else {
        copy += utf8;
      }
    }
    std::fwrite(copy.data(), 1, copy.size(), out);
    copy.clear();
  };
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), in)) > 0;)
    put(false, std::string_view(buf.data(), n));
  put(true, {});
  std::fclose(in);
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}
