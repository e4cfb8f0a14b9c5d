/*
 * Tests the queries for installed servers, a server's directory and info record, and the language
 * settings. Most tests seed a RegSandbox with the same small set of keys, call the exported
 * function and compare buffers, counts and return values. The name and directory queries return 1
 * for success and 0 for failure, while the info query returns 0 in both cases, so its tests look
 * at the fields. The last test repeats the queries in a child process that may read the store but
 * not write it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "oslib/qvrn.h"
#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace {

// One real server among keys that the listing must skip: USERS in two spellings, a name starting
// with a digit and one starting with a dash. None of the skipped keys has an Environment key below
// it.
const char kServers[] =
    "QVREG 1\n\n"
    "[HKLM\\Software\\Quorvane\\Zentor\\srv_main\\Environment]\n"
    "\"QUORVANEDIR\"=\"/opt/qv\"\n"
    "\"ZECONFIG\"=\"onconfig.main\"\n\"QUORVANESQLHOSTS\"=\"\"\n\n"
    "[HKLM\\Software\\Quorvane\\Zentor\\USERS]\n\n"
    "[HKLM\\Software\\Quorvane\\Zentor\\users]\n\n"
    "[HKLM\\Software\\Quorvane\\Zentor\\1test]\n\n"
    "[HKLM\\Software\\Quorvane\\Zentor\\-x]\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\srv_main]\n\"HOST\"=\"dbhost\"\n";

}  // namespace

TEST(QvrnServers, ListsInstalledServersWithRoomForTheFinalNul) {
  RegSandbox reg;
  char buf[64];
  // The count starts at 9, so the 0 checked below shows that the call resets it even when it
  // fails.
  uint32_t count = 9;
  EXPECT_EQ(QvrnGetInstalledServerNames(buf, sizeof buf, &count), 0) << "no servers' key";
  EXPECT_EQ(count, 0u);
  reg.seed(kServers);
  ASSERT_EQ(QvrnGetInstalledServerNames(buf, sizeof buf, &count), 1);
  EXPECT_STREQ(buf, "srv_main\n");
  EXPECT_EQ(count, 1u);
  // Nine bytes hold "srv_main" and its newline but not the NUL, so the name is dropped whole
  // instead of being cut.
  char exact[9];
  ASSERT_EQ(QvrnGetInstalledServerNames(exact, sizeof exact, &count), 1);
  EXPECT_STREQ(exact, "");
  EXPECT_EQ(count, 0u);
  char enough[10];
  ASSERT_EQ(QvrnGetInstalledServerNames(enough, sizeof enough, &count), 1);
  EXPECT_STREQ(enough, "srv_main\n");
}

TEST(QvrnServers, InstallDirectoryOfAServer) {
  RegSandbox reg;
  reg.seed(kServers);
  char dir[64];
  ASSERT_EQ(QvrnGetQvrnDirForServer("srv_main", dir, sizeof dir), 1);
  EXPECT_STREQ(dir, "/opt/qv");
  EXPECT_EQ(QvrnGetQvrnDirForServer("nosuch", dir, sizeof dir), 0);
  // USERS is a valid name for this query, which does not use the listing's filter; it fails
  // because there is no Environment key below it.
  EXPECT_EQ(QvrnGetQvrnDirForServer("USERS", dir, sizeof dir), 0);
  EXPECT_EQ(QvrnGetQvrnDirForServer("srv_main\\Environment", dir, sizeof dir), 0);
  // "/opt/qv" needs 8 bytes with its NUL, so 4 must give a failure and not a shortened path.
  char tiny[4];
  EXPECT_EQ(QvrnGetQvrnDirForServer("srv_main", tiny, sizeof tiny), 0);
}

TEST(QvrnServers, ServerInfoInBothLayouts) {
  RegSandbox reg;
  reg.seed(kServers);
  qvrn_server_info info;
  // The fill pattern makes untouched fields visible: word3 must still hold it after the call.
  std::memset(&info, 0x5a, sizeof info);
  EXPECT_EQ(QvrnGetServerInfo("srv_main", &info), 0);
  EXPECT_EQ(info.word0, 0);
  EXPECT_EQ(info.word1, -1);
  EXPECT_EQ(info.word2, -1);
  EXPECT_EQ(info.word3, 0x5a5a5a5a) << "left as the caller had it";
  EXPECT_EQ(info.word4, -1);
  EXPECT_STREQ(info.quorvanedir, "/opt/qv");
  EXPECT_STREQ(info.zeconfig, "onconfig.main");
  EXPECT_STREQ(info.quorvanesqlhosts, "") << "an empty value replaces the default";
  EXPECT_STREQ(info.spare, "<Unknown>");
  EXPECT_STREQ(info.host, "dbhost");
  qv_qvrn_server_info wide{};
  EXPECT_EQ(qvQvrnGetServerInfo("srv_main", &wide), 0);
  EXPECT_EQ(wide.word1, 1);
  EXPECT_EQ(wide.word5, -1);
  EXPECT_STREQ(wide.zeconfig, "onconfig.main");
  EXPECT_STREQ(wide.host, "dbhost");
  // Names match with their case.
  reg.seed(
      "QVREG 1\n\n[HKLM\\Software\\Quorvane\\Zentor\\srv2\\Environment]\n"
      "\"zeconfig\"=\"lower\"\n");
  // The record still holds the values of srv_main here, so "<Unknown>" also proves that old texts
  // are overwritten.
  EXPECT_EQ(QvrnGetServerInfo("srv2", &info), 0);
  EXPECT_STREQ(info.zeconfig, "<Unknown>");
  EXPECT_EQ(QvrnGetServerInfo("nosuch", &info), 0);
  for (const char* text :
       {info.quorvanedir, info.zeconfig, info.quorvanesqlhosts, info.spare, info.host})
    EXPECT_STREQ(text, "<Unknown>");
}

TEST(QvrnServers, LanginfoFromTheInternationalSettings) {
  RegSandbox reg;
  EXPECT_STREQ(QvrnNlLanginfo(1), "/M/D/Y") << "the C library's format";
  EXPECT_STREQ(QvrnNlLanginfo(100), "");
  reg.seed(
      "QVREG 1\n\n[HKCU\\Control Panel\\International]\n\"sShortDate\"=\"dd.MM.yyyy\"\n"
      "\"sDate\"=\".\"\n\"sAbbrevLangName\"=\"DEU\"\n");
  // The order comes from sShortDate, day then month then year, and the leading character is the
  // separator.
  EXPECT_STREQ(QvrnNlLanginfo(1), ".D.M.Y");
  EXPECT_STREQ(QvrnNlLanginfo(100), "DEU");
  EXPECT_STREQ(QvrnNlLanginfo(2), "");
}

TEST(QvrnServers, ReadOnlyQueriesNeedNoWriteRights) {
  RegSandbox reg;
  reg.seed(kServers);
  // A second seed adds to the store: the child below still finds QUORVANEDIR next to the new
  // DBDATE.
  reg.seed(
      "QVREG 1\n\n[HKLM\\Software\\Quorvane\\Zentor\\srv_main\\Environment]\n"
      "\"DBDATE\"=\"DMY4/\"\n");
  // The store as another user sees it: readable, not writable.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(reg.root()))
    chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
  // The directory walk yields the entries below the root but not the root itself, so it needs its
  // own chmod.
  chmod(reg.root().c_str(), 0755);
  // Pending output is flushed before the fork so that the child does not inherit a copy of it.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Root is not held back by file modes, so the child gives up that identity first. It leaves
    // through _exit, which runs no destructors or exit handlers, and each failing step has its own
    // exit code to show which one broke.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(10);
    setenv("ZEZEVEVEZIZIVO", "srv_main", 1);
    qvrn_server_info info{};
    QvrnGetServerInfo("srv_main", &info);
    if (std::strcmp(info.quorvanedir, "/opt/qv") != 0) _exit(1);
    char buf[64];
    uint32_t count = 0;
    if (QvrnGetInstalledServerNames(buf, sizeof buf, &count) != 1 || count != 1) _exit(2);
    if (QvrnGetQvrnDirForServer("srv_main", buf, sizeof buf) != 1) _exit(3);
    uint32_t size = sizeof buf;
    if (QvrnRegGetEnv(QVRN_HKEY_LOCAL_MACHINE, "DBDATE", buf, &size) != 0) _exit(4);
    qvrn_sqlhosts_entry row{};
    std::strcpy(row.name, "srv_main");
    if (QvrnRegSqlHostsEx(nullptr, 1, 40, 1, &row) != 0 || std::strcmp(row.host, "dbhost") != 0)
      _exit(5);
    // The same rights that allow the reads above must make a write fail with -2.
    if (QvrnRegSetEnv(QVRN_HKEY_LOCAL_MACHINE, "DBDATE=Y4MD-", 1) != -2) _exit(6);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit status has a meaning only if the child ended by exiting, hence this check first.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
