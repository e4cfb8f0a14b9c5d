// The table id of a typed table name.
#include <cstring>

#include "schemaedit/kord_catalog.h"
#include "schemaedit/kord_load_internal.h"
#include "schemaedit/kord_sql.h"
#include "sqltool/sqltool.h"

// Looks up a table's id in systables by the name and owner split out of the typed text, inside a
// transaction of its own when one can be begun. A table that is not found still answers 0, with -1
// in *tabid, so a caller has to check *tabid as well as the result. The answer -1 means that the
// select itself failed.
int32_t kord_find_tabid(const char* name, int32_t* tabid) {
  char database[257] = "", server[257] = "", owner[257] = "", table[257] = "";
  split_object_name(name, database, server, owner, table, sizeof table);
  *sqli_thread_sqlcode() = 0;
  // A typed owner, or the login name in an ANSI database, is matched exactly:
  // "_" and "%" in it are no patterns.
  if (!owner[0] && session.ansi_database && sqli_login_name(owner) != 0) owner[0] = '\0';
  bool any_owner = owner[0] == '\0';
  if (any_owner) std::strcpy(owner, "%");
  owner[8] = '\0';
  for (size_t n = std::strlen(owner); n > 0 && owner[n - 1] == ' '; --n) owner[n - 1] = '\0';
  bool began = kord_catalog.begin_work() == 0;
  *sqli_thread_sqlcode() = 0;
  const char* text = any_owner
                         ? " select tabid from quorvane . systables where tabname = ? and owner like ?"
                         : " select tabid from quorvane . systables where tabname = ? and owner = ?";
  sqli_value in[2] = {kord_host_string(table, std::strlen(table) + 1),
                      kord_host_string(owner, std::strlen(owner) + 1)};
  int32_t id = -1;
  sqli_value out = kord_host_long(&id);
  int rc = kord_catalog.execute_into(text, 2, in, 1, &out);
  int32_t result = 0;
  if (rc == SQLI_NOTFOUND) {
    id = -1;
    *sqli_thread_sqlcode() = 0;
  } else if (rc != 0) {
    kord_sql_failure(rc);
    result = -1;
  }
  if (began) {
    // The rollback can overwrite sqli_ca, so the failed select's state is kept across it and put
    // back, with its code, for the caller.
    sqli_comm_area saved = sqli_ca;
    (result == 0 ? kord_catalog.commit : kord_catalog.rollback)();
    if (result != 0) {
      sqli_ca = saved;
      *sqli_thread_sqlcode() = rc;
    }
  }
  *tabid = result == 0 ? id : -1;
  return result;
}
