/*
 * Tests the per-host password entries and the protocol list kept under the current user's registry
 * hive. Each test makes its own RegSandbox, drives the exported calls by operation number (1
 * reads, 2 writes, 4 deletes an entry) and checks what reads back, in places against a raw dump of
 * the store as well. The host field is the key of an entry, so a read starts from an entry with
 * the host filled in and gets the other texts back in the same struct.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "oslib/qvrn.h"
#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace {

const char kNetrc[] = "HKCU\\Software\\Quorvane\\netrc";

// The entry is zeroed first, so the bytes behind each text are NUL. The copies are unbounded, so
// the texts must fit their fields.
qvrn_netrc_entry entry(const char* host, const char* user, const char* password, const char* ask) {
  qvrn_netrc_entry e{};
  std::strcpy(e.host, host);
  std::strcpy(e.user, user);
  std::strcpy(e.password, password);
  std::strcpy(e.ask_password, ask);
  return e;
}

}  // namespace

TEST(QvrnNetrc, WriteScramblesAndReadGivesThePasswordBack) {
  RegSandbox reg;
  qvrn_netrc_entry e = entry("dbhost", "alice", "s3cr3t!", "Y");
  ASSERT_EQ(QvrnRegNetrc(2, &e), 0);
  std::string dump = reg.dump("HKCU");
  EXPECT_EQ(dump.find("s3cr3t"), std::string::npos);
  EXPECT_NE(dump.find("\"PASS\"=\"EP"), std::string::npos);
  qvrn_netrc_entry back = entry("dbhost", "", "", "");
  ASSERT_EQ(QvrnRegNetrc(1, &back), 0);
  EXPECT_STREQ(back.user, "alice");
  EXPECT_STREQ(back.password, "s3cr3t!");
  EXPECT_STREQ(back.ask_password, "Y");
  // The per-user hive is readable by its owner alone.
  for (const auto& f : std::filesystem::recursive_directory_iterator(reg.root())) {
    if (f.path().string().find("HKCU") == std::string::npos) continue;
    struct stat st {};
    ASSERT_EQ(stat(f.path().c_str(), &st), 0);
    // The mask 077 takes the group and other bits, so a mode of 0600 passes and 0640 fails.
    EXPECT_EQ(st.st_mode & 077, 0u) << f.path();
  }
}

TEST(QvrnNetrc, AskPasswordNStoresAnEmptyScrambledPassword) {
  RegSandbox reg;
  qvrn_netrc_entry e = entry("h1", "bob", "hidden", "N");
  ASSERT_EQ(QvrnRegNetrc(2, &e), 0);
  // The write empties the password in the caller's own entry too, not just in the store.
  EXPECT_STREQ(e.password, "");
  std::string dump = reg.dump(std::string(kNetrc) + "\\h1");
  EXPECT_NE(dump.find("\"PASS\"=\"EP"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("hidden"), std::string::npos);
  // The password starts as "x", so an empty result shows that the read overwrote it.
  qvrn_netrc_entry back = entry("h1", "", "x", "");
  ASSERT_EQ(QvrnRegNetrc(1, &back), 0);
  EXPECT_STREQ(back.password, "");
}

TEST(QvrnNetrc, RefusesAPasswordItCannotKeepAndChangesNothing) {
  RegSandbox reg;
  qvrn_netrc_entry e = entry("h2", "bob", "caf\xe9", "Y");
  EXPECT_EQ(QvrnRegNetrc(2, &e), 87);
  qvrn_netrc_entry back = entry("h2", "", "", "");
  EXPECT_EQ(QvrnRegNetrc(1, &back), -2);
}

TEST(QvrnNetrc, DeleteEnumerateAndBadArguments) {
  RegSandbox reg;
  EXPECT_EQ(QvrnRegNetrc(3, nullptr), 87);
  qvrn_netrc_entry e = entry("h1", "u", "p", "Y");
  EXPECT_EQ(QvrnRegNetrc(5, &e), 87);
  EXPECT_EQ(QvrnRegNetrc(1, &e), -2) << "no netrc key yet";
  ASSERT_EQ(QvrnRegNetrc(2, &e), 0);
  qvrn_netrc_entry e2 = entry("alpha", "u", "p", "Y");
  ASSERT_EQ(QvrnRegNetrc(2, &e2), 0);
  uint32_t size = 0, count = 0;
  ASSERT_EQ(QvrnRegNetrcEnum(nullptr, &size, &count), 0);
  EXPECT_EQ(count, 2u);
  // Six bytes for alpha with its NUL, three for h1 and one for the NUL that ends the list.
  EXPECT_EQ(size, 10u);
  char buf[10];
  ASSERT_EQ(QvrnRegNetrcEnum(buf, &size, &count), 0);
  EXPECT_EQ(std::string(buf, 10), std::string("alpha\0h1\0\0", 10));
  EXPECT_EQ(QvrnRegNetrcEnum(buf, nullptr, &count), 87);
  EXPECT_EQ(QvrnRegNetrc(4, &e), 0);
  EXPECT_EQ(QvrnRegNetrc(4, &e), 2) << "the registry's answer";
  // h1 is deleted by now, so the list would need 6 + 20 + 1 = 27 bytes, more than the 10 in the
  // buffer.
  reg.seed(std::string("QVREG 1\n\n[") + kNetrc + "\\" + std::string(19, 'n') + "]\n");
  size = sizeof buf;
  EXPECT_EQ(QvrnRegNetrcEnum(buf, &size, &count), 234);
}

TEST(QvrnNetrc, ProtocolListRoundTrips) {
  RegSandbox reg;
  // The count bounds the list: with 2, the third name is not stored although it lies within size.
  char names[] = "a\0b\0c";
  uint32_t size = sizeof names, count = 2;
  ASSERT_EQ(QvrnRegProtocolEnum(2, names, &size, &count), 0);
  EXPECT_EQ(std::string(names, sizeof names), std::string("a\0b\0c", sizeof names));
  EXPECT_NE(reg.dump(kNetrc).find("\"PROTOCOLLIST\"=\"a;b;\""), std::string::npos);
  char buf[16];
  size = sizeof buf;
  count = 0;
  ASSERT_EQ(QvrnRegProtocolEnum(1, buf, &size, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(buf, 5), std::string("a\0b\0\0", 5));
  EXPECT_EQ(QvrnRegProtocolEnum(2, nullptr, &size, &count), 87);
  EXPECT_EQ(QvrnRegProtocolEnum(3, buf, &size, &count), 87);
  EXPECT_EQ(QvrnRegProtocolEnum(1, buf, nullptr, &count), 87);
}
