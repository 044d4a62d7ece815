// The date-time conversion on any two texts, in three zones: the same value
// twice, and the value of the plain conversion of reference_reader.h.
#include <cstdlib>

#include "common/records/log_time.h"
#include "common/system/platform.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reference_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view rest = as_text(data + 1, size - 1);
  std::size_t cut = data[0] % (rest.size() + 1);
  static const char* const zones[] = {nullptr, "JST-9", "EST5EDT"};
  const char* zone = zones[data[0] % 3];
  if (zone)
    setenv("TZ", zone, 1);
  else
    unsetenv("TZ");
  os::zone_changed();
  int32_t a = log_time(rest.substr(0, cut), rest.substr(cut));
  int32_t b = log_time(rest.substr(0, cut), rest.substr(cut));
  fuzz_check(a == b, "the same texts give the same value");
  fuzz_check(a == reference_log_time(rest.substr(0, cut), rest.substr(cut)),
             "the value of the plain conversion");
  return 0;
}
