// bench_load_rows DATABASE ROWS: makes the table t (INTEGER, CHAR(20),
// DECIMAL(12,2), DATE, VARCHAR(40)) in an existing database of the server
// ZEZEVEVEZIZIVO names and fills it with ROWS rows through an insert cursor,
// every value given as text. The rows of the whole-program benchmark.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "oslib/oslib.h"
#include "sqlclient/sqlclient.h"

namespace {
// Connects to the named database, creates the table and puts every row through one insert cursor
// in a single transaction. The upcalls are installed and ntsec_init is called before the
// connection is made. Any failing step returns through fail, which prints the step with the code
// and message in sqli_ca and yields exit status 1, so a failed put never reaches the commit.
int fail(const char* what) {
  std::fprintf(stderr, "bench_load_rows: %s: %d %s\n", what, sqli_ca.code, sqli_ca.message);
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_load_rows DATABASE ROWS\n");
    return 2;
  }
  // Text without a leading number gives 0, and the loop then puts no rows.
  long rows = std::strtol(argv[2], nullptr, 10);
  sqli_install_upcalls();
  ntsec_init();
  const char* server = std::getenv("ZEZEVEVEZIZIVO");
  std::string target = std::string(argv[1]) + "@" + (server ? server : "");
  if (sqli_connect(SQLI_CONNECT_NAMED, target.c_str(), nullptr, nullptr, nullptr, 0) != 0)
    return fail("connect");
  sqli_statement* make =
      sqli_prepare("mk",
                   "create table t (id integer, name char(20), amount decimal(12,2), day date, "
                   "note varchar(40))");
  if (!make || sqli_execute(make, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0) != 0)
    return fail("create table");
  sqli_statement* insert = sqli_prepare("ins", "insert into t values (?, ?, ?, ?, ?)");
  sqli_statement* cursor = sqli_find_statement("inscur", SQLI_KIND_CURSOR);
  if (!insert || !cursor || sqli_declare(cursor, "inscur", insert, 0) != 0 ||
      sqli_begin_work() != 0 || sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0) != 0)
    return fail("insert cursor");
  char text[5][48];
  sqli_value values[5] = {};
  // The entries point at the text buffers once; the loop below only rewrites the text.
  for (int k = 0; k < 5; ++k) {
    values[k].type = SQLI_H_STRING;
    values[k].length = sizeof text[k];
    values[k].data = text[k];
  }
  sqli_descriptor row{5, values, {}, 5};
  for (long i = 0; i < rows; ++i) {
    std::snprintf(text[0], sizeof text[0], "%ld", i);
    std::snprintf(text[1], sizeof text[1], "name %ld", i);
    // Row 12345 gets "123.45".
    std::snprintf(text[2], sizeof text[2], "%ld.%02ld", i / 100, i % 100);
    // Days stop at 28 so that every month has them, and years run from 2000 to 2024. Row 30 gets
    // "07/03/2005".
    std::snprintf(text[3], sizeof text[3], "%02ld/%02ld/20%02ld", 1 + i % 12, 1 + i % 28, i % 25);
    std::snprintf(text[4], sizeof text[4], "a note on row %ld", i);
    if (sqli_put(cursor, &row, nullptr) != 0) return fail("put");
  }
  // The cursor is closed first, and the commit follows only if that succeeded.
  if (sqli_close(cursor) != 0 || sqli_commit() != 0) return fail("commit");
  sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0);
  return 0;
}
