#include "common/system/status.h"

#include <cerrno>

#include "common/system/platform.h"

namespace os {

status status::of_error(int error) {
  switch (error) {
    case 0:
      return status();
    case ENOENT:
    case ENOTDIR:
      return status(kind::not_found, error);
    case EISDIR:
      return status(kind::not_regular, error);
    case EACCES:
    case EPERM:
    case EROFS:
      return status(kind::denied, error);
    default:
      return status(kind::failed, error);
  }
}

std::string status::reason() const {
  if (error_ != 0) return error_text(error_);
  switch (kind_) {
    case kind::ok:
      return {};
    case kind::not_found:
      return error_text(ENOENT);
    case kind::not_regular:
      return "Not a regular file";
    case kind::denied:
      return error_text(EACCES);
    case kind::busy:
      return "The file is in use by another program";
    case kind::failed:
      return "Failed";
  }
  return {};
}

}  // namespace os
