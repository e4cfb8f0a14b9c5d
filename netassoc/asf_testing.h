// Test controls of the association layer: the devices a test replaces (the
// name service, the socket's data calls, the pipe's open), a
// request table row, the
// hosts.equiv file and the group rotation's seed. Each returns what it
// replaced; none puts the layer's own back.
#pragma once

#include <cstdint>

#include "netassoc/asf_assoc.h"
#include "netassoc/asf_driver.h"
#include "netassoc/osl.h"

const osl_resolver* asf_test_resolver_set(const osl_resolver* resolver);
const bsd_data_calls* asf_test_data_calls_set(const bsd_data_calls* calls);
// The pipe driver's open of a pipe by name.
using asf_pipe_open_fn = pw_socket_t (*)(const char* name);
asf_pipe_open_fn asf_test_pipe_open_set(asf_pipe_open_fn open);
// Types 18 and 19 have no row.
asf_request_row asf_test_request_row_set(uint32_t type, asf_request_row row);
// The hosts.equiv file (/etc/hosts.equiv).
const char* asf_test_hosts_equiv_set(const char* path);
// Seeds the group rotation's generator.
void asf_test_random_seed(uint32_t seed);

// Starts the layer (the first init, every protocol) with a synchronous,
// unbounded ctl; asf_request's result, the status in ctl.
int asf_test_init_layer(asf_ctl* ctl);
// The init request of a client (flags 0x11, application word 1, numbers 10,
// 0 and 100, every protocol) on ctl as the caller made it; asf_request's
// result, the status in ctl.
int asf_test_init_client(asf_ctl* ctl);

// The open request of a test client: service "ruduvod", version "7.30.TC2  ",
// protocol "sqli", the environment DBPATH=dbpath and one login record.
struct asf_test_open_args {
  const char* name;
  const char* user;  // null: no identity
  const char* password;
  const char* installation;
  int32_t ap_level;
  const char* dbpath;
  int32_t kind;  // of the login record
  const char* server;
  const char* database;
  uint8_t* state;
};
// asf_request's result; *assoc and *response as the request left them.
int asf_test_open(asf_ctl* ctl, const asf_test_open_args& args, asf_assoc** assoc,
                  asf_connect_data** response);
