// Test support of the client library against the program qvserver: a
// connection to one of the server's databases, and statements run without
// values.
#pragma once

#include <string>

#include "oslib/oslib.h"
#include "server/qvs_testing.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"

// Starts the client's security layer (once) and readies the client for the
// server: empty, or what failed. The server's start ran its schema through a
// client of the network layer, which ended the layer when it was done, so
// the client's next connect starts the layer again.
inline std::string qvs_client_start(const QvServer& server) {
  if (!server.running()) return "server: " + server.failure();
  static const int32_t security = ntsec_init();
  if (security != 0) return "security layer: " + std::to_string(security);
  if (sqli_client_state_get() == nullptr) return "no client state";
  sqli_test_forget_first_use();
  return {};
}

// qvs_client_start, then a connection to target, say "db@qvlocal": empty,
// or what failed.
inline std::string qvs_client_connect(const QvServer& server, const char* target) {
  if (std::string failure = qvs_client_start(server); !failure.empty()) return failure;
  if (sqli_connect(SQLI_CONNECT_NAMED, target, nullptr, nullptr, nullptr, 0) != 0)
    return "connect: " + std::to_string(sqli_ca.code) + " " + sqli_ca.message;
  return {};
}

// Prepares, executes and frees a statement without values: the SQL code. A
// database statement (CREATE DATABASE, DATABASE ...) frees the connection's
// statements itself, this one too: it is looked up again to be freed.
inline int qvs_client_run(const std::string& text) {
  sqli_statement* s = sqli_prepare("sqlobj", text.c_str());
  if (s == nullptr) return sqli_ca.code;
  int rc = sqli_execute(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  if (sqli_statement* again = sqli_find_statement("sqlobj", SQLI_KIND_STATEMENT)) sqli_free(again);
  return rc;
}

// One INTEGER of a singleton SELECT without values; -1 without a row or on
// failure.
inline int32_t qvs_client_number(const std::string& text) {
  sqli_statement own{};
  sqli_statement_reset(&own);
  const char* pieces[] = {text.c_str(), nullptr};
  int32_t n = -1;
  sqli_value out{};
  out.type = SQLI_H_LONG;
  out.length = 4;
  out.data = &n;
  int rc = sqli_execute_into(&own, pieces, 0, nullptr, 1, &out, 0);
  sqli_statement_clear(&own);
  return rc == 0 ? n : -1;
}
