// What is the same on every system: the lock's destructor. Each platform file
// opens, reads, locks and releases.
#include "common/system/platform.h"

namespace os {

file_lock::~file_lock() { release(); }

}  // namespace os
