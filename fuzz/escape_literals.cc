// Build tool of the fuzzing build: copies a UTF-8 source file and writes
// every character CP932 has as octal escapes of its CP932 bytes.
//
// The programs' literals must be CP932 bytes. GCC converts them itself
// (-fexec-charset=CP932); clang, which the fuzzers need, cannot, so the
// fuzzing build compiles escaped copies of the sources instead and its
// targets see the very bytes the programs print. Characters outside CP932 can
// only stand in comments and are copied as they are.
//
//   escape_literals INPUT OUTPUT
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Length of the UTF-8 sequence that starts with byte b (1 for a stray byte).
std::size_t sequence_length(unsigned char b) {
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: escape_literals INPUT OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "escape_literals: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();

  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::cerr << "escape_literals: no UTF-8 to CP932 conversion\n";
    return 1;
  }
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += text[i++];
      continue;
    }
    std::size_t len = sequence_length(b);
    if (i + len > text.size()) len = text.size() - i;
    char cp932[8];
    char* src = const_cast<char*>(text.data() + i);
    std::size_t src_left = len;
    char* dst = cp932;
    std::size_t dst_left = sizeof cp932;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
      out.append(text, i, len);  // not in CP932: a comment's character
    } else {
      for (char* p = cp932; p < dst; ++p) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\%03o", static_cast<unsigned char>(*p));
        out += esc;
      }
    }
    i += len;
  }
  iconv_close(cd);

  std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
  o << out;
  return o ? 0 : 1;
}
