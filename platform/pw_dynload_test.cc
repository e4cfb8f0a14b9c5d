// Dynamic loading and the trust checks of loaded files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace {

// The absolute path of the C library this process runs with.
std::string libc_path() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // In a line of the maps file the path comes last and the fields before it hold no slash, so
    // the text from the first slash on is the whole path.
    std::size_t slash = line.find('/');
    if (slash != std::string::npos && line.find("/libc.so") != std::string::npos)
      return line.substr(slash);
  }
  return "";
}

TEST(DynLoad, OpensALibraryAndFindsItsEntries) {
  std::string path = libc_path();
  ASSERT_FALSE(path.empty());
  void* lib = pw_dl_open(path.c_str());
  ASSERT_NE(lib, nullptr) << pw_dl_error();
  // dlsym yields a plain pointer, which must be cast to the exact type of getpid before the call.
  // Getting this process's own id back shows that the address really is that function.
  auto* own_pid = reinterpret_cast<pid_t (*)()>(pw_dl_symbol(lib, "getpid"));
  ASSERT_NE(own_pid, nullptr);
  EXPECT_EQ(own_pid(), getpid());
  EXPECT_EQ(pw_dl_symbol(lib, "no_such_entry_here"), nullptr);
  EXPECT_EQ(pw_last_error(), PW_ERROR_PROC_NOT_FOUND);
  EXPECT_FALSE(pw_dl_error().empty());
  EXPECT_EQ(pw_dl_close(lib), 0);
}

TEST(DynLoad, AMissingLibraryFailsWithItsReason) {
  TempDir dir;
  EXPECT_EQ(pw_dl_open(dir.path("none.so").c_str()), nullptr);
  EXPECT_EQ(pw_last_error(), PW_ERROR_MOD_NOT_FOUND);
  EXPECT_NE(pw_dl_error().find("none.so"), std::string::npos);
  // The file exists but is no shared object, so this failure comes from the loader reading the
  // contents, not from a missing path.
  std::string junk = dir.write("junk.so", "not a library");
  EXPECT_EQ(pw_dl_open(junk.c_str()), nullptr);
  EXPECT_EQ(pw_dl_open(""), nullptr);
  EXPECT_EQ(pw_dl_close(nullptr), -1);
}

TEST(DynLoad, TrustedPathsTable) {
  TempDir dir;
  // The mode is set outright so that the directory check on m.so does not depend on how the
  // directory was created.
  ASSERT_EQ(chmod(dir.root.c_str(), 0700), 0);
  std::string file = dir.write("m.so", "x");
  std::string open_dir = dir.write("open/m.so", "x");
  // The two directories differ only in the sticky bit: 0777 must be refused, 01777 accepted,
  // although anyone may write to both.
  ASSERT_EQ(chmod(dir.path("open").c_str(), 0777), 0);
  std::string sticky = dir.write("sticky/m.so", "x");
  ASSERT_EQ(chmod(dir.path("sticky").c_str(), 01777), 0);
  uint32_t me = getuid();
  struct {
    std::string path;
    mode_t mode;
    uint32_t uid;
    bool trusted;
    const char* reason;
  } cases[] = {
      {file, 0644, me, true, ""},
      {file, 0755, me, true, ""},
      {file, 0664, me, false, "writable by others"},
      {file, 0646, me, false, "writable by others"},
      {"m.so", 0644, me, false, "not an absolute path"},
      {dir.root, 0700, me, false, "not a regular file"},
      {dir.path("missing.so"), 0644, me, false, "cannot be examined"},
      {open_dir, 0644, me, false, "writable by others"},
      {sticky, 0644, me, true, ""},
  };
  for (const auto& c : cases) {
    // The mode column is applied only to the rows that use file. In the other rows it has no
    // effect, and the outcome comes from the path or its directory.
    if (c.path == file) {
      ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    }
    std::string why;
    EXPECT_EQ(pw_path_trusted(c.path.c_str(), c.uid, &why), c.trusted) << c.path << " " << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.path << " " << why;
  }
  // Owned by neither root nor the user asked for.
  if (me != 0) {
    std::string why;
    // The owner is me while me + 1 is asked for, so the owner check refuses before the mode bits
    // are looked at.
    EXPECT_FALSE(pw_path_trusted(file.c_str(), me + 1, &why));
    EXPECT_NE(why.find("owned by another user"), std::string::npos);
  }
}

TEST(DynLoad, AProcessOfItsCallersRightsTrustsItsEnvironment) {
  // The expected value leaves out AT_SECURE, so the test relies on being started without extra
  // rights such as file capabilities.
  EXPECT_EQ(pw_other_rights(), getuid() != geteuid() || getgid() != getegid());
}

}  // namespace
