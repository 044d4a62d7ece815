// TZ set (or unset) for one test, and the old value put back after it.
#pragma once

#include <ctime>

#include "common/system/platform.h"
#include "tests/support/process.h"

class scoped_zone {
 public:
  explicit scoped_zone(const char* tz) : tz_("TZ", tz) { changed(); }
  ~scoped_zone() {
    tz_.restore();
    changed();
  }
  scoped_zone(const scoped_zone&) = delete;
  scoped_zone& operator=(const scoped_zone&) = delete;

 private:
  // Both the C library and the platform layer read TZ again.
  static void changed() {
    tzset();
    os::zone_changed();
  }

  scoped_env tz_;
};
