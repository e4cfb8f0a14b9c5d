/*
 * Checks that pw_open_private_output makes files for their owner alone and refuses symbolic links
 * and files of other users. The tests write "new" through write_new and then compare the content,
 * mode or errno with what the open rules promise. Cases that hold for both ways of opening run
 * once with append and once without.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  // A path that does not exist gives 0, which the link test uses to show that no file was made.
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Writes "new" through pw_open_private_output; false when it refused.
bool write_new(const std::string& path, bool append) {
  int fd = pw_open_private_output(path.c_str(), append);
  if (fd < 0) return false;
  bool written = pw_write_all(fd, "new", 3);
  ::close(fd);
  return written;
}

TEST(PwPrivateOutput, MadeForTheOwnerAloneWhateverTheMask) {
  TempDir tmp;
  // A zero mask strips no bits, so the 0600 seen below must come from the open call itself.
  mode_t old = ::umask(0);
  bool made = write_new(tmp.path("f"), false);
  ::umask(old);
  // A failed ASSERT leaves the test at once, so it waits until the old mask is back.
  ASSERT_TRUE(made);
  EXPECT_EQ(mode_of(tmp.path("f")), 0600u);
  EXPECT_EQ(pwtest::read_file(tmp.path("f")), "new");
}

TEST(PwPrivateOutput, OwnFileIsEmptiedOrAppendedTo) {
  const struct {
    bool append;
    const char* after;
  } cases[] = {{false, "new"}, {true, "oldnew"}};
  for (const auto& c : cases) {
    TempDir tmp;
    std::string f = tmp.write("f", "old");
    ASSERT_TRUE(write_new(f, c.append));
    EXPECT_EQ(pwtest::read_file(f), c.after) << c.append;
  }
}

TEST(PwPrivateOutput, SymbolicLinkIsNotFollowed) {
  for (bool append : {false, true}) {
    TempDir tmp;
    std::string target = tmp.write("target", "keep");
    ASSERT_EQ(::symlink(target.c_str(), tmp.path("link").c_str()), 0);
    EXPECT_FALSE(write_new(tmp.path("link"), append));
    EXPECT_EQ(pwtest::read_file(target), "keep");
    // A link to a file not made yet makes none either.
    ASSERT_EQ(::symlink(tmp.path("none").c_str(), tmp.path("dangling").c_str()), 0);
    EXPECT_FALSE(write_new(tmp.path("dangling"), append));
    EXPECT_EQ(mode_of(tmp.path("none")), 0u);
  }
}

TEST(PwPrivateOutput, AnotherUsersFileIsLeftAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  for (bool append : {false, true}) {
    TempDir tmp;
    std::string f = tmp.write("f", "keep");
    // The mode lets anyone write, so the refusal rests on the owner and not on permission bits.
    ASSERT_EQ(::chmod(f.c_str(), 0666), 0);
    ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
    errno = 0;
    EXPECT_FALSE(write_new(f, append));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(pwtest::read_file(f), "keep");
  }
}

TEST(PwPrivateOutput, DeviceIsWrittenAsItIs) {
  // A device is not a regular file, so both the owner check and the truncation are skipped.
  EXPECT_TRUE(write_new("/dev/null", false));
}

}  // namespace
