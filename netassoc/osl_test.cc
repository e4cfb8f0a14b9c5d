/*
 * Exercises the OS services of the layer against the running system and the OS layer: pool memory,
 * mutexes and conditions, host and user facts, directory listing and look-ups. The DirListing
 * tests each start from a fresh set of four files. Answers that depend on the machine, such as a
 * reverse name or a known service, are checked only where the system has them.
 */
#include "netassoc/osl.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "netassoc/asf_driver.h"
#include "netassoc/default_seed_testing.h"
#include "oslib/oslib.h"
#include "platform/pw_testing.h"

namespace {

TEST(OsServices, PoolMemory) {
  EXPECT_EQ(osl_free(OSL_POOL_ASSOC, nullptr), -1);
  auto* p = static_cast<unsigned char*>(osl_alloc(OSL_POOL_LOOKUP, 32));
  ASSERT_NE(p, nullptr);
  // Callers may rely on pool memory being zeroed, so each byte is checked.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(osl_free(OSL_POOL_LOOKUP, p), 0);
}

TEST(OsServices, ConditionWakesTheWaiter) {
  osl_mutex* m = nullptr;
  osl_cond* c = nullptr;
  ASSERT_EQ(osl_mutex_create(&m, "asf_global", 0), 0);
  ASSERT_EQ(osl_cond_init(&c, "sl_mux_recv"), 0);
  bool ready = false;
  bool woke = false;
  // The waiter tests ready under the mutex before it waits, so it cannot miss a signal sent before
  // it got there.
  std::thread waiter([&] {
    osl_mutex_lock(m);
    while (!ready) osl_cond_wait(c, m);
    woke = true;
    osl_mutex_unlock(m);
  });
  osl_mutex_lock(m);
  osl_mutex_lock(m);  // recursive
  ready = true;
  osl_mutex_unlock(m);
  // The mutex is still held once here, so the woken waiter cannot go on until the unlock that
  // follows.
  osl_cond_signal(c);
  osl_mutex_unlock(m);
  waiter.join();
  EXPECT_TRUE(woke);
  // Waiting while holding the mutex twice would keep it held: refused.
  osl_mutex_lock(m);
  // The depth is now 2 and a wait needs exactly 1, so the call returns at once instead of
  // blocking.
  osl_mutex_lock(m);
  EXPECT_EQ(osl_cond_wait(c, m), -1);
  osl_mutex_unlock(m);
  osl_mutex_unlock(m);
  osl_cond_destroy(c);
  osl_mutex_destroy(m);
}

TEST(OsServices, HostNameAndDownshift) {
  DefaultRegistry registry;
  char buf[256];
  ASSERT_EQ(osl_gethostname(buf, sizeof buf), 0);
  char full[256];
  gethostname(full, sizeof full);
  EXPECT_STREQ(buf, full);
  // A length of 1 leaves room for the terminator alone: the x is replaced by a zero byte and the
  // call still succeeds. A length of 0 has no room even for that and fails.
  char one[1] = {'x'};
  EXPECT_EQ(osl_gethostname(one, 1), 0);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(osl_gethostname(buf, 0), -1);
  char text[] = "MiXeD";
  EXPECT_EQ(osl_downshift(text), 0);
  EXPECT_STREQ(text, "mixed");
  EXPECT_EQ(osl_downshift(nullptr), -1);
  EXPECT_EQ(osl_os_status(), -7);
  char cwd[OSL_CWD_LEN];
  EXPECT_EQ(osl_getcwd(cwd), 0);
  EXPECT_NE(cwd[0], '\0');
  // The connected word belongs to the OS context, so its value is saved and put back after each
  // change.
  int32_t was = osl_get_connected();
  ASSERT_NE(osl_set_connected(1), nullptr);
  EXPECT_EQ(osl_get_connected(), 1);
  osl_set_connected(was);
  // The OS context's word, as the OS layer reads it.
  ASSERT_NE(os_context_get(), nullptr);
  osl_set_connected(1);
  EXPECT_EQ(os_context_get()->connected, 1);
  osl_set_connected(was);
  // The OS layer's user: its record of the OS layer's own id.
  char user[64];
  EXPECT_EQ(asf_user_name(user, sizeof user), 0);
  EXPECT_STREQ(user, pw_process_account_name().c_str());
  EXPECT_STREQ(osl_getpwuid(static_cast<uint16_t>(os_getuid())), user);
  EXPECT_STREQ(asf_computer_name(), "QVTESTHOST");
}

class DirListing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names probe the mask: b.LMK differs in case, c.iem must not match, and the long one
    // shows that names are not cut.
    for (const char* n : {"a.lmk", "b.LMK", "c.iem", "a_name_that_is_longer_than_thirty.lmk"})
      tmp_.write(n, "");
  }
  TempDir tmp_;
  const std::string& dir_ = tmp_.root;
};

TEST_F(DirListing, ListsMatchesWithFullNames) {
  // Both separators must give the same listing, since osl_opendir turns the last one into a slash.
  for (const std::string& pattern : {dir_ + "/*.lmk", dir_ + "\\*.lmk"}) {
    osl_dir* d = osl_opendir(pattern.c_str());
    ASSERT_NE(d, nullptr);
    std::set<std::string> names;
    while (osl_dirent* e = osl_readdir(d)) {
      EXPECT_EQ(e->present, 1);
      EXPECT_EQ(e->length, std::string(e->name).size());
      // The set takes its own copy of the name, which the next successful read frees.
      names.insert(e->name);
    }
    EXPECT_EQ(osl_os_error(), static_cast<int32_t>(PW_ERROR_NO_MORE_FILES));
    // The OS layer's search: the mask ignores case.
    EXPECT_EQ(names,
              (std::set<std::string>{"a.lmk", "b.LMK", "a_name_that_is_longer_than_thirty.lmk"}));
    // Reading again after the end must stay at the end, not start the search over.
    EXPECT_EQ(osl_readdir(d), nullptr);
    osl_closedir(d);
  }
}

TEST_F(DirListing, NoMatchAndBadPatterns) {
  osl_dir* d = osl_opendir((dir_ + "/*.none").c_str());
  // Opening succeeds although nothing matches, because the search only begins with the first read.
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(osl_readdir(d), nullptr);
  EXPECT_EQ(osl_os_error(), static_cast<int32_t>(PW_ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(osl_os_status(), static_cast<int32_t>(PW_ERROR_FILE_NOT_FOUND));
  osl_closedir(d);
  d = osl_opendir("/nonexistent-dir-xyz/*.lmk");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(osl_readdir(d), nullptr);
  // A missing directory is told apart from a directory without matches, which gave
  // PW_ERROR_FILE_NOT_FOUND above.
  EXPECT_EQ(osl_os_error(), static_cast<int32_t>(PW_ERROR_PATH_NOT_FOUND));
  osl_closedir(d);
  EXPECT_EQ(osl_opendir(nullptr), nullptr);
  EXPECT_EQ(osl_os_status(), -7);
  EXPECT_EQ(osl_opendir(""), nullptr);
  EXPECT_EQ(osl_os_status(), -6);
  // 200 characters exceed OSL_PATTERN_MAX, which is 127.
  EXPECT_EQ(osl_opendir(std::string(200, 'x').c_str()), nullptr);
  EXPECT_EQ(osl_readdir(nullptr), nullptr);
  EXPECT_EQ(osl_os_status(), -7);
  osl_closedir(nullptr);
}

}  // namespace

TEST(OsServices, DefaultLookUpsAnswerAsTheSystemDoes) {
  const osl_resolver* os = osl_resolver_os();
  asf_host_entry he{};
  // A dotted address is converted without asking a name server, so this check needs no network.
  ASSERT_EQ(os->gethostbyname("127.0.0.1", &he), 0);
  EXPECT_EQ(he.type, PW_AF_INET);
  EXPECT_EQ(he.length, 4);
  const unsigned char loopback[4] = {127, 0, 0, 1};
  EXPECT_EQ(std::memcmp(he.addr, loopback, 4), 0);
  EXPECT_EQ(osl_os_error(), 0);
  asf_host_entry back{};
  if (os->gethostbyaddr(loopback, 4, PW_AF_INET, &back) == 0) {
    EXPECT_NE(back.name[0], '\0');
    EXPECT_EQ(std::memcmp(back.addr, loopback, 4), 0);
  }
  // loopback holds only four bytes, so the refusal of this type and length must come before the
  // address is read.
  EXPECT_EQ(os->gethostbyaddr(loopback, 16, 23, &back), -1);
  EXPECT_EQ(osl_os_error(), PW_WSAEAFNOSUPPORT);
  asf_service_entry se{};
  const servent* sys = getservbyname("ftp", "tcp");
  if (sys != nullptr) {
    // getservbyname returns static storage that a later look-up may overwrite, so the port is
    // copied first.
    int port = sys->s_port;
    ASSERT_EQ(os->getservbyname("ftp", "tcp", &se), 0);
    EXPECT_EQ(se.port_be, static_cast<int32_t>(static_cast<uint16_t>(port)));
    EXPECT_STREQ(se.protocol, "tcp");
  }
  EXPECT_EQ(os->getservbyname("qv-no-such-service", "tcp", &se), -1);
  EXPECT_EQ(osl_os_error(), PW_WSANO_DATA);
}
