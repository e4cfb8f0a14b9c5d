// The layer's start and the open request a test client sends.
#include <cstring>
#include <string>

#include "netassoc/asf_testing.h"
#include "netassoc/netassoc.h"

// Builds the init and open requests of a test client and hands them to asf_request. Each request
// is a local record whose pointers lead to strings and arrays in the same function, so these must
// stay in scope until asf_request has returned. The two init calls share one builder and differ in
// their words and in whether ctl is set up for the caller.
int asf_test_open(asf_ctl* ctl, const asf_test_open_args& a, asf_assoc** assoc,
                  asf_connect_data** response) {
  std::string name = a.name, version = "7.30.TC2  ", installation = a.installation,
              protocol = "sqli";
  std::string user = a.user ? a.user : "", password = a.password ? a.password : "";
  asf_connect_info ci{};
  // Eight bytes take in the seven letters and the closing NUL.
  std::memcpy(ci.service, "ruduvod", 8);
  ci.version = version.data();
  ci.installation = installation.data();
  ci.protocol = protocol.data();
  // The kind follows the user alone. The password keeps null and empty apart: null stays a null
  // pointer, while "" becomes a pointer to an empty string.
  ci.identity.kind = a.user ? 1 : 0;
  ci.identity.user = a.user ? user.data() : nullptr;
  ci.identity.password = a.password ? password.data() : nullptr;
  ci.ap_level = a.ap_level;
  ci.sl_level = -1;
  std::string env_name = "DBPATH", env_value = a.dbpath;
  char* names[1] = {env_name.data()};
  char* values[1] = {env_value.data()};
  sqli_env_list env{1, names, values};
  std::string server = a.server, database = a.database;
  asf_login_args login{a.kind, 3, server.data(), database.data(), nullptr, nullptr, nullptr, nullptr};
  asf_req req{};
  asf_req_init(ASF_REQ_OPEN, &req);
  req.p.open.name = {3, name.data()};
  req.p.open.retry = 1;
  req.p.open.state = a.state;
  req.p.open.connect_info = &ci;
  req.p.open.env = &env;
  req.p.open.option_count = 1;
  req.p.open.options = &login;
  int r = asf_request(ctl, &req);
  *assoc = req.p.open.assoc;
  *response = req.p.open.response;
  return r;
}

namespace {

// An init request for every protocol with these words, on ctl as it stands.
int init_request(asf_ctl* ctl, uint32_t flags, int32_t app_word, int32_t first, int32_t third) {
  char empty[1] = {0};
  char* protocols[1] = {empty};
  asf_req req{};
  asf_req_init(ASF_REQ_INIT, &req);
  req.p.init.flags = flags;
  req.p.init.app_word = app_word;
  req.p.init.numbers[0] = first;
  req.p.init.numbers[2] = third;
  // The count has to be 1: asf_proto_init reads a list as every protocol only when its single
  // entry is null or begins with a zero byte, and it refuses a count of 0.
  req.p.init.proto_count = 1;
  req.p.init.protocols = protocols;
  return asf_request(ctl, &req);
}

}  // namespace

int asf_test_init_layer(asf_ctl* ctl) {
  ctl->mode = ASF_SYNC;
  ctl->timeout = -1;
  return init_request(ctl, ASF_F_FIRST_INIT, 0, 0, 0);
}

int asf_test_init_client(asf_ctl* ctl) { return init_request(ctl, 0x11, 1, 10, 100); }
