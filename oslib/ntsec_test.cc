/*
 * Runs the start, logon, id table and passwd queries against a sandboxed registry and compares
 * return codes, ids and registry dumps. The Ntsec fixture names the server and ends the security
 * part after each test, while each test seeds the keys it needs before calling ntsec_init. Most
 * expected ids follow from a seed of 100: the own account takes 101 and the next new account 102.
 * Lock tests plant a Lock key held by a dead or a live process, with a counting clock in place of
 * real waits, and the race tests fork children that share one registry.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "oslib/ntsec_internal.h"
#include "oslib/oslib.h"
#include "platform/pw_testing.h"

namespace {

const char kUsers[] = "HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users";

// A file that can't be opened gives an empty string, which callers have to check for where it
// matters.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A process id that is no longer in use.
pid_t dead_pid() {
  // The child must be reaped as well as ended: until waitpid collects it, kill(pid, 0) still finds
  // the process and the lock would look held.
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The Lock key below users that the process holder took on this machine.
std::string lock_text(const std::string& users, pid_t holder) {
  // The registry text wants eight hex digits, so process 4242 becomes 00001092. Host and boot id
  // match this machine, which leaves the process id alone to decide whether the holder is gone.
  char pid[16];
  std::snprintf(pid, sizeof pid, "%08x", static_cast<unsigned>(holder));
  return "QVREG 1\n\n[" + users + "\\Lock] volatile\n\"Host\"=\"QVTESTHOST\"\n" +
         "\"Pid\"=dword:" + pid + "\n\"Boot\"=\"" + pw_boot_id() + "\"\n";
}

class Ntsec : public ::testing::Test {
 protected:
  // TearDown runs before the members are destroyed, so ntsec_term still works on the sandbox and
  // the server name.
  RegSandbox reg;
  EnvGuard server{"ZEZEVEVEZIZIVO", "srv1"};
  std::string own = pw_process_account_name();
  void TearDown() override { ntsec_term(); }
  // Children assign one id each at once; the table stays consistent.
  void race_for_ids();
  // Returns the rest of the line after the name, in the form of the dump: strings keep their
  // quotes and doubled backslashes. The name has to be escaped the same way. A missing value gives
  // an empty string.
  std::string value(const char* name) {
    std::string dump = reg.dump(std::string(kUsers) + "\\Usernames");
    std::string key = std::string("\"") + name + "\"=";
    std::size_t at = dump.find(key);
    if (at == std::string::npos) return "";
    std::size_t end = dump.find('\n', at);
    return dump.substr(at + key.size(), end - at - key.size());
  }
};

}  // namespace

TEST_F(Ntsec, StartNeedsTheServerItsEnvironmentAndItsGroups) {
  {
    // A null value stands for an unset variable, which ntsec_init answers with 1 before it touches
    // the registry.
    EnvGuard none("ZEZEVEVEZIZIVO", nullptr);
    EXPECT_EQ(ntsec_init(), 1);
  }
  EXPECT_EQ(ntsec_init(), 2) << "no Environment key";
  reg.seed_minimal("srv1");
  // This group is the last one read_groups reads, so the error shows that the start goes through
  // all the groups.
  ASSERT_EQ(pw_reg_delete_key(PW_HKEY_LOCAL_MACHINE,
                              "Software\\Quorvane\\Zentor\\srv1\\Security\\QVUSERS Group"),
            0u);
  EXPECT_EQ(ntsec_init(), 2) << "no QVUSERS Group";
}

TEST_F(Ntsec, FirstStartGivesTheOwnAccountTheIdAfterTheSeed) {
  reg.seed_minimal("srv1");
  ASSERT_EQ(ntsec_init(), 0);
  EXPECT_EQ(os_getuid(), 101);
  std::string qualified = "QVTESTHOST\\" + own;
  EXPECT_STREQ(ntsec_own_account_name(), qualified.c_str());
  // Each id has two rows: name to number, here hex 65 for 101, and "UID101" back to the name.
  EXPECT_EQ(value(("QVTESTHOST\\\\" + own).c_str()), "dword:00000065");
  EXPECT_EQ(value("UID101"), "\"QVTESTHOST\\\\" + own + "\"");
  EXPECT_NE(reg.dump(kUsers).find("\"UIDSeed\"=dword:00000065"), std::string::npos);
  // A second start finds the row and hands out nothing new.
  ntsec_term();
  ASSERT_EQ(ntsec_init(), 0);
  EXPECT_EQ(os_getuid(), 101);
  EXPECT_NE(reg.dump(kUsers).find("\"UIDSeed\"=dword:00000065"), std::string::npos);
  // The own user can be released again and again without leaving the cache, unlike the logged-on
  // user in the next test.
  EXPECT_EQ(ntsec_release_uid(101), 0);
  EXPECT_EQ(ntsec_release_uid(101), 0) << "the own user stays";
  ASSERT_NE(os_getpwuid(101), nullptr);
  EXPECT_EQ(ntsec_release_uid(4242), NTSEC_NOT_CACHED_ID);
}

TEST_F(Ntsec, LogonChecksThePasswordAndCachesTheUser) {
  reg.seed_minimal("srv1");
  ASSERT_EQ(pw_account_set_password("alice", "correct horse"), 0u);
  ASSERT_EQ(ntsec_init(), 0);
  struct Case {
    const char* user;
    const char* domain;
    const char* password;
    // A null password gives 86, while an empty or wrong one, a foreign domain and an unknown user
    // all give the same 1326.
    int32_t rc;
  } failures[] = {{"alice", nullptr, nullptr, 86},
                  {"alice", nullptr, "", 1326},
                  {"alice", nullptr, "wrong", 1326},
                  {"alice", "OTHERDOM", "correct horse", 1326},
                  {"mallory", nullptr, "correct horse", 1326}};
  for (const Case& c : failures) {
    // ntsec_logon may rewrite the name it gets, so each case is copied into a writable buffer.
    char user[64];
    std::snprintf(user, sizeof user, "%s", c.user);
    int32_t uid = 0;
    EXPECT_EQ(ntsec_logon(user, c.domain, c.password, &uid), c.rc) << c.user << "/" << c.domain;
    // A failed logon sets the id to 1 rather than leaving the 0 put there before.
    EXPECT_EQ(uid, 1);
  }
  char user[64] = "QVTESTHOST\\alice";
  int32_t uid = 0;
  ASSERT_EQ(ntsec_logon(user, nullptr, "correct horse", &uid), 0);
  // The domain is cut off in the caller's own buffer.
  EXPECT_STREQ(user, "alice");
  EXPECT_EQ(uid, 102);
  int32_t again = 0;
  // "." stands for this machine, so this is the same user: the id stays 102 and the cached record
  // gains a second reference.
  ASSERT_EQ(ntsec_logon(user, ".", "correct horse", &again), 0);
  EXPECT_EQ(again, 102);
  os_passwd* pw = os_getpwuid(102);
  ASSERT_NE(pw, nullptr);
  EXPECT_STREQ(pw->pw_name, "alice");
  EXPECT_STREQ(pw->pw_dir, "");
  EXPECT_STREQ(pw->pw_shell, "/bin/sh");
  // Two logons took two references, so two releases succeed and the third finds nothing cached.
  EXPECT_EQ(ntsec_release_uid(102), 0);
  EXPECT_EQ(ntsec_release_uid(102), 0);
  EXPECT_EQ(ntsec_release_uid(102), NTSEC_NOT_CACHED_ID);
  pw = os_getpwuid(102);  // now from the table row
  ASSERT_NE(pw, nullptr);
  EXPECT_STREQ(pw->pw_name, "alice");
  pw = os_getpwnam("alice");
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(pw->pw_uid, 102);
  // The password must not turn up anywhere in the local hive after a logon.
  EXPECT_EQ(reg.dump("HKLM").find("correct horse"), std::string::npos);
}

TEST_F(Ntsec, UnknownIdsAndNamesGiveNull) {
  reg.seed_minimal("srv1");
  ASSERT_EQ(ntsec_init(), 0);
  std::string dump_before = reg.dump(kUsers);
  // 999 is in range but has no row; -1 and 70000 already fail the range check.
  for (int32_t id : {999, -1, 70000}) {
    os_errno = 0;
    EXPECT_EQ(os_getpwuid(id), nullptr) << id;
    EXPECT_EQ(os_errno, 22);
  }
  os_errno = 0;
  EXPECT_EQ(os_getpwnam("no-such-account-here"), nullptr);
  EXPECT_EQ(os_errno, 22);
  EXPECT_EQ(os_getpwnam("daemon"), nullptr) << "known account without an id row";
  EXPECT_EQ(reg.dump(kUsers), dump_before) << "queries hand out no id";
  // The bare name works because the account lookup supplies the domain that the table row needs.
  os_passwd* me = os_getpwnam(own.c_str());
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->pw_uid, 101);
}

// Hex ffff is 65535, and the next id, 65536, would not fit in 16 bits. A seed of 65534 is the last
// one that still yields an id.
TEST_F(Ntsec, UsedUpSeedFails) {
  reg.seed_minimal("srv1");
  reg.seed(std::string("QVREG 1\n\n[") + kUsers + "]\n\"UIDSeed\"=dword:0000ffff\n");
  EXPECT_EQ(ntsec_init(), NTSEC_SEED_UNUSABLE);
}

// The holder ran on this host in this boot but its process has ended, so the lock is deleted and
// taken anew, then removed after use.
TEST_F(Ntsec, LockOfADeadProcessIsBroken) {
  reg.seed_minimal("srv1");
  reg.seed(lock_text(kUsers, dead_pid()));
  ASSERT_EQ(ntsec_init(), 0);
  EXPECT_EQ(os_getuid(), 101);
  EXPECT_EQ(reg.dump(kUsers).find("\\Lock]"), std::string::npos);
}

namespace {

// The lock waits on the clock: every sleep counted, the holder's lock let go
// at the sleep given (0: never).
int lock_sleeps = 0;
// Kept outside the fixture because the clock takes a plain function, which can't reach a test
// object.
int64_t lock_slept_ms = 0;
int lock_release_at = 0;
// No real time passes. Deleting the key in the middle of a sleep plays the part of a holder that
// finishes during the wait.
void counting_sleep(int64_t ms) {
  lock_slept_ms += ms;
  if (++lock_sleeps == lock_release_at)
    pw_reg_delete_key(PW_HKEY_LOCAL_MACHINE,
                      "Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Lock");
}
const pw_clock_ops kCountingClock = pw_test_clock_with({.sleep_ms = counting_sleep});

// Plants a lock held by the test process itself. That process is alive, so the lock can't be
// broken as stale and ntsec_init has to wait.
class NtsecLockWait : public Ntsec {
 protected:
  void SetUp() override {
    // The counters outlive a single test, so they start from zero here.
    lock_sleeps = 0;
    lock_slept_ms = 0;
    lock_release_at = 0;
    saved_clock_ = pw_test_clock_set(&kCountingClock);
    reg.seed_minimal("srv1");
    reg.seed(lock_text(kUsers, getpid()));
  }
  void TearDown() override {
    // The earlier clock goes back before the base class ends the security part.
    pw_test_clock_set(saved_clock_);
    Ntsec::TearDown();
  }
  const pw_clock_ops* saved_clock_ = nullptr;
};

}  // namespace

// There are 51 attempts with a sleep of 100 ms after each, the last included: 51 * 100 = 5100 ms.
// The own account has no id yet, so ntsec_init needs the lock and passes its error on.
TEST_F(NtsecLockWait, ALiveHoldersLockTimesOutAfterEveryWait) {
  EXPECT_EQ(ntsec_init(), NTSEC_LOCK_FAILED);
  EXPECT_EQ(lock_sleeps, 51);
  EXPECT_EQ(lock_slept_ms, 5100);
  EXPECT_NE(reg.dump(kUsers).find("\\Lock]"), std::string::npos) << "a live holder keeps it";
}

// The third sleep removes the key, so the fourth attempt creates it and no further sleep follows.
TEST_F(NtsecLockWait, ALockLetGoDuringTheWaitIsTaken) {
  lock_release_at = 3;
  ASSERT_EQ(ntsec_init(), 0);
  EXPECT_EQ(lock_sleeps, 3);
  EXPECT_EQ(os_getuid(), 101);
  EXPECT_EQ(reg.dump(kUsers).find("\\Lock]"), std::string::npos) << "the lock is given back";
}

// Uses another server name than the fixture and none of its set-up, so it has to end the security
// part itself.
TEST(NtsecDefaultSeed, StartsOnTheInstalledSeed) {
  RegSandbox reg;
  EnvGuard server("ZEZEVEVEZIZIVO", "qvlocal");
  std::string seed = file_text(QV_DEFAULT_SEED);
  // Without this check an unreadable seed file would only show up later as a failed start.
  ASSERT_FALSE(seed.empty());
  reg.seed(seed);
  ASSERT_EQ(ntsec_init(), 0);
  EXPECT_EQ(os_getuid(), 101);
  EXPECT_EQ(ntsec_term(), 0);
}

// Every user of the tool gets an id on the first start, though only the
// administrator may change the rest of the machine's hive; a dead holder's
// lock is broken all the same.
TEST(NtsecInstalled, OtherUsersGetTheirIdsFromTheInstalledStore) {
  RegSandbox reg;
  EnvGuard server("ZEZEVEVEZIZIVO", "qvlocal");
  reg.seed(file_text(QV_DEFAULT_SEED));
  const std::string users = "HKLM\\Software\\Quorvane\\Zentor\\qvlocal\\Security\\Users";
  reg.seed(lock_text(users, dead_pid()));
  const std::string main_file = reg.root() + "/local/HKLM.reg";
  const std::string before = file_text(main_file);
  // The code tells which step failed: 1 for the start, 2 for a wrong id. 99 means that no other
  // user could be used, and the test is skipped.
  int rc = reg.as_other_user([] {
    if (ntsec_init() != 0) return 1;
    if (os_getuid() != 101) return 2;
    ntsec_term();
    return 0;
  });
  if (rc == 99) GTEST_SKIP() << "cannot run as another user";
  EXPECT_EQ(rc, 0);
  // The new rows show in the dump while the main hive file stays byte for byte the same, so the id
  // table has to be stored apart from it.
  EXPECT_EQ(file_text(main_file), before);
  std::string table = reg.dump(users);
  EXPECT_NE(table.find("\"UIDSeed\"=dword:00000065"), std::string::npos) << table;
  EXPECT_NE(table.find("\"UID101\"=\"QVTESTHOST\\\\"), std::string::npos) << table;
  EXPECT_EQ(table.find("\\Lock]"), std::string::npos) << table;
}

TEST_F(Ntsec, ProcessesRacingForIdsGetDistinctOnes) {
  reg.seed_minimal("srv1");
  race_for_ids();
}

// All children find the same stale lock at once. Only one may break it, and none may remove the
// lock another child has just taken.
TEST_F(Ntsec, ProcessesRacingPastADeadHoldersLockGetDistinctIds) {
  reg.seed_minimal("srv1");
  reg.seed(lock_text(kUsers, dead_pid()));
  race_for_ids();
}

// Every child starts the security part on its own, so the children compete first for the shared
// own account's id and then for one id each.
void Ntsec::race_for_ids() {
  const int kChildren = 4;
  pid_t children[kChildren];
  // Empties the output buffers before the fork so that no child inherits a copy of pending text.
  std::fflush(nullptr);
  for (int i = 0; i < kChildren; ++i) {
    children[i] = fork();
    if (children[i] == 0) {
      if (ntsec_init() != 0) _exit(1);
      uint16_t id = 0;
      std::string name = "QVTESTHOST\\racer" + std::to_string(i);
      // _exit leaves out the parent's exit handlers and destructors, which must not run in a
      // child.
      _exit(ntsec_assign_uid(name, &id) == 0 ? 0 : 2);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The rows were written by other processes, so the parent has to drop its cached registry before
  // it reads them.
  pw_test_reg_flush_cache();
  // 100 plus one own account plus four racers is 105, hex 69. A higher seed would mean that an id
  // was handed out twice for one name.
  EXPECT_NE(reg.dump(kUsers).find("\"UIDSeed\"=dword:00000069"), std::string::npos)
      << "one id for the shared own account and one per racer";
  std::set<std::string> ids;
  for (int i = 0; i < kChildren; ++i) {
    std::string v = value(("QVTESTHOST\\\\racer" + std::to_string(i)).c_str());
    EXPECT_FALSE(v.empty());
    ids.insert(v);
  }
  // The set drops duplicates, so four entries prove four different ids.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kChildren));
  EXPECT_EQ(reg.dump(kUsers).find("\\Lock]"), std::string::npos);
}

// OTHERDOM is not this computer, so without an authentication server the start fails with 1355;
// naming AUTH1 is enough to let it through.
TEST_F(Ntsec, AdministratorsOfAnotherDomainNeedAnAuthenticationServer) {
  reg.seed_minimal("srv1");
  std::string base = "[HKLM\\Software\\Quorvane\\Zentor\\srv1";
  reg.seed("QVREG 1\n\n" + base + "\\Security\\QVDBSA Group]\n\"Domain\"=\"OTHERDOM\"\n");
  EXPECT_EQ(ntsec_init(), 1355);
  reg.seed("QVREG 1\n\n" + base + "\\Environment]\n\"Domain Authentication Server\"=\"AUTH1\"\n");
  EXPECT_EQ(ntsec_init(), 0);
}

TEST_F(Ntsec, SecurityKeysMayLieOnAnotherMachine) {
  reg.seed_minimal("srv1");
  std::string env = "[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Environment]\n";
  // Escaped twice: the eight backslashes are four in the registry text and two in the value,
  // \\NOWHERE.
  reg.seed("QVREG 1\n\n" + env + "\"REGMACHINE\"=\"\\\\\\\\NOWHERE\"\n");
  EXPECT_EQ(ntsec_init(), 53);
  reg.machine_state("FAR", "");
  reg.seed("QVREG 1\n\n" + env + "\"REGMACHINE\"=\"\\\\\\\\FAR\"\n");
  // The connection succeeds now, and the error comes from reading the groups on FAR.
  EXPECT_EQ(ntsec_init(), 2) << "FAR has no security keys yet";
  std::string far = "[\\\\FAR\\HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security";
  // The empty domain counts as this machine, so no authentication server is needed.
  reg.seed("QVREG 1\n\n" + far + "\\QVDBSA Group]\n\"Name\"=\"a\"\n\"Domain\"=\"\"\n\n" + far +
           "\\QVDBSSO Group]\n\"Name\"=\"b\"\n\n" + far + "\\QVAAO Group]\n\"Name\"=\"c\"\n\n" +
           far + "\\QVUSERS Group]\n\"Name\"=\"d\"\n\n" + far +
           "\\Users]\n\"UIDSeed\"=dword:000001f4\n");
  ASSERT_EQ(ntsec_init(), 0);
  // FAR's seed is hex 1f4, that is 500, so the first id is 501. The rows must appear on FAR and
  // not in the local hive.
  EXPECT_EQ(os_getuid(), 501);
  EXPECT_NE(reg.dump("\\\\FAR\\HKLM").find("UID501"), std::string::npos);
  EXPECT_EQ(reg.dump("HKLM").find("UID501"), std::string::npos);
}
