// Catalog checks of the screens: a referenced table's column, and whether
// the database offers the national character types.
#include "messages/message_numbers.h"
#include "schemaedit/kord_catalog.h"
#include "schemaedit/kord_load_internal.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_sql.h"
#include "sqltool/sqltool.h"

namespace {

const char* const kColumnNumber =
    " select colno from quorvane . syscolumns where tabid = ? and colname = ?";

}  // namespace

int32_t kord_check_ref_column(int32_t tabid, const char* column, int32_t* number) {
  if (kord_sql_status() != 0) return kord_sql_failure(kord_sql_status());
  // Work begun here only: a lookup during an alteration leaves the lock's
  // transaction open.
  bool began = kord_catalog.begin_work() == 0;
  *sqli_thread_sqlcode() = 0;
  int32_t t = tabid, colno = 0;
  std::string name = column;
  sqli_value in[2] = {kord_host_long(&t), kord_host_string(name.data(), name.size() + 1)};
  sqli_value out = kord_host_long(&colno);
  int rc = kord_catalog.execute_into(kColumnNumber, 2, in, 1, &out);
  int32_t result = 0;
  if (rc == 0) {
    *number = colno;
  } else if (rc == SQLI_NOTFOUND) {
    *sqli_thread_sqlcode() = 0;
    show_error(MSG_NO_REFERENCED_COLUMN);
    result = MSG_NO_REFERENCED_COLUMN;
  } else {
    show_error(rc);
    result = rc;
  }
  if (began) {
    sqli_comm_area saved = sqli_ca;
    int32_t code = kord_sql_status();
    (result == 0 || result == MSG_NO_REFERENCED_COLUMN ? kord_catalog.commit
                                                        : kord_catalog.rollback)();
    if (result != 0) {
      sqli_ca = saved;
      *sqli_thread_sqlcode() = code;
    }
  }
  return result;
}

int32_t kord_nchar_supported() {
  static const char* const kFull = " select site from quorvane . systables where tabid = 91";
  static const char* const kStandard =
      " select dirpath from quorvane . systables where tabid = 91";
  char text[257] = "";
  sqli_value out = kord_host_string(text, sizeof text);
  int rc = kord_catalog.execute_into(kord_full_server ? kFull : kStandard, 0, nullptr, 1, &out);
  // An answer, not a failure: no code is left for the next check.
  *sqli_thread_sqlcode() = 0;
  return rc == 0 ? 1 : 0;
}
