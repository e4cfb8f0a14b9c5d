/*
 * Covers the base helpers one by one: errno translation, the per-thread last error, the computer
 * name's shape, the byte-order functions and path conversion. The expected error codes are written
 * as plain numbers, so a wrong constant in the header would show up too.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/platform.h"
#include "platform/pw_testing.h"

TEST(PwBase, ErrnoMapsToWindowsCodes) {
  struct Case {
    int e;
    uint32_t code;
  } cases[] = {{ENOENT, 2},        {ENOTDIR, 3},  {EACCES, 5},   {EBADF, 6},  {ENOMEM, 8},
               {EINVAL, 87},       {EEXIST, 183}, {EPIPE, 109},  {EIO, 1117}, {ENAMETOOLONG, 111},
               {EINPROGRESS, 997}, {E2BIG, 1455}, {EFAULT, 1784}};
  for (const Case& c : cases) EXPECT_EQ(pw_w32_from_errno(c.e), c.code) << c.e;
}

TEST(PwBase, LastErrorIsPerThread) {
  pw_set_last_error(5);
  // The new thread must start at 0 although this one holds 5, and its 6 must not come back here.
  std::thread([] {
    EXPECT_EQ(pw_last_error(), 0u);
    pw_set_last_error(6);
  }).join();
  EXPECT_EQ(pw_last_error(), 5u);
}

TEST(PwBase, ComputerNameIsUpperCasedShortAndCut) {
  {
    // The inner scope ends this guard before the next one takes the same variable. The name's 20
    // characters are cut to 15.
    EnvGuard name("QVPW_COMPUTERNAME", "verylonghostname-abc");
    EXPECT_EQ(pw_computer_name(), "VERYLONGHOSTNAM");
  }
  EnvGuard none("QVPW_COMPUTERNAME", nullptr);
  std::string n = pw_computer_name();
  EXPECT_LE(n.size(), 15u);
  EXPECT_EQ(n.find('.'), std::string::npos);
}

TEST(ByteOrder, BigAndLittleEndianRoundTrip) {
  unsigned char b[8];
  bo::put_be32(b, 0x01020304u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[3], 4);
  EXPECT_EQ(bo::get_be32(b), 0x01020304u);
  // Little endian puts the low byte first, so 0x0102 is stored as 02 01.
  bo::put_le16(b, 0x0102);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(bo::get_le16(b), 0x0102);
  bo::put_be64(b, 0x0102030405060708ull);
  EXPECT_EQ(b[7], 8);
  EXPECT_EQ(bo::get_be64(b), 0x0102030405060708ull);
  // -2.5 is exact in binary, so comparing for equality is sound.
  bo::put_be_double(b, -2.5);
  EXPECT_EQ(bo::get_be_double(b), -2.5);
}

TEST(PwPath, SeparatorsAndMarksBecomeSlashes) {
  EXPECT_EQ(pw_host_path("c:\\quorvane\\zms\\lc11\\en_us\\0333.lco"),
            "c:/quorvane/zms/lc11/en_us/0333.lco");
  EXPECT_EQ(pw_host_path(std::string("dir") + '\xff' + "name"), "dir/name");
  EXPECT_EQ(pw_host_path("/plain/path"), "/plain/path");
}
