// The large-object transfer that PUT rows and fetched columns use.
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "values/blob_temp.h"

namespace {
// A fetched BYTE or TEXT column into the entry's locator (its own type code
// or host type 113) or into the file it names (116).
int fetch_blob(const unsigned char* desc, int32_t column_type, int32_t column_length, sqli_value* v,
               int16_t* indicator, sqli_client_state* state, sqli_statement* cursor) {
  int32_t null_flag = 0;
  int rc;
  if (v->type == SQLI_H_FILENAME)
    rc = sqli_fetch_blob_file(desc, column_length, static_cast<const char*>(v->data), v->length,
                              &null_flag, column_type, state, cursor);
  else
    rc = sqli_fetch_blob_locator(desc, column_type, column_length,
                                 static_cast<blob_locator*>(v->data), &null_flag, state, cursor);
  if (indicator) *indicator = static_cast<int16_t>(null_flag);
  return rc;
}
}  // namespace

sqli_blob_entries sqli_blob = {sqli_send_put_blobs, fetch_blob};
