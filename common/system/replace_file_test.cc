#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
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

// A data file kept elsewhere and linked in: the file at the end of the
// links is replaced in its own folder and every link stays as it was; a
// link that leads nowhere yet makes its file.
TEST(replace_file, through_symbolic_links) {
  namespace fs = std::filesystem;
  struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, where it leads
    bool target_exists;
  } cases[] = {
      {"a link to another folder", {{"data.dat", "{DIR}/other/real.dat"}}, true},
      {"a relative link", {{"data.dat", "other/real.dat"}}, true},
      {"a chain of links", {{"data.dat", "hop"}, {"hop", "other/../other/real.dat"}}, true},
      {"a dangling link", {{"data.dat", "other/real.dat"}}, false},
  };
  for (const bool fixed : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fixed ? ", fixed temporary name" : ", new name"));
      scoped_temp_dir dir;
      ASSERT_TRUE(fs::create_directory(dir.path() + "/other"));
      const std::string real = dir.path() + "/other/real.dat";
      if (c.target_exists) {
        write_file(real, "old\r\n");
        fs::permissions(real, fs::perms(0640));
      }
      std::error_code made;
      for (auto [name, to] : c.links) {
        if (to.starts_with("{DIR}")) to = dir.path() + to.substr(5);
        fs::create_symlink(to, dir.path() + "/" + name, made);
        if (made) GTEST_SKIP() << "no symbolic links here: " << made.message();
      }
      const std::string path = dir.path() + "/data.dat";
      const std::vector<std::string> names = dir_names(dir.path());
      ASSERT_TRUE(os::replace_file(path, "new\r\n", fixed ? path + ".tmp" : std::string()).ok());
      EXPECT_EQ("new\r\n", read_file(real));
      EXPECT_EQ(names, dir_names(dir.path()));
      EXPECT_EQ(std::vector<std::string>{"real.dat"}, dir_names(dir.path() + "/other"));
      for (const auto& [name, to] : c.links) EXPECT_TRUE(fs::is_symlink(dir.path() + "/" + name)) << name;
      if (c.target_exists) {
        EXPECT_EQ(fs::perms(0640), fs::status(real).permissions() & fs::perms::all);
      }
    }
  }
}

// The new file has the old one's permissions, but not its set-user-ID,
// set-group-ID or sticky bits: it is this run's user's file now.
TEST(replace_file, keeps_the_permissions_but_no_special_bits) {
  namespace fs = std::filesystem;
  scoped_temp_dir dir;
  const std::string path = dir.path() + "/data.dat";
  write_file(path, "old\r\n");
  fs::permissions(path, fs::perms(0754) | fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit);
  if ((fs::status(path).permissions() & fs::perms::set_uid) == fs::perms::none)
    GTEST_SKIP() << "no set-user-ID bits here";
  ASSERT_TRUE(os::replace_file(path, "new\r\n").ok());
  EXPECT_EQ(fs::perms(0754), fs::status(path).permissions());
}

}  // namespace
