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

namespace {

std::map<std::string, sqlh_row> rows;
std::map<std::string, std::vector<std::string>> groups;
std::map<std::string, std::string> env_values;

sqlh_row row(const char* server, const char* nettype, const char* host, const char* service,
             const char* options = "") {
  sqlh_row r{};
  std::snprintf(r.server, sizeof r.server, "%s", server);
  std::snprintf(r.nettype, sizeof r.nettype, "%s", nettype);
  std::snprintf(r.host, sizeof r.host, "%s", host);
  std::snprintf(r.service, sizeof r.service, "%s", service);
  std::snprintf(r.options, sizeof r.options, "%s", options);
  return r;
}

int get_row(const char* server, sqlh_row* out) {
  auto it = rows.find(server);
  if (it == rows.end()) return -1;
  *out = it->second;
  return 0;
}

int members(const char* group, sqlh_row* out, int32_t* count) {
  auto it = groups.find(group);
  if (it == groups.end()) return -1;
  int32_t n = 0;
  for (const std::string& m : it->second)
    if (n < *count && get_row(m.c_str(), &out[n]) == 0) ++n;
  *count = n;
  return n ? 0 : -1;
}

const sqlh_source kSource = {get_row, members};

const char* fake_getenv(const char* name) {
  auto it = env_values.find(name);
  return it == env_values.end() ? nullptr : it->second.c_str();
}

class Resolve : public ::testing::Test {
 protected:
  void SetUp() override {
    rows.clear();
    groups.clear();
    env_values.clear();
    rows["srv1"] = row("srv1", "zesoctcp", "remotehost", "9088");
    rows["qvlocal"] = row("qvlocal", "vqsoctcp", "localhost", "9088");
    rows["bad"] = row("bad", "zeapplu6", "h", "s");
    rows["dash"] = row("dash", "zesoctcp", "-", "s");
    env_values["ZEZEVEVEZIZIVO"] = "srv1";
    old_ = sqlh_source_set(&kSource);
    seam_ = *asf_os_seam_posix();
    seam_.getenv = fake_getenv;
    old_seam_ = asf_os_seam_set(&seam_);
  }
  void TearDown() override {
    sqlh_source_set(old_);
    asf_os_seam_set(old_seam_);
  }
  int resolve(uint32_t kind, const char* text, asf_server_list** list, int local_only = 1) {
    ctl_ = asf_ctl{};
    asf_identity id{1, const_cast<char*>("alice"), nullptr, 0, 0};
    std::string t = text ? text : "";
    asf_name_spec spec{kind, text ? t.data() : nullptr};
    return asf_resolve_server(&ctl_, local_only, &id, &spec, list);
  }
  asf_ctl ctl_{};
  const sqlh_source* old_ = nullptr;
  asf_os_seam seam_{};
  const asf_os_seam* old_seam_ = nullptr;
};

struct name_case {
  const char* text;
  int32_t status;
  const char* server;
  const char* database;
};

TEST_F(Resolve, NameForms) {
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
  const name_case errors[] = {
      {nullptr, ASF_E_NAME, nullptr, nullptr},     {nullptr, ASF_E_SERVERNAME, nullptr, nullptr},
      {nullptr, ASF_E_NAME, nullptr, nullptr},     {"x@nosuch", ASF_E_NOENTRY, "nosuch", nullptr},
      {"x@bad", ASF_E_BADENTRY, nullptr, nullptr},
  };
  const std::string texts[] = {"x@" + s19, "//" + s19 + "/x", d129};
  for (int i = 0; i < 5; ++i) {
    const char* t = i < 3 ? texts[i].c_str() : errors[i].text;
    asf_server_list* l = nullptr;
    EXPECT_EQ(resolve(3, t, &l), -1) << i;
    EXPECT_EQ(ctl_.status, errors[i].status) << i;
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
  env_values.erase("ZEZEVEVEZIZIVO");
  EXPECT_EQ(resolve(7, nullptr, &l), -1);
  EXPECT_EQ(ctl_.status, ASF_E_NODEFAULT);
  env_values["ZEZEVEVEZIZIVO"] = std::string(19, 'z');
  EXPECT_EQ(resolve(7, nullptr, &l), -1);
  EXPECT_EQ(ctl_.status, ASF_E_DEFAULT_LONG);
  env_values["ZEZEVEVEZIZIVO"] = "gone";
  EXPECT_EQ(resolve(7, nullptr, &l), -1);
  EXPECT_EQ(ctl_.status, ASF_E_NODEFAULT_ENTRY);
  env_values["ZEZEVEVEZIZIVO"] = "srv1";
  ASSERT_EQ(resolve(7, nullptr, &l), 0);
  EXPECT_STREQ(l->entries[0].database, "");
  asf_server_list_free(OSL_POOL_ASSOC, l);
  EXPECT_EQ(resolve(2, "x", &l), -1);
  EXPECT_EQ(ctl_.status, ASF_E_BADARG);
  EXPECT_EQ(resolve(1, "host||soctcp", &l), -1);
  EXPECT_EQ(ctl_.status, ASF_E_NOGLOBAL);
  ASSERT_EQ(resolve(1, "*|9088|soctcp|b=100", &l), 0);
  EXPECT_STREQ(l->entries[0].address.text, "*|9088|soctcp");
  EXPECT_EQ(l->entries[0].options.bufsize, 140);
  asf_server_list_free(OSL_POOL_ASSOC, l);
}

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
      EXPECT_EQ(o.csm, nullptr);
    }
    osl_free(OSL_POOL_ASSOC, o.csm);
  }
}

TEST_F(Resolve, GroupRotationKeepsTheCircularOrder) {
  rows["g1"] = row("g1", "group", "-", "-", "c=1");
  rows["m0"] = row("m0", "zesoctcp", "h0", "1");
  rows["m1"] = row("m1", "zesoctcp", "h1", "1");
  rows["m2"] = row("m2", "zesoctcp", "h2", "1");
  groups["g1"] = {"m0", "m1", "m2"};
  std::map<std::string, int> firsts;
  sqlh_random_seed(7);
  for (int k = 0; k < 12; ++k) {
    asf_server_list* l = nullptr;
    ASSERT_EQ(resolve(3, "@g1", &l), 0) << ctl_.status;
    ASSERT_EQ(l->count, 3);
    int first = l->entries[0].server[1] - '0';
    for (int i = 0; i < 3; ++i) EXPECT_EQ(l->entries[i].server[1] - '0', (first + i) % 3);
    ++firsts[l->entries[0].server];
    asf_server_list_free(OSL_POOL_ASSOC, l);
  }
  EXPECT_GT(firsts.size(), 1u);
  // The same seed gives the same walk.
  sqlh_random_seed(7);
  asf_server_list* l = nullptr;
  ASSERT_EQ(resolve(3, "@g1", &l), 0);
  std::string again = l->entries[0].server;
  asf_server_list_free(OSL_POOL_ASSOC, l);
  sqlh_random_seed(7);
  ASSERT_EQ(resolve(3, "@g1", &l), 0);
  EXPECT_EQ(again, l->entries[0].server);
  asf_server_list_free(OSL_POOL_ASSOC, l);
}

TEST_F(Resolve, DbpathAddsCandidatesAndMarksMissingServers) {
  char tmpl[] = "/tmp/qvdbsXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  ASSERT_EQ(mkdir((dir + "/stores.dbs").c_str(), 0700), 0);
  env_values["ZEZEVEVEZIZIVO"] = "qvlocal";
  env_values["DBPATH"] = "//srv1:" + dir + "://nosuch/x:/nowhere";
  asf_server_list* l = nullptr;
  ASSERT_EQ(resolve(3, "stores", &l, 0), 0) << ctl_.status;
  // The default server, srv1 from DBPATH, the local directory, the missing server.
  ASSERT_EQ(l->count, 4);
  EXPECT_STREQ(l->entries[1].server, "srv1");
  EXPECT_STREQ(l->entries[2].server, "qvlocal");
  EXPECT_EQ(std::string(l->entries[2].database), dir + "/stores");
  EXPECT_STREQ(l->entries[3].server, "nosuch");
  EXPECT_EQ(l->entries[3].status, ASF_E_SKIPPED);
  asf_server_list_free(OSL_POOL_ASSOC, l);
  env_values["DBPATH"] = std::string(129, 'p');
  EXPECT_EQ(resolve(3, "stores", &l, 0), -1);
  EXPECT_EQ(ctl_.status, ASF_E_DBPATH);
  std::system(("rm -rf " + dir).c_str());
}

// The clock of the retry rules, moved by hand.
int64_t fake_ms = 0;
int64_t fake_now() { return fake_ms; }
void fake_sleep(int64_t ms) { fake_ms += ms; }
const osl_clock_ops kFakeClock = {fake_now, fake_sleep, pw_poll};

struct retry_case {
  int32_t status;
  int32_t os_error;
  int64_t elapsed;  // seconds since the slice began
  int decision;
};

TEST(Retry, ClassesInsideAndOutsideTheSlice) {
  const osl_clock_ops* old = osl_clock_set(&kFakeClock);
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
    fake_ms = (100 + c.elapsed) * 1000;
    asf_ctl ctl{};
    ctl.status = c.status;
    ctl.os_error = c.os_error;
    int d = -1;
    EXPECT_EQ(asf_retry_class(&ctl, 100, 5, &d), 0);
    EXPECT_EQ(d, c.decision) << c.status << " after " << c.elapsed;
  }
  fake_ms = 50000;
  asf_ctl ctl{};
  int d = -1;
  EXPECT_EQ(asf_retry_class(&ctl, 100, 5, &d), ASF_E_CLOCK);  // backwards
  int64_t start = 0;
  int32_t slice = -1, sleep = -1;
  fake_ms = 1000;
  EXPECT_EQ(asf_retry_budget(1, 15, 1, 1, &start, &slice, &sleep), 0);
  EXPECT_EQ(slice, 15);
  EXPECT_EQ(sleep, 15);
  fake_ms = 5000;
  EXPECT_EQ(asf_retry_budget(1, 15, 2, 3, &start, &slice, &sleep), 0);
  EXPECT_EQ(slice, 4);  // 11 s left over 3 candidates
  EXPECT_EQ(sleep, 2);
  EXPECT_EQ(asf_retry_budget(1, 0, 2, 3, &start, &slice, &sleep), 0);
  EXPECT_EQ(slice, 0);
  EXPECT_EQ(asf_retry_budget(9, 15, 1, 1, &start, &slice, &sleep), ASF_E_CLOCK);
  osl_clock_set(old);
}

// An open walks the candidates on the fake clock: a refused connection is
// retried while its slice lasts, then the walk ends with its server's name.
TEST_F(Resolve, OpenWalksCandidatesWithinTheBudget) {
  const osl_clock_ops* old = osl_clock_set(&kFakeClock);
  fake_ms = 1000000;
  // A port with nothing behind it.
  asf_ctl c{};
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
  rows["dead"] = row("dead", "zesoctcp", "127.0.0.1", port.c_str());
  rows["gone"] = row("gone", "zesoctcp", "127.0.0.1", port.c_str());
  uint8_t state[2] = {0, 0};
  char empty[1] = {0};
  char* protos[1] = {empty};
  asf_req req{};
  asf_req_init(ASF_REQ_INIT, &req);
  req.p.init.flags = 0x11;
  req.p.init.proto_count = 1;
  req.p.init.protocols = protos;
  c.mode = ASF_SYNC;
  ASSERT_EQ(asf_request(&c, &req), 0);
  asf_connect_info ci{};
  std::memcpy(ci.service, "ruduvod", 8);
  ci.ap_level = -1;
  ci.sl_level = -1;
  std::string server = "dead", db = "x";
  asf_login_args args{ASF_CK_CONNECT, 3,       server.data(), db.data(),
                      nullptr,        nullptr, nullptr,       nullptr};
  std::string name = "x@dead";
  asf_req_init(ASF_REQ_OPEN, &req);
  req.p.open.name = {3, name.data()};
  req.p.open.retry = 2;
  req.p.open.state = state;
  req.p.open.connect_info = &ci;
  req.p.open.options = &args;
  c = asf_ctl{};
  c.mode = ASF_SYNC;
  c.timeout = 4000;
  int64_t before = fake_ms;
  EXPECT_EQ(asf_request(&c, &req), -1);
  EXPECT_EQ(c.status, ASF_E_CONNECT);
  EXPECT_STREQ(c.message, "dead");
  EXPECT_EQ(req.p.open.assoc, nullptr);
  // Slice 4 s, two tries: sleeps of 2 s while the slice lasts.
  EXPECT_EQ(fake_ms - before, 6000);
  asf_global* g = asf_global_get();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->client_count, 0);
  asf_req_init(ASF_REQ_TERM, &req);
  c = asf_ctl{};
  c.mode = ASF_SYNC;
  EXPECT_EQ(asf_request(&c, &req), 0);
  EXPECT_EQ(asf_global_get(), nullptr);
  osl_clock_set(old);
}

// hosts.equiv and the trust rules.
class Trust : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qvequivXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = tmpl;
    asf_hosts_equiv_path_set(path_.c_str());
  }
  void TearDown() override {
    asf_hosts_equiv_path_set(nullptr);
    unlink(path_.c_str());
  }
  void write(const std::string& text) { std::ofstream(path_) << text; }
  std::string path_;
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
  off.security = 2;
  EXPECT_EQ(asf_hosts_equiv_check("bob", "x", &off), 0);
}

TEST_F(Trust, PasswordlessPeersAreTrustedOnlyOnProof) {
  write("+\n");
  char me[128];
  ASSERT_EQ(asf_user_name(me, sizeof me), 0);
  int32_t uid = 0, gid = 0;
  char text[64];
  asf_peer_cred local{1, static_cast<int32_t>(getuid()), 0};
  asf_peer_cred other{1, static_cast<int32_t>(getuid()) + 1, 0};
  asf_peer_cred unconfirmed{0, -1, 0};
  asf_peer_cred confirmed{0, -1, 1};
  EXPECT_EQ(asf_check_trusted_user(me, nullptr, "localhost", nullptr, &uid, &gid, text, &local), 0);
  EXPECT_EQ(uid, static_cast<int32_t>(getuid()));
  EXPECT_EQ(asf_check_trusted_user(me, nullptr, "localhost", nullptr, &uid, &gid, text, &other),
            ASF_E_UNTRUSTED);
  char root[] = "root";
  EXPECT_EQ(
      asf_check_trusted_user(root, nullptr, "LOCALHOST", nullptr, &uid, &gid, text, &unconfirmed),
      ASF_E_UNTRUSTED);
  EXPECT_EQ(asf_check_trusted_user(me, nullptr, "far", nullptr, &uid, &gid, text, &unconfirmed),
            ASF_E_UNTRUSTED);
  EXPECT_EQ(asf_check_trusted_user(me, nullptr, "far", nullptr, &uid, &gid, text, &confirmed), 0);
  EXPECT_EQ(asf_check_trusted_user(me, nullptr, "", nullptr, &uid, &gid, text, &local),
            ASF_E_NOHOST);
  char none[] = "";
  EXPECT_EQ(asf_check_trusted_user(none, nullptr, "h", nullptr, &uid, &gid, text, &local),
            ASF_E_NOIDENT);
  EXPECT_EQ(asf_check_trusted_user(me, "pw", "localhost", nullptr, &uid, &gid, text, &local),
            ASF_E_LOGON);
}

TEST(Netrc, HomeFileOwnedAndPrivate) {
  char tmpl[] = "/tmp/qvhomeXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string home = tmpl;
  std::string file = home + "/.netrc";
  std::ofstream(file) << "machine other login x password y\n"
                         "macdef init\nmachine far login evil\n\n"
                         "machine far login alice login second account a password s3\n"
                         "machine next login z\n";
  static std::string home_env;
  home_env = home;
  asf_os_seam seam = *asf_os_seam_posix();
  seam.getenv = [](const char* n) -> const char* {
    return std::strcmp(n, "HOME") == 0 ? home_env.c_str() : nullptr;
  };
  const asf_os_seam* old = asf_os_seam_set(&seam);
  char login[64], pw[64];
  chmod(file.c_str(), 0600);
  EXPECT_EQ(asf_netrc_lookup("far", "dflt", login, sizeof login, pw, sizeof pw), 0);
  EXPECT_STREQ(login, "alice");
  EXPECT_STREQ(pw, "s3");
  EXPECT_EQ(asf_netrc_lookup("FAR", "dflt", login, sizeof login, pw, sizeof pw), -1);
  EXPECT_STREQ(login, "dflt");
  EXPECT_STREQ(pw, "");
  chmod(file.c_str(), 0644);  // others may read it: ignored
  EXPECT_EQ(asf_netrc_lookup("far", "dflt", login, sizeof login, pw, sizeof pw), -1);
  EXPECT_STREQ(pw, "");
  asf_os_seam_set(old);
  std::system(("rm -rf " + home).c_str());
}

}  // namespace
