// The table id of a typed table name.
#include <cstring>

#include "schemaedit/schemaedit.h"
#include "sqlclient/sqlclient.h"

namespace {

sqli_value string_value(char* text, size_t size) {
  sqli_value v{};
  v.type = SQLI_H_STRING;
  v.length = static_cast<int16_t>(size);
  v.data = text;
  return v;
}

}  // namespace

int32_t kord_find_tabid(const char* name, int32_t* tabid) {
  char database[257] = "", server[257] = "", owner[257] = "", table[257] = "";
  split_object_name(name, database, server, owner, table, sizeof table);
  *sqli_thread_sqlcode() = 0;
  // A typed owner is matched exactly: "_" and "%" in it are no patterns.
  bool any_owner = owner[0] == '\0';
  if (any_owner) std::strcpy(owner, "%");
  owner[8] = '\0';
  for (size_t n = std::strlen(owner); n > 0 && owner[n - 1] == ' '; --n) owner[n - 1] = '\0';
  sqli_begin_work();
  bool began = kord_sql_status() == 0;
  *sqli_thread_sqlcode() = 0;
  const char* text = any_owner
                         ? " select tabid from quorvane . systables where tabname = ? and owner like ?"
                         : " select tabid from quorvane . systables where tabname = ? and owner = ?";
  const char* pieces[] = {text, nullptr};
  sqli_value in[2] = {string_value(table, std::strlen(table) + 1),
                      string_value(owner, std::strlen(owner) + 1)};
  int32_t id = -1;
  sqli_value out{};
  out.type = SQLI_H_LONG;
  out.length = 4;
  out.data = &id;
  sqli_statement own{};
  sqli_statement_reset(&own);
  int rc = sqli_execute_into(&own, pieces, 2, in, 1, &out, 0);
  sqli_statement_clear(&own);
  int32_t result = 0;
  if (rc == SQLI_NOTFOUND) {
    id = -1;
    *sqli_thread_sqlcode() = 0;
  } else if (rc != 0) {
    kord_sql_failure(rc);
    result = -1;
  }
  if (began) sqli_commit();
  *tabid = result == 0 ? id : -1;
  return result;
}
