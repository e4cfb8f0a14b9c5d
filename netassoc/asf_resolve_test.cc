// Server resolution, the retry rules of establishment, and user verification.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "netassoc/asf_layer.h"
#include "netassoc/asf_testing.h"
#include "netassoc/default_seed_testing.h"
#include "oslib/os_testing.h"
#include "oslib/oslib.h"
#include "platform/pw_testing.h"

namespace {

// A sqlhosts row of the registry store, as registry text.
std::string row(const char* server, const char* nettype, const char* host, const char* service,
                const char* options = "") {
  // The arguments are pasted in without escaping, so they must hold no quotes or backslashes. The
  // empty line closes the block, which lets rows be joined with "+".
  return std::string("[HKLM\\Software\\Quorvane\\SQLHOSTS\\") + server + "]\n\"HOST\"=\"" + host +
         "\"\n\"SERVICE\"=\"" + service + "\"\n\"PROTOCOL\"=\"" + nettype + "\"\n\"OPTIONS\"=\"" +
         options + "\"\n\n";
}

// A group row and its members' keys.
std::string group(const char* name, const char* options, const std::vector<std::string>& members) {
  // Each member is only a bare key below the group's key. The member's own row has to be seeded
  // separately, as the rotation test does with m0 to m2.
  std::string text = row(name, "group", "-", "-", options);
  for (const std::string& m : members)
    text += std::string("[HKLM\\Software\\Quorvane\\SQLHOSTS\\") + name + "\\" + m + "]\n\n";
  return text;
}

// Sets or (for none) unsets a process environment value.
void set_env(const char* name, const char* value) {
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

// Rows in a private registry store with the security part started;
// ZEZEVEVEZIZIVO and DBPATH of the process environment.
class Resolve : public ::testing::Test {
 protected:
  // srv1 is a plain remote row and qvlocal a "vq" row on this host, for the local path rules.
  // "bad" pairs "ze" with applu6, which check_entry refuses, and "dash" passes on its "-" host.
  void SetUp() override {
    seed(row("srv1", "zesoctcp", "remotehost", "9088") +
         row("qvlocal", "vqsoctcp", "localhost", "9088") + row("bad", "zeapplu6", "h", "s") +
         row("dash", "zesoctcp", "-", "s"));
  }
  void seed(const std::string& rows) { reg_.seed("QVREG 1\n\n" + rows); }
  // Runs one resolution as user alice without a password. ctl_ is cleared first so that a status
  // cannot carry over from an earlier call. local_only defaults to 1, which keeps DBPATH out
  // unless a test asks for it; t gives the name spec the writable text it needs.
  int resolve(uint32_t kind, const char* text, asf_server_list** list, int local_only = 1) {
    ctl_ = asf_ctl{};
    asf_identity id{1, const_cast<char*>("alice"), nullptr, 0, 0};
    std::string t = text ? text : "";
    asf_name_spec spec{kind, text ? t.data() : nullptr};
    return asf_resolve_server(&ctl_, local_only, &id, &spec, list);
  }
  DefaultRegistry registry_;
  // Members are constructed in declaration order, so registry_ has to come before this reference
  // into it.
  RegSandbox& reg_ = registry_.reg;
  // Makes srv1 the default, which is why a bare "stores" resolves to srv1 in NameForms.
  EnvGuard server_{"ZEZEVEVEZIZIVO", "srv1"};
  EnvGuard dbpath_{"DBPATH", ""};
  asf_ctl ctl_{};
};

struct name_case {
  const char* text;
  int32_t status;
  const char* server;
  const char* database;
};

TEST_F(Resolve, NameForms) {
  // 19 and 129 characters are each one past the limits of 18 for a server and 128 for a database.
  const std::string s19(19, 's'), s18 = "srv1", d129(129, 'd');
  const name_case cases[] = {
      {"stores@srv1", 0, "srv1", "stores"},
      {"//srv1/stores", 0, "srv1", "stores"},  // "ze": the single "/" goes
      {"stores", 0, "srv1", "stores"},
      {"@srv1", 0, "srv1", ""},
      {"stores@srv1 trailing", 0, "srv1", "stores"},
  };
  for (const auto& c : cases) {
    asf_server_list* l = nullptr;
    ASSERT_EQ(resolve(3, c.text, &l), 0) << c.text << " " << ctl_.status;
    ASSERT_EQ(l->count, 1) << c.text;
    EXPECT_STREQ(l->entries[0].server, c.server) << c.text;
    EXPECT_STREQ(l->entries[0].database, c.database) << c.text;
    EXPECT_STREQ(l->entries[0].address.text, "remotehost|9088|soctcp");
    EXPECT_STREQ(l->entries[0].server_type, "ze");
    EXPECT_STREQ(l->entries[0].identity.user, "alice");
    asf_server_list_free(OSL_POOL_ASSOC, l);
  }
  // The first three rows take their text from the texts array at the same index, so both must stay
  // in step. A null server means that the message is not checked.
  const name_case errors[] = {
      {nullptr, ASF_E_NAME, nullptr, nullptr},     {nullptr, ASF_E_SERVERNAME, nullptr, nullptr},
      {nullptr, ASF_E_NAME, nullptr, nullptr},     {"x@nosuch", ASF_E_NOENTRY, "nosuch", nullptr},
      {"x@bad", ASF_E_BADENTRY, nullptr, nullptr},
  };
  // An over-long server gives ASF_E_NAME in the "@" form but ASF_E_SERVERNAME in the "//" form;
  // the third text is an over-long database.
  const std::string texts[] = {"x@" + s19, "//" + s19 + "/x", d129};
  for (int i = 0; i < 5; ++i) {
    const char* t = i < 3 ? texts[i].c_str() : errors[i].text;
    asf_server_list* l = nullptr;
    EXPECT_EQ(resolve(3, t, &l), -1) << i;
    EXPECT_EQ(ctl_.status, errors[i].status) << i;
    // The resolver clears the output pointer before it can fail on the name, so no list is left to
    // free.
    EXPECT_EQ(l, nullptr);
    if (errors[i].server) {
      EXPECT_STREQ(ctl_.message, errors[i].server);
    }
  }
  asf_server_list* l = nullptr;
  ASSERT_EQ(resolve(3, "x@dash", &l), 0);  // "-" passes validation
  asf_server_list_free(OSL_POOL_ASSOC, l);
}

TEST_F(Resolve, DefaultServer) {
  asf_server_list* l = nullptr;
  // An empty value counts as no default at all, the same as an unset one.
  set_env("ZEZEVEVEZIZIVO", "");
  EXPECT_EQ(resolve(7, nullptr, &l), -1);
  EXPECT_EQ(ctl_.status, ASF_E_NODEFAULT);
  set_env("ZEZEVEVEZIZIVO", std::string(19, 'z').c_str());
  EXPECT_EQ(resolve(7, nullptr, &l), -1);
  EXPECT_EQ(ctl_.status, ASF_E_DEFAULT_LONG);
  // A default without a row gives ASF_E_NODEFAULT_ENTRY, whereas a server named in the text gives
  // ASF_E_NOENTRY.
  set_env("ZEZEVEVEZIZIVO", "gone");
  EXPECT_EQ(resolve(7, nullptr, &l), -1);
  EXPECT_EQ(ctl_.status, ASF_E_NODEFAULT_ENTRY);
  set_env("ZEZEVEVEZIZIVO", "srv1");
  ASSERT_EQ(resolve(7, nullptr, &l), 0);
  EXPECT_STREQ(l->entries[0].database, "");
  asf_server_list_free(OSL_POOL_ASSOC, l);
  // Kind 2 is none of the accepted name kinds, so it is refused before the text is read.
  EXPECT_EQ(resolve(2, "x", &l), -1);
  EXPECT_EQ(ctl_.status, ASF_E_BADARG);
  // The empty middle part leaves the explicit address without a service.
  EXPECT_EQ(resolve(1, "host||soctcp", &l), -1);
  EXPECT_EQ(ctl_.status, ASF_E_NOGLOBAL);
  // The address is rebuilt from the first three parts only; the fourth is parsed as options, where
  // 100 is raised to the TCP minimum of 140.
  ASSERT_EQ(resolve(1, "*|9088|soctcp|b=100", &l), 0);
  EXPECT_STREQ(l->entries[0].address.text, "*|9088|soctcp");
  EXPECT_EQ(l->entries[0].options.bufsize, 140);
  asf_server_list_free(OSL_POOL_ASSOC, l);
}

// The library environment on a fresh thread: the default server and DBPATH
// named only in the user's environment file.
TEST_F(Resolve, DefaultServerAndDbpathFromTheEnvironmentFiles) {
  seed(row("srv2", "zesoctcp", "otherhost", "9089"));
  TempDir home;
  os_test_set_home_dir(home.root.c_str());
  EnvGuard server("ZEZEVEVEZIZIVO", nullptr);
  EnvGuard dbpath("DBPATH", nullptr);
  // Resolves on a new thread and collects "server/database" for each entry. Each call needs its
  // own thread so that the environment file is read as it stands at that moment. local_only is 0
  // to let DBPATH take part.
  auto fresh = [&](uint32_t kind, const char* text, std::vector<std::string>* servers) {
    int r = -1;
    pwtest::on_fresh_thread([&] {
      asf_server_list* l = nullptr;
      r = resolve(kind, text, &l, 0);
      for (int32_t i = 0; r == 0 && i < l->count; ++i)
        servers->push_back(std::string(l->entries[i].server) + "/" + l->entries[i].database);
      if (r == 0) asf_server_list_free(OSL_POOL_ASSOC, l);
    });
    return r;
  };
  std::vector<std::string> got;
  // There is no environment file yet, so neither source gives a default server.
  EXPECT_EQ(fresh(7, nullptr, &got), -1);
  EXPECT_EQ(ctl_.status, ASF_E_NODEFAULT);
  home.write(".quorvane", "ZEZEVEVEZIZIVO srv2\nDBPATH //srv1\n");
  ASSERT_EQ(fresh(7, nullptr, &got), 0) << ctl_.status;
  // Kind 7 carries no database, so DBPATH is not searched and the default server stands alone.
  EXPECT_EQ(got, std::vector<std::string>{"srv2/"});
  got.clear();
  ASSERT_EQ(fresh(3, "stores", &got), 0) << ctl_.status;
  // The default server comes first. "//srv1" has no path, so the database keeps its plain name
  // there.
  EXPECT_EQ(got, (std::vector<std::string>{"srv2/stores", "srv1/stores"}));
  os_test_set_home_dir(nullptr);
}

// The fields after result are compared only when the parse is expected to succeed.
struct option_case {
  const char* protocol;
  const char* text;
  int result;
  int32_t bufsize;
  uint8_t security;
  uint8_t mux;
  int32_t keepalive;
  const char* csm;
};

TEST(Options, Table) {
  // The cases cover both sides of each rule. b=100 becomes 140 for soctcp but stays 0 for ipcnmp,
  // which is not TCP. m=1 ends as 0 because csm is present. "#" hides what follows it, "k" has no
  // value, s=4 is above 3, the g value of 19 characters does not fit, and the i value has eleven
  // digits where ten are allowed.
  const option_case cases[] = {
      {"soctcp", "", 0, 0, 3, 0, 1, nullptr},
      {"soctcp", "b=100", 0, 140, 3, 0, 1, nullptr},
      {"soctcp", "b=40000", ASF_E_OPTIONS, 0, 3, 0, 1, nullptr},
      {"ipcnmp", "b=100", 0, 0, 3, 0, 1, nullptr},
      {"soctcp", "csm=(SPW,x=1) m=1", 0, 0, 3, 0, 1, "SPW,x=1"},
      {"soctcp", "s=1#anything here", 0, 0, 1, 0, 1, nullptr},
      {"soctcp", "k", ASF_E_OPTIONS, 0, 3, 0, 1, nullptr},
      {"soctcp", "k=0,m=2", 0, 0, 3, 2, 0, nullptr},
      {"soctcp", "s=4", ASF_E_OPTIONS, 0, 3, 0, 1, nullptr},
      {"soctcp", "g=0123456789012345678", ASF_E_OPTIONS, 0, 3, 0, 1, nullptr},
      {"soctcp", "i=99999999999", ASF_E_OPTIONS, 0, 3, 0, 1, nullptr},
  };
  for (const auto& c : cases) {
    sqlh_options o{};
    EXPECT_EQ(sqlh_parse_options(c.protocol, c.text, &o), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(o.bufsize, c.bufsize) << c.text;
      EXPECT_EQ(o.security, c.security) << c.text;
      EXPECT_EQ(o.mux, c.mux) << c.text;
      EXPECT_EQ(o.keepalive, c.keepalive) << c.text;
      if (c.csm)
        EXPECT_STREQ(o.csm, c.csm) << c.text;
      else
        EXPECT_EQ(o.csm, nullptr) << c.text;
    } else {
      // A failed parse must leave no string behind, even though the caller frees csm below in
      // either case.
      EXPECT_EQ(o.csm, nullptr);
    }
    osl_free(OSL_POOL_ASSOC, o.csm);
  }
}

TEST_F(Resolve, GroupRotationKeepsTheCircularOrder) {
  // c=1 in the group's options turns on the random start; without it the members would come in
  // stored order each time.
  seed(group("g1", "c=1", {"m0", "m1", "m2"}) + row("m0", "zesoctcp", "h0", "1") +
       row("m1", "zesoctcp", "h1", "1") + row("m2", "zesoctcp", "h2", "1"));
  std::map<std::string, int> firsts;
  // A fixed seed makes the twelve draws the same in each run, so the check for more than one
  // starting member cannot fail by chance.
  asf_test_random_seed(7);
  for (int k = 0; k < 12; ++k) {
    asf_server_list* l = nullptr;
    ASSERT_EQ(resolve(3, "@g1", &l), 0) << ctl_.status;
    ASSERT_EQ(l->count, 3);
    // The digit in "m0" to "m2" gives the member's place. Starting from 2, the expected order is
    // 2, 0, 1.
    int first = l->entries[0].server[1] - '0';
    for (int i = 0; i < 3; ++i) EXPECT_EQ(l->entries[i].server[1] - '0', (first + i) % 3);
    ++firsts[l->entries[0].server];
    asf_server_list_free(OSL_POOL_ASSOC, l);
  }
  EXPECT_GT(firsts.size(), 1u);
  // The same seed gives the same walk.
  asf_test_random_seed(7);
  asf_server_list* l = nullptr;
  ASSERT_EQ(resolve(3, "@g1", &l), 0);
  std::string again = l->entries[0].server;
  asf_server_list_free(OSL_POOL_ASSOC, l);
  // The resolution above advanced the generator, so it is seeded again before the comparison.
  asf_test_random_seed(7);
  ASSERT_EQ(resolve(3, "@g1", &l), 0);
  EXPECT_EQ(again, l->entries[0].server);
  asf_server_list_free(OSL_POOL_ASSOC, l);
}

TEST_F(Resolve, DbpathAddsCandidatesAndMarksMissingServers) {
  TempDir tmp;
  const std::string& dir = tmp.root;
  // A database on disk is a directory named after it with ".dbs", which is what the resolver looks
  // for.
  ASSERT_EQ(mkdir((dir + "/stores.dbs").c_str(), 0700), 0);
  // The default has to be a local "vq" server here, since only for such a server is a DBPATH
  // directory checked on disk.
  set_env("ZEZEVEVEZIZIVO", "qvlocal");
  // Four elements, read in order: srv1 gets plain "stores"; the temporary directory holds
  // stores.dbs and gives a local candidate; nosuch has no row and is marked; /nowhere has no such
  // database and adds nothing. With the default server in front that makes four entries.
  set_env("DBPATH", ("//srv1:" + dir + "://nosuch/x:/nowhere").c_str());
  asf_server_list* l = nullptr;
  ASSERT_EQ(resolve(3, "stores", &l, 0), 0) << ctl_.status;
  // The default server, srv1 from DBPATH, the local directory, the missing server.
  ASSERT_EQ(l->count, 4);
  EXPECT_STREQ(l->entries[1].server, "srv1");
  EXPECT_STREQ(l->entries[2].server, "qvlocal");
  // The entry carries the absolute path without the ".dbs" suffix that was used to find it.
  EXPECT_EQ(std::string(l->entries[2].database), dir + "/stores");
  EXPECT_STREQ(l->entries[3].server, "nosuch");
  EXPECT_EQ(l->entries[3].status, ASF_E_SKIPPED);
  asf_server_list_free(OSL_POOL_ASSOC, l);
  // One character over the 128 allowed for an element, which fails the whole resolution instead of
  // passing over the element.
  set_env("DBPATH", std::string(129, 'p').c_str());
  EXPECT_EQ(resolve(3, "stores", &l, 0), -1);
  EXPECT_EQ(ctl_.status, ASF_E_DBPATH);
}

// The clock of the retry rules, moved by hand.
int64_t fake_ms = 0;
int64_t fake_now() { return fake_ms; }
// Sleeping only moves the clock forward, so tests of long waits finish at once and the total wait
// can be read from fake_ms.
void fake_sleep(int64_t ms) { fake_ms += ms; }
const pw_clock_ops kFakeClock = pw_test_clock_with({.now_ms = fake_now, .sleep_ms = fake_sleep});

struct retry_case {
  int32_t status;
  int32_t os_error;
  int64_t elapsed;  // seconds since the slice began
  int decision;
};

TEST(Retry, ClassesInsideAndOutsideTheSlice) {
  // The clock is shared by the process, so the previous one is kept and put back at the end for
  // later tests.
  const pw_clock_ops* old = pw_test_clock_set(&kFakeClock);
  // Some statuses are retried on the same candidate while the slice lasts, some move on to the
  // next and some stop the walk. For ASF_REFUSED the decision depends on os_error: -329 moves on,
  // -951 stops.
  const retry_case cases[] = {
      {0, 0, 0, ASF_RETRY_DONE},
      {ASF_REFUSED, -329, 0, ASF_RETRY_NEXT},
      {ASF_REFUSED, -951, 0, ASF_RETRY_STOP},
      {-908, 0, 5, ASF_RETRY_SAME},
      {-908, 0, 6, ASF_RETRY_NEXT},
      {-27001, 0, 0, ASF_RETRY_SAME},
      {-25580, 0, 0, ASF_RETRY_SAME},
      {-25582, 0, 9, ASF_RETRY_NEXT},
      {-27000, 0, 0, ASF_RETRY_NEXT},
      {-25599, 0, 0, ASF_RETRY_NEXT},
      {-25588, 0, 0, ASF_RETRY_NEXT},
      {-25559, 0, 0, ASF_RETRY_STOP},
      {-406, 0, 0, ASF_RETRY_STOP},
  };
  for (const auto& c : cases) {
    // The slice begins at second 100 and lasts 5. Its last second still counts: -908 is retried at
    // 105 and moves on at 106.
    fake_ms = (100 + c.elapsed) * 1000;
    asf_ctl ctl{};
    ctl.status = c.status;
    ctl.os_error = c.os_error;
    int d = -1;
    EXPECT_EQ(asf_retry_class(&ctl, 100, 5, &d), 0);
    EXPECT_EQ(d, c.decision) << c.status << " after " << c.elapsed;
  }
  // Second 50 lies before the slice's start at 100.
  fake_ms = 50000;
  asf_ctl ctl{};
  int d = -1;
  EXPECT_EQ(asf_retry_class(&ctl, 100, 5, &d), ASF_E_CLOCK);  // backwards
  int64_t start = 0;
  int32_t slice = -1, sleep = -1;
  fake_ms = 1000;
  // The clock stands at second 1, the start time passed in, so a single candidate with a single
  // try gets the whole 15 seconds.
  EXPECT_EQ(asf_retry_budget(1, 15, 1, 1, &start, &slice, &sleep), 0);
  EXPECT_EQ(slice, 15);
  EXPECT_EQ(sleep, 15);
  // Four of the 15 seconds are used. The remaining 11 over three candidates are about 3.7,
  // expected as 4, and two tries halve that into sleeps of 2.
  fake_ms = 5000;
  EXPECT_EQ(asf_retry_budget(1, 15, 2, 3, &start, &slice, &sleep), 0);
  EXPECT_EQ(slice, 4);  // 11 s left over 3 candidates
  EXPECT_EQ(sleep, 2);
  EXPECT_EQ(asf_retry_budget(1, 0, 2, 3, &start, &slice, &sleep), 0);
  EXPECT_EQ(slice, 0);
  // A start at second 9 lies ahead of the clock, which reads 5, and is reported as a clock error.
  EXPECT_EQ(asf_retry_budget(9, 15, 1, 1, &start, &slice, &sleep), ASF_E_CLOCK);
  pw_test_clock_set(old);
}

// An open walks the candidates on the fake clock: a refused connection is
// retried while its slice lasts, then the walk ends with its server's name.
TEST_F(Resolve, OpenWalksCandidatesWithinTheBudget) {
  const pw_clock_ops* old = pw_test_clock_set(&kFakeClock);
  fake_ms = 1000000;
  // A port with nothing behind it.
  asf_ctl c{};
  // Binding to port 0 lets the system choose a free port. Once the probe is closed nothing listens
  // there, so connecting to that port on the loopback address is refused.
  pw_socket_t probe = pw_socket(PW_AF_INET, PW_SOCK_STREAM, 0);
  unsigned char sa[PW_SOCKADDR_IN_LEN];
  pw_sockaddr_in_put(sa, htonl(0x7f000001), 0);
  ASSERT_EQ(pw_bind(probe, sa, sizeof sa), 0);
  int len = sizeof sa;
  pw_getsockname(probe, sa, &len);
  uint32_t a = 0;
  uint16_t port_be = 0;
  pw_sockaddr_in_get(sa, &a, &port_be);
  std::string port = std::to_string(ntohs(port_be));
  pw_closesocket(probe);
  seed(row("dead", "zesoctcp", "127.0.0.1", port.c_str()) +
       row("gone", "zesoctcp", "127.0.0.1", port.c_str()));
  uint8_t state[2] = {0, 0};
  c.mode = ASF_SYNC;
  // The client has to be set up before a request can open anything; the TERM request at the end
  // takes it down again.
  ASSERT_EQ(asf_test_init_client(&c), 0);
  asf_connect_info ci{};
  std::memcpy(ci.service, "ruduvod", 8);
  ci.ap_level = -1;
  ci.sl_level = -1;
  // The login arguments take writable pointers, so these strings must stay alive until the request
  // returns.
  std::string server = "dead", db = "x";
  asf_login_args args{ASF_CK_CONNECT, 3,       server.data(), db.data(),
                      nullptr,        nullptr, nullptr,       nullptr};
  std::string name = "x@dead";
  asf_req req{};
  asf_req_init(ASF_REQ_OPEN, &req);
  req.p.open.name = {3, name.data()};
  req.p.open.retry = 2;
  req.p.open.state = state;
  req.p.open.connect_info = &ci;
  req.p.open.options = &args;
  // Initialisation used the same control block, so it is cleared before the mode and the 4000 ms
  // timeout of the open are set.
  c = asf_ctl{};
  c.mode = ASF_SYNC;
  c.timeout = 4000;
  // The elapsed time is made of 2-second sleeps. At 2 and 4 seconds the slice of 4 still lasts, as
  // its last second counts; at 6 it is over and no candidate is left, hence 6000 ms.
  int64_t before = fake_ms;
  EXPECT_EQ(asf_request(&c, &req), -1);
  EXPECT_EQ(c.status, ASF_E_CONNECT);
  EXPECT_STREQ(c.message, "dead");
  EXPECT_EQ(req.p.open.assoc, nullptr);
  // Slice 4 s, two tries: sleeps of 2 s while the slice lasts.
  EXPECT_EQ(fake_ms - before, 6000);
  asf_global* g = asf_global_get();
  ASSERT_NE(g, nullptr);
  // The failed open must not remain counted as a client.
  EXPECT_EQ(g->client_count, 0);
  asf_req_init(ASF_REQ_TERM, &req);
  c = asf_ctl{};
  c.mode = ASF_SYNC;
  EXPECT_EQ(asf_request(&c, &req), 0);
  // Termination has to release the global state as well, so that later tests start without it.
  EXPECT_EQ(asf_global_get(), nullptr);
  pw_test_clock_set(old);
}

// hosts.equiv and the trust rules.
class Trust : public ::testing::Test {
 protected:
  // Points the check at a file in the temporary directory instead of the system's own; TearDown
  // undoes it so that the setting does not reach other tests.
  void SetUp() override { asf_test_hosts_equiv_set(path_.c_str()); }
  void TearDown() override { asf_test_hosts_equiv_set(nullptr); }
  void write(const std::string& text) { dir_.write("hosts.equiv", text); }
  TempDir dir_;
  // Built from dir_, so it must be declared after it.
  std::string path_ = dir_.path("hosts.equiv");
};

struct equiv_case {
  const char* file;
  const char* user;
  const char* host;
  int trusted;
};

TEST_F(Trust, HostsEquivCases) {
  // An over-long line never matches, even where its start would.
  const std::string long_line = "host1" + std::string(130, ' ') + "-bob\nhost1\n";
  // The first line that decides wins: "-host1" refuses host1 before "+" is reached, while HOST2
  // falls through to "+". A line for another user decides nothing, so bob is still trusted by
  // "host1 +". "+ -bob" refuses bob and does not trust carol either. Host and user names match
  // without regard to case, and extra words on a line are ignored.
  const equiv_case cases[] = {
      {"-host1\n+\n", "bob", "host1", 0},
      {"-host1\n+\n", "bob", "HOST2", 1},
      {"host1\n", "anyone", "Host1", 1},
      {"+ -bob\n", "bob", "x", 0},
      {"+ -bob\n", "carol", "x", 0},
      {"host1 alice\nhost1 +\n", "bob", "host1", 1},
      {"# host1\n\n   host1 ALICE extra\n", "alice", "host1", 1},
      {"host1 alice\n", "bob", "host1", 0},
      {long_line.c_str(), "bob", "host1", 1},
  };
  for (const auto& c : cases) {
    write(c.file);
    EXPECT_EQ(asf_hosts_equiv_check(c.user, c.host, nullptr), c.trusted) << c.file << c.user;
  }
  write("+\n");
  sqlh_options off{};
  sqlh_options_defaults(&off);
  // Security 2 leaves hosts.equiv out: the same "+" line that would admit everyone now gives no
  // trust.
  off.security = 2;
  EXPECT_EQ(asf_hosts_equiv_check("bob", "x", &off), 0);
}

TEST_F(Trust, PasswordlessPeersAreTrustedOnlyOnProof) {
  DefaultRegistry registry;
  // The file admits everyone, so the refusals below come from the missing proof and not from
  // hosts.equiv.
  write("+\n");
  char me[128];
  ASSERT_EQ(asf_user_name(me, sizeof me), 0);
  int32_t uid = 0, gid = 0;
  char text[64];
  // The kernel vouches for this process's own uid, which is the proof a local peer needs; the next
  // one has a proven uid that belongs to someone else.
  asf_peer_cred local{1, static_cast<int32_t>(getuid()), 0};
  asf_peer_cred other{1, static_cast<int32_t>(getuid()) + 1, 0};
  // An id that agrees with this user's in its low 16 bits is another user.
  asf_peer_cred wrapped{1, static_cast<int32_t>(getuid()) + 0x10000, 0};
  // Neither of these two has a proven uid; they differ only in whether the host name is confirmed.
  asf_peer_cred unconfirmed{0, -1, 0};
  asf_peer_cred confirmed{0, -1, 1};
  EXPECT_EQ(asf_check_trusted_user(me, nullptr, "localhost", nullptr, &uid, &gid, text, &local), 0);
  EXPECT_EQ(uid, static_cast<int32_t>(getuid()));
  EXPECT_EQ(asf_check_trusted_user(me, nullptr, "localhost", nullptr, &uid, &gid, text, &other),
            ASF_E_UNTRUSTED);
  EXPECT_EQ(asf_check_trusted_user(me, nullptr, "localhost", nullptr, &uid, &gid, text, &wrapped),
            ASF_E_UNTRUSTED);
  char root[] = "root";
  // Claiming to come from this host is no proof in itself, whatever the case of the name.
  EXPECT_EQ(
      asf_check_trusted_user(root, nullptr, "LOCALHOST", nullptr, &uid, &gid, text, &unconfirmed),
      ASF_E_UNTRUSTED);
  EXPECT_EQ(asf_check_trusted_user(me, nullptr, "far", nullptr, &uid, &gid, text, &unconfirmed),
            ASF_E_UNTRUSTED);
  // For another host the confirmed name takes the place of the uid, and hosts.equiv then decides.
  EXPECT_EQ(asf_check_trusted_user(me, nullptr, "far", nullptr, &uid, &gid, text, &confirmed), 0);
  EXPECT_EQ(asf_check_trusted_user(me, nullptr, "", nullptr, &uid, &gid, text, &local),
            ASF_E_NOHOST);
  char none[] = "";
  EXPECT_EQ(asf_check_trusted_user(none, nullptr, "h", nullptr, &uid, &gid, text, &local),
            ASF_E_NOIDENT);
  // A password that is given has to be checked: the wrong one fails, although the same local peer
  // is trusted without any.
  EXPECT_EQ(asf_check_trusted_user(me, "pw", "localhost", nullptr, &uid, &gid, text, &local),
            ASF_E_LOGON);
}

TEST(Netrc, HomeFileOwnedAndPrivate) {
  TempDir tmp;
  const std::string& home = tmp.root;
  std::string file = home + "/.netrc";
  // The "far" entry inside macdef must not be taken, because a macro runs until the next empty
  // line. In the real entry the first login, alice, wins over the second, and the account word is
  // passed over.
  std::ofstream(file) << "machine other login x password y\n"
                         "macdef init\nmachine far login evil\n\n"
                         "machine far login alice login second account a password s3\n"
                         "machine next login z\n";
  EnvGuard home_env("HOME", home.c_str());
  char login[64], pw[64];
  // The mode is set explicitly because the one the file was created with depends on the umask.
  chmod(file.c_str(), 0600);
  EXPECT_EQ(asf_netrc_lookup("far", "dflt", login, sizeof login, pw, sizeof pw), 0);
  EXPECT_STREQ(login, "alice");
  EXPECT_STREQ(pw, "s3");
  // Machine names are matched with regard to case. A failed lookup still fills both buffers, the
  // login with the default user and the password with an empty string, so the values of the
  // previous call do not remain.
  EXPECT_EQ(asf_netrc_lookup("FAR", "dflt", login, sizeof login, pw, sizeof pw), -1);
  EXPECT_STREQ(login, "dflt");
  EXPECT_STREQ(pw, "");
  chmod(file.c_str(), 0644);  // others may read it: ignored
  EXPECT_EQ(asf_netrc_lookup("far", "dflt", login, sizeof login, pw, sizeof pw), -1);
  EXPECT_STREQ(pw, "");
}

}  // namespace
