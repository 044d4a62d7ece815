#include "tests/support/cp932_codec.h"

#include <iconv.h>

#include <cerrno>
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

}  // namespace

bool append_cp932(std::string_view utf8, std::string& out) {
  static converter to_cp932("CP932", "UTF-8");
  return to_cp932.run(utf8, out);
}

bool append_utf8(std::string_view bytes, std::string& out) {
  static converter to_utf8("UTF-8", "CP932");
  return to_utf8.run(bytes, out);
}
