// The client's reading of whole replies: a statement prepared (its
// description with the column names), described, declared as a cursor,
// opened, fetched from and closed, every reply read from the input. Byte 0:
// the statement (bits 0-1), a scroll cursor (bit 2), deferred prepare (bit 3)
// and the number of fetches (bits 4-7); then the server's bytes. A
// description has one entry per column, each name ending inside its block.
#include <cstdlib>
#include <cstring>

#include "sqlclient/fuzz/fuzz_connection.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"
#include "values/values.h"

namespace {

const char* const kTexts[] = {"select a, b from t", "insert into t values (?, ?)",
                              "execute procedure p(1)", "update t set a = 1"};

void check_description(const sqli_descriptor* d) {
  if (d->count < 0) std::abort();
  // The names lie in the descriptor's own block: a name without its end
  // reads past it.
  for (int i = 0; i < d->count; ++i)
    if (d->values[i].name != nullptr) (void)std::strlen(d->values[i].name);
}

// The connection is still the one made: a failed exchange may have dropped
// it and, with it, its statements.
bool still(sqli_connection* conn) { return sqli_client_state_get()->current == conn; }

void exchanges(uint8_t control, sqli_connection* conn) {
  sqli_set_deferred_prepare(control & 8 ? 1 : 0);
  sqli_statement* stmt = sqli_prepare("s", kTexts[control & 3]);
  if (stmt == nullptr || !still(conn)) return;
  sqli_descriptor* desc = nullptr;
  if (sqli_describe(stmt, &desc, nullptr) >= 0 && desc != nullptr) check_description(desc);
  std::free(desc);
  desc = nullptr;
  if (!still(conn)) return;
  sqli_statement* cursor = sqli_find_statement("c", SQLI_KIND_CURSOR);
  if (cursor == nullptr || sqli_declare(cursor, "c", stmt, control & 4 ? SQLI_DECLARE_SCROLL : 0) != 0)
    return;
  if (sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0) != 0 || !still(conn)) return;
  if (sqli_describe(stmt, &desc, nullptr) >= 0 && desc != nullptr) {
    check_description(desc);
    for (int n = control >> 4; n > 0 && still(conn); --n) {
      sqli_fetch_spec spec{0, SQLI_FETCH_NEXT, 0};
      if (sqli_fetch(cursor, nullptr, desc, nullptr, &spec) != 0) break;
    }
  }
  std::free(desc);
  if (still(conn)) sqli_close(cursor);
  if (still(conn)) sqli_free(cursor);
  if (still(conn)) sqli_free(stmt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x20000) return 0;
  if (sqli_client_state* state = fuzz_connect()) {
    loopback_reply(byte_vector(data + 1, data + size));
    exchanges(data[0], state->current);
    sqli_set_deferred_prepare(0);
  }
  fuzz_disconnect();
  return 0;
}
