// The catalog reads' client calls, on statements and cursors of fixed names.
#include "schemaedit/kord_catalog.h"
#include "schemaedit/kord_testing.h"
#include "sqlclient/sqlclient.h"

namespace {

// Each function makes its client call and returns the thread's SQL code, so a caller tests one
// integer whatever the call was. Named statements and cursors are looked up again at each use, and
// no handle is kept here. The functions are gathered in kord_client_calls, and kord_catalog is the
// replaceable copy of that table.
int code() { return *sqli_thread_sqlcode(); }

sqli_statement* statement(const char* name) {
  return sqli_find_statement(name, SQLI_KIND_STATEMENT + SQLI_KIND_FIXED);
}
sqli_statement* cursor(const char* name) {
  return sqli_find_statement(name, SQLI_KIND_CURSOR + SQLI_KIND_FIXED);
}

// The descriptor points at the caller's array and does not copy it, so the array must live through
// the client call that gets the descriptor.
sqli_descriptor values(int16_t count, sqli_value* v) {
  sqli_descriptor d{};
  d.count = count;
  d.values = v;
  return d;
}

int prepare(const char* name, const char* text) {
  sqli_prepare(name, text);
  return code();
}

int declare(const char* cursor_name, const char* statement_name) {
  sqli_declare(cursor(cursor_name), cursor_name, statement(statement_name), 0);
  return code();
}

int declare_text(const char* cursor_name, const char* text, int16_t count, sqli_value* in) {
  const char* pieces[] = {text, nullptr};
  sqli_descriptor input = values(count, in);
  // A count of 0 passes a null descriptor, not an empty one, so the cursor is declared without
  // input values.
  sqli_declare_text(cursor(cursor_name), cursor_name, pieces, count ? &input : nullptr, nullptr,
                    0);
  return code();
}

int open(const char* cursor_name, int16_t count, sqli_value* in) {
  sqli_descriptor using_values = values(count, in);
  sqli_open(cursor(cursor_name), count ? &using_values : nullptr, nullptr, nullptr, 0, 0);
  return code();
}

int fetch(const char* cursor_name, int16_t count, sqli_value* out) {
  sqli_descriptor into = values(count, out);
  sqli_fetch_spec spec{0, SQLI_FETCH_NEXT, 0};
  sqli_fetch(cursor(cursor_name), nullptr, &into, nullptr, &spec);
  return code();
}

// Closing and freeing need a connection; without one nothing is left to release.
bool connected() {
  sqli_client_state* state = sqli_client_state_get();
  return state && state->current;
}

int close(const char* name) {
  // Without a connection the close is skipped, and the result is then the SQL code left by an
  // earlier call.
  if (connected()) sqli_close(cursor(name));
  return code();
}

int free_statement(const char* name) {
  if (connected()) sqli_free(statement(name));
  return code();
}

int free_cursor(const char* name) {
  if (connected()) sqli_free(cursor(name));
  return code();
}

int execute_into(const char* text, int16_t in_count, sqli_value* in, int16_t out_count,
                 sqli_value* out) {
  // The statement lives only for this call: it is reset before use and cleared before returning,
  // so no name needs freeing afterwards.
  sqli_statement own{};
  sqli_statement_reset(&own);
  const char* pieces[] = {text, nullptr};
  sqli_execute_into(&own, pieces, in_count, in, out_count, out, 0);
  sqli_statement_clear(&own);
  return code();
}

int begin_work() {
  sqli_begin_work();
  return code();
}

int commit() {
  sqli_commit();
  return code();
}

int rollback() {
  sqli_rollback();
  return code();
}

}  // namespace

// The entries are matched to the fields by position. close, free_statement and free_cursor share
// one signature, so swapping them would still compile.
const kord_catalog_calls kord_client_calls = {
    prepare,     declare,      declare_text, open,   fetch,  close,   free_statement,
    free_cursor, execute_into, begin_work,   commit, rollback,
};
kord_catalog_calls kord_catalog = kord_client_calls;

void kord_test_set_catalog(const kord_catalog_calls* calls) {
  // The whole table is copied, so a test's later changes to its own table have no effect until it
  // is set again; null restores the client calls.
  kord_catalog = calls ? *calls : kord_client_calls;
}
