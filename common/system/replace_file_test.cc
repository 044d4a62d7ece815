#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/system/platform.h"
#include "common/system/status.h"
#include "tests/support/process.h"
#include "tests/support/replace_faults.h"

namespace {

// A replacement that fails at any step says why, keeps the old file and
// leaves no temporary file, whether the temporary file's name is fixed (a
// writer holding the lock) or new.
TEST(replace_file, a_step_that_fails_keeps_the_old_file_and_says_why) {
  for (const bool fixed : {false, true}) {
    for (const auto& s : replace_faults) {
      SCOPED_TRACE(std::string(s.name) + (fixed ? ", fixed temporary name" : ", new name"));
      scoped_temp_dir dir;
      const std::string path = dir.path() + "/data.dat";
      write_file(path, "old\r\n");
      const os::status st = os::replace_file(path, "new\r\n", fixed ? path + ".tmp" : std::string(),
                                             {s.step, ENOSPC});
      EXPECT_EQ(os::status::of_error(ENOSPC), st);
      EXPECT_EQ(os::error_text(ENOSPC), st.reason());
      EXPECT_EQ("old\r\n", read_file(path));
      EXPECT_EQ(std::vector<std::string>{"data.dat"}, dir_names(dir.path()));
    }
  }
}

// The system's own failures come back with their reasons too: a directory
// in the file's place, a directory that is not there.
TEST(replace_file, the_systems_reasons) {
  scoped_temp_dir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.path() + "/taken"));
  EXPECT_EQ(os::status::of_error(EISDIR), os::replace_file(dir.path() + "/taken", "x"));
  EXPECT_EQ(std::vector<std::string>{"taken"}, dir_names(dir.path()));
  EXPECT_TRUE(os::replace_file(dir.path() + "/nowhere/data.dat", "x").missing());
  EXPECT_TRUE(os::replace_file(dir.path() + "/data.dat", "x").ok());
  EXPECT_EQ("x", read_file(dir.path() + "/data.dat"));
}

}  // namespace
