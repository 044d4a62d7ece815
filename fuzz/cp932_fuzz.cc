// The conversions between UTF-8 and CP932 on any bytes. UTF-8 to CP932
// against a plain decoder that takes one byte at a time, whole and in two
// parts cut anywhere (as a pipe's reads and a file's blocks cut it); CP932
// to UTF-8 gives well-formed UTF-8, the same whether the bytes come in one
// piece or two, and the same as its plain twin (a byte at a time) gives in
// the same pieces, after UTF-8 already in the string. The first input byte
// says where to cut.
#include "common/charset/cp932.h"
#include "common/charset/cp932_table.h"
#include "fuzz/fuzz_support.h"

namespace {

// UTF-8 decoded the plain way, each character or ill-formed part (a lead
// byte with the continuation bytes that may follow it) becoming its CP932
// code or "〓".
std::string plain_utf8_to_cp932(std::string_view s) {
  std::string out;
  auto put = [&out](uint16_t code) {
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t more = b >= 0xF0 && b <= 0xF4   ? 3
                       : b >= 0xE0 && b <= 0xEF ? 2
                       : b >= 0xC2 && b <= 0xDF ? 1
                                                : 0;
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    uint32_t c = b & (0x3F >> more);
    std::size_t k = 1;
    for (; more && k <= more && i + k < s.size(); ++k) {
      const auto n = static_cast<unsigned char>(s[i + k]);
      unsigned lo = 0x80, hi = 0xBF;
      if (k == 1 && b == 0xE0) lo = 0xA0;
      if (k == 1 && b == 0xED) hi = 0x9F;
      if (k == 1 && b == 0xF0) lo = 0x90;
      if (k == 1 && b == 0xF4) hi = 0x8F;
      if (n < lo || n > hi) break;
      c = c << 6 | (n & 0x3F);
    }
    const bool whole = more && k == more + 1;
    put(whole && c < 0x10000 ? cp932_code_of(c) : cp932_geta);
    i += k;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text = as_text(data + 1, size - 1);
  const std::size_t cut = data[0] % (text.size() + 1);
  const std::string want = plain_utf8_to_cp932(text);
  fuzz_check(utf8_to_cp932(text) == want, "UTF-8 converts as the plain decoder converts it");

  // The characters that begin before the cut, then the rest from where the
  // next one begins.
  std::string out(2 * text.size() + 2, '\0');
  const utf8_converted first = utf8_to_cp932(text.data(), cut, text.size(), out.data());
  fuzz_check(first.read >= cut && first.read <= text.size() && first.read < cut + 4,
             "the first part ends after the character begun before the cut");
  out.resize(first.written);
  out += utf8_to_cp932(text.substr(first.read));
  fuzz_check(out == want, "UTF-8 converts the same in two parts");

  std::string exact;
  if (utf8_to_cp932_exact(text, exact))
    fuzz_check(exact == want, "an exact conversion is the conversion");

  cp932_to_utf8 whole, parts;
  std::string a, b;
  whole.convert(text, a);
  whole.finish(a);
  parts.convert(text.substr(0, cut), b);
  parts.convert(text.substr(cut), b);
  parts.finish(b);
  fuzz_check(a == b, "CP932 converts the same in two pieces");
  cp932_to_utf8 plain;
  std::string p = "x", q = "x";
  plain.convert_plain(text.substr(0, cut), p);
  plain.convert_plain(text.substr(cut), p);
  plain.finish(p);
  cp932_to_utf8 fast;
  fast.convert(text.substr(0, cut), q);
  fast.convert(text.substr(cut), q);
  fast.finish(q);
  fuzz_check(p == q && p.substr(1) == a, "CP932 converts as its plain twin converts it");
  fuzz_check(utf8_valid(a), "CP932 converts to well-formed UTF-8");
  return 0;
}
