// Host type codes: their SQL types, the default host type of each SQL type,
// and the NULL forms that host variables carry.
#include <cstdint>
#include <cstring>

#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "values/values.h"

namespace {

// SQL type of host types 100 to 116.
const int16_t sql_type_of_host[17] = {
    SQLT_CHAR,      // 100
    SQLT_SMALLINT,  // 101
    SQLT_INTEGER,   // 102
    SQLT_INTEGER,   // 103
    SQLT_SMALLFLOAT,
    SQLT_FLOAT,
    -1,  // 106: no host form
    SQLT_DECIMAL,
    SQLT_CHAR,  // 108
    SQLT_CHAR,  // 109
    SQLT_DATE,
    SQLT_MONEY,
    SQLT_DATETIME,
    SQLT_BYTE,  // 113
    SQLT_VARCHAR,
    SQLT_INTERVAL,
    SQLT_BYTE,  // 116
};

// Default host type of SQL types 0 to 16.
const int16_t host_type_of_sql[17] = {
    SQLI_H_STRING,   SQLI_H_SHORT,   SQLI_H_LONG,    SQLI_H_DOUBLE,  SQLI_H_FLOAT,
    SQLI_H_DECIMAL,  SQLI_H_LONG,    SQLI_H_DATE,    SQLI_H_MONEY,   -1,
    SQLI_H_DATETIME, SQLI_H_LOCATOR, SQLI_H_LOCATOR, SQLI_H_VARCHAR, SQLI_H_INTERVAL,
    SQLI_H_STRING,   SQLI_H_VARCHAR,
};

// The NULL of the floating types is every bit set. That pattern is a NaN, which compares unequal
// even to itself, so the bytes are compared instead.
bool all_ff(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0xFF) return false;
  return true;
}

}  // namespace

// SQL codes come back unchanged, so callers may pass either kind. -1 means no SQL type, both for
// codes outside the two ranges and for the table's own entry at 106.
int sqli_ctype_to_sqltype(int code) {
  if (code >= SQLT_CHAR && code <= SQLT_NVARCHAR) return code;
  if (code >= SQLI_H_STRING && code <= SQLI_H_FILENAME)
    return sql_type_of_host[code - SQLI_H_STRING];
  return -1;
}

// Not an exact inverse of sqli_ctype_to_sqltype: several host types share one SQL type, and SQL
// type 9 has no host type and gives -1. Host codes pass through unchanged, except that SQLI_H_INT
// becomes SQLI_H_LONG.
int sqli_sqltype_to_ctype(int code) {
  if (code >= SQLT_CHAR && code <= SQLT_NVARCHAR) return host_type_of_sql[code];
  if (code == SQLI_H_INT) return SQLI_H_LONG;
  return code;
}

// Looks only at the value, not at an indicator, and takes SQL or host type codes. A missing
// pointer is reported as not NULL, so callers must test for it themselves.
int sqli_host_is_null(int host_type, const void* data) {
  if (!data) return 0;
  int h = sqli_sqltype_to_ctype(host_type);
  switch (h) {
    case SQLI_H_SHORT:
      return sqli_host_load<int16_t>(data) == INT16_MIN;
    case SQLI_H_LONG:
    case SQLI_H_DATE:
      return sqli_host_load<int32_t>(data) == INT32_MIN;
    case SQLI_H_FLOAT:
      return all_ff(data, 4);
    case SQLI_H_DOUBLE:
      return all_ff(data, 8);
    case SQLI_H_DECIMAL:
    case SQLI_H_MONEY:
      return static_cast<const decimal_value*>(data)->sign == -1;
    case SQLI_H_DATETIME:
      return static_cast<const datetime_value*>(data)->dec.sign == -1;
    case SQLI_H_INTERVAL:
      return static_cast<const interval_value*>(data)->dec.sign == -1;
    case SQLI_H_LOCATOR:
      return static_cast<const blob_locator*>(data)->indicator == -1;
    case SQLI_H_STRING:
    case SQLI_H_FIXCHAR:
    case SQLI_H_TRIMCHAR:
    case SQLI_H_VARCHAR:
    case SQLI_H_FILENAME:
      // An empty string counts as NULL, and so does a fixed text whose first byte is zero.
      return *static_cast<const char*>(data) == 0;
    default:
      return 0;
  }
}

// Without a current connection the answer is 0, so cut text is then not an error.
int sqli_ansi_database(const sqli_client_state* state) {
  return state->current && state->current->db_flags[1] ? 1 : 0;
}
