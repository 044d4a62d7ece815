#include "bench/encoded_copy.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/charset/cp932.h"
#include "common/charset/jis.h"
#include "common/charset/sjis.h"

namespace {

// The JIS X 0208 code of the CP932 character `lead`, `trail` (the arithmetic
// of jis.h backwards), or 0x222E (〓) where it has none.
unsigned jis_of(unsigned lead, unsigned trail) {
  const unsigned l = lead >= 0xE0 ? lead - 0x40 : lead;
  unsigned row = (l - 0x81) * 2 + 0x21, cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
  if (trail >= 0x9F) {
    ++row;
    cell = trail - 0x7E;
  }
  if (row > 0x7E || cell < 0x21 || cell > 0x7E || jis0208_shift(row, cell) != (lead << 8 | trail))
    return 0x222E;
  return row << 8 | cell;
}

// CP932 to EUC-JP or ISO-2022-JP, a chunk at a time; a lead byte at the end
// of a chunk waits for the next.
class to_jis_form {
 public:
  explicit to_jis_form(bool iso2022jp) : iso_(iso2022jp) {}

  void convert(std::string_view cp932, std::string& out) {
    for (const char c : cp932) {
      const auto b = static_cast<unsigned char>(c);
      if (lead_ >= 0) {
        put_jis(jis_of(static_cast<unsigned>(lead_), b), out);
        lead_ = -1;
      } else if (sjis_is_lead(b)) {
        lead_ = b;
      } else if (b >= 0xA1 && b <= 0xDF) {
        shift(set::kana, out);
        if (!iso_) out += '\x8E';
        out += static_cast<char>(iso_ ? b - 0x80 : b);
      } else if (b < 0x80) {
        shift(set::ascii, out);
        out += c;
      } else {
        put_jis(0x222E, out);
      }
    }
  }

  void finish(std::string& out) {
    if (lead_ >= 0) put_jis(0x222E, out);
    lead_ = -1;
    shift(set::ascii, out);
  }

 private:
  enum class set { ascii, kana, jis0208 };

  void shift(set to, std::string& out) {
    if (!iso_ || now_ == to) return;
    out += to == set::ascii ? "\x1B(B" : to == set::kana ? "\x1B(I" : "\x1B$B";
    now_ = to;
  }
  void put_jis(unsigned code, std::string& out) {
    shift(set::jis0208, out);
    const unsigned high = iso_ ? 0 : 0x80;
    out += static_cast<char>((code >> 8) | high);
    out += static_cast<char>((code & 0xFF) | high);
  }

  bool iso_;
  set now_ = set::ascii;
  int lead_ = -1;
};

// UTF-8 of whole characters to UTF-16.
void utf8_to_utf16(std::string_view utf8, bool big_endian, std::string& out) {
  auto unit = [&](unsigned u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    unsigned c = n == 1 ? b : b & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
}

}  // namespace

void make_encoded_copy(const std::string& cp932_path, const std::string& path, text_encoding to) {
  if (std::filesystem::exists(path)) return;
  std::fprintf(stderr, "making %s\n", path.c_str());
  std::FILE* in = std::fopen(cp932_path.c_str(), "rb");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!in || !out) throw std::runtime_error("cannot copy " + cp932_path + " to " + path);
  const bool utf16 = to == text_encoding::utf16le || to == text_encoding::utf16be;
  const bool big_endian = to == text_encoding::utf16be;
  cp932_to_utf8 unicode;
  to_jis_form jis(to == text_encoding::iso2022jp);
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
