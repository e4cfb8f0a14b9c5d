// The connection of the client's fuzz targets: a named connection to a
// server "9.21" over the loopback association, made before an input and
// dropped with the loopback after it.
#pragma once

#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"

// The client state with the connection current, or null when none was made;
// fuzz_disconnect follows either way.
inline sqli_client_state* fuzz_connect() {
  loopback_install();
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return nullptr;
  state->reply_pending = 0;
  sqli_begin_request(state);
  // The version exchange and, with capability 1, the end of the environment message.
  loopback_reply_on_send(byte_vector{0, 53, 0, 4, '9', '.', '2', '1', 0, 12});
  if (sqli_version_capabilities("9.21") & SQLI_CAP_EXIT) loopback_reply_on_send(byte_vector{0, 12});
  return sqli_connect(SQLI_CONNECT_NAMED, "db", nullptr, nullptr, nullptr, 0) == 0 ? state : nullptr;
}

inline void fuzz_disconnect() {
  sqli_client_state* state = sqli_client_state_get();
  sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
  if (state) {
    state->reply_pending = 0;
    state->current = nullptr;
  }
  loopback_uninstall();
}
