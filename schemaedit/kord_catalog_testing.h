// Test support of the tests on the stand-in: one number read back from its
// catalog.
#pragma once

#include <cstdint>
#include <string>

#include "sqlclient/sqlclient.h"

// One INTEGER of a singleton SELECT; -1 without a row.
inline int32_t catalog_number(const std::string& text) {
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
