/*
 * Runs the host, service and name look-ups against the machine's own resolver, and against an
 * environment override and a registry sandbox where a fixed value is needed. The look-up tests
 * check the returned record together with the error word it leaves. The TCP/IP domain is kept for
 * the whole process, so tests that depend on it first call os_test_forget_host_domain. The
 * registry test calls it again at its end, so that its planted domain does not reach later tests.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "oslib/nt_host_internal.h"
#include "oslib/os_testing.h"
#include "oslib/oslib.h"
#include "platform/pw_testing.h"

TEST(NtHost, LooksUpLocalhostByNameAndAddress) {
  // A value no look-up here should leave, so the 0 below proves that success clears the word.
  os_errno = 99;
  for (const char* name : {"localhost", "127.0.0.1"}) {
    hostent* h = os_gethostbyname(name);
    ASSERT_NE(h, nullptr) << name;
    EXPECT_EQ(os_errno, 0);
    EXPECT_EQ(h->h_addrtype, AF_INET);
    EXPECT_EQ(h->h_length, 4);
    ASSERT_NE(h->h_addr_list[0], nullptr);
    EXPECT_EQ(std::memcmp(h->h_addr_list[0], "\x7f\0\0\x01", 4), 0);
  }
  hostent* back = os_gethostbyaddr("\x7f\0\0\x01", 4, AF_INET);
  ASSERT_NE(back, nullptr);
  // Tests for a prefix, because the resolver or the appended domain may add a suffix, as in
  // "localhost.corp.test".
  EXPECT_EQ(std::string(back->h_name).rfind("localhost", 0), 0u);
}

TEST(NtHost, FailedLookUpsSetTheSocketError) {
  EXPECT_EQ(os_gethostbyname("no-such-host.invalid"), nullptr);
  // Without a reachable name server the resolver may say "try again" instead of "not found", so
  // both pass.
  EXPECT_TRUE(os_errno == PW_WSAHOST_NOT_FOUND || os_errno == PW_WSATRY_AGAIN) << os_errno;
  EXPECT_EQ(os_net_errno(), os_errno);
  // 23 is not the host's AF_INET, so the call is refused before any look-up takes place.
  EXPECT_EQ(os_gethostbyaddr("\x7f\0\0\x01", 4, 23), nullptr);
  EXPECT_EQ(os_errno, 10047);
  EXPECT_EQ(os_getservbyname("no-such-service", "tcp"), nullptr);
  EXPECT_EQ(os_errno, PW_WSANO_DATA);
}

TEST(NtHost, ServiceLookUpGivesThePortInNetworkOrder) {
  servent* s = os_getservbyname("ftp", "tcp");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->s_port, static_cast<int>(htons(21)));
  EXPECT_STREQ(s->s_proto, "tcp");
  EXPECT_EQ(os_errno, 0);
}

TEST(NtHost, DomainIsAppendedOnlyToDotlessNames) {
  struct Case {
    const char* name;
    const char* domain;
    const char* want;
  } cases[] = {
      {"vm", "corp.test", "vm.corp.test"}, {"vm.lan", "corp.test", "vm.lan"}, {"vm", "", "vm"}};
  for (const Case& c : cases) EXPECT_EQ(os_host_with_domain(c.name, c.domain), c.want);
}

TEST(NtHost, HostNameNeedsRoomForItsTerminator) {
  char own[256] = {};
  ASSERT_EQ(gethostname(own, sizeof own - 1), 0);
  os_test_forget_host_domain();
  std::string want = os_host_with_domain(own, os_host_domain());
  char buffer[300];
  int32_t size = sizeof buffer;
  ASSERT_EQ(os_gethostname(buffer, &size), 0);
  EXPECT_EQ(std::string(buffer), want);
  EXPECT_EQ(size, static_cast<int32_t>(want.size()));
  // Exactly the length of the name leaves no byte for the terminator, so the call must fail.
  size = static_cast<int32_t>(want.size());
  EXPECT_EQ(os_gethostname(buffer, &size), -1);
  EXPECT_EQ(os_errno, 14);
}

TEST(NtHost, ComputerNameComesFromTheOverride) {
  // The override is given in lower case and must come back as "TESTBOX".
  EnvGuard name("QVPW_COMPUTERNAME", "testbox");
  EXPECT_STREQ(os_computer_name(0), "TESTBOX");
}

TEST(NtHost, TcpipDomainComesFromTheRegistryOnce) {
  RegSandbox reg;
  char domain[64];
  int32_t size = sizeof domain;
  // The sandbox holds no value yet. The array has no initial content, so the empty string compared
  // next must have been written by the call.
  EXPECT_EQ(os_tcpip_domain(domain, &size), 0);
  EXPECT_STREQ(domain, "");
  reg.seed(
      "QVREG 1\n\n[HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters]\n"
      "\"Domain\"=\"corp.test\"\n");
  size = sizeof domain;
  ASSERT_EQ(os_tcpip_domain(domain, &size), 1);
  EXPECT_STREQ(domain, "corp.test");
  // An earlier test may have stored a domain; forgetting it makes the next look-up read the seeded
  // one.
  os_test_forget_host_domain();
  hostent* h = os_gethostbyaddr("\x7f\0\0\x01", 4, AF_INET);
  ASSERT_NE(h, nullptr);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char raw[NI_MAXHOST];
  // Asks the resolver directly, so the expected name is right whether or not this machine's answer
  // already holds a dot.
  ASSERT_EQ(getnameinfo(reinterpret_cast<sockaddr*>(&sin), sizeof sin, raw, sizeof raw, nullptr, 0,
                        NI_NAMEREQD),
            0);
  std::string want = raw;
  if (want.find('.') == std::string::npos) want += ".corp.test";
  EXPECT_EQ(std::string(h->h_name), want);
  // The registry now says something else, but the stored "corp.test" must still be given.
  reg.seed(
      "QVREG 1\n\n[HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters]\n"
      "\"Domain\"=\"other.test\"\n");
  EXPECT_EQ(os_host_domain(), "corp.test") << "read once per process";
  os_test_forget_host_domain();
}
