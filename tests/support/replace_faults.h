// The steps of a data-file replacement a test can make fail, with their
// names for failure messages.
#pragma once

#include "common/system/platform.h"

struct replace_fault {
  os::replace_step step;
  const char* name;
};

inline constexpr replace_fault replace_faults[] = {
    {os::replace_step::create, "create"}, {os::replace_step::write, "write"},
    {os::replace_step::sync, "sync"},     {os::replace_step::close, "close"},
    {os::replace_step::rename, "rename"},
};
