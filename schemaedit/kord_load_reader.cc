// The work, statements and cursors of one catalog reader, and host values.
#include <algorithm>
#include <cstring>

#include "schemaedit/kord_catalog.h"
#include "schemaedit/kord_load_internal.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_sql.h"
#include "sqltool/sqltool.h"

// Builds the host values that carry C++ variables to and from SQL calls, and runs the work of one
// catalog reader. A kord_reader tries to begin work when it is constructed, records the name of
// each statement and cursor it makes, and passes its calls on through kord_catalog. The reader
// must finish with end() or fail(), because it has no destructor to release the names or close the
// work.
sqli_value kord_host_long(int32_t* data, int16_t* indicator) {
  sqli_value v{};
  v.type = SQLI_H_LONG;
  v.length = 4;
  v.data = data;
  v.indicator = indicator;
  return v;
}

sqli_value kord_host_short(int16_t* data) {
  sqli_value v{};
  v.type = SQLI_H_SHORT;
  v.length = 2;
  v.data = data;
  return v;
}

// The length is stored in an int16_t, so size must not exceed 32767; a char[257] buffer gives 257.
sqli_value kord_host_string(char* data, size_t size, int16_t* indicator) {
  sqli_value v{};
  v.type = SQLI_H_STRING;
  v.length = static_cast<int16_t>(size);
  v.data = data;
  v.indicator = indicator;
  return v;
}

std::string kord_trimmed(const char* text) {
  std::string s = text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string kord_catalog_name(const char* name) { return "*" + kord_trimmed(name); }

int32_t kord_part_count() { return kord_full_server ? 16 : 8; }

kord_reader::kord_reader() {
  *sqli_thread_sqlcode() = 0;
  // Refused while a transaction is open, as the lock's during an alteration.
  began = kord_catalog.begin_work() == 0;
  *sqli_thread_sqlcode() = 0;
}

int kord_reader::prepare(const char* statement, const char* text) {
  // Recorded before the call, so end() frees the name even when the prepare fails. Just the
  // pointer is kept, so the text must outlive the reader.
  names.push_back({statement, false, false});
  return kord_catalog.prepare(statement, text);
}

int kord_reader::declare(const char* cursor, const char* statement) {
  names.push_back({cursor, true, false});
  return kord_catalog.declare(cursor, statement);
}

int kord_reader::declare_text(const char* cursor, const char* text, int16_t count,
                              sqli_value* in) {
  names.push_back({cursor, true, false});
  return kord_catalog.declare_text(cursor, text, count, in);
}

int kord_reader::open(const char* cursor, int16_t count, sqli_value* in) {
  int rc = kord_catalog.open(cursor, count, in);
  // A cursor declared twice has two entries; both are marked, since end() looks at the first one
  // alone.
  for (name& n : names)
    if (n.cursor && std::strcmp(n.text, cursor) == 0) n.open = rc >= 0;
  return rc;
}

int kord_reader::start(const char* statement, const char* cursor, const char* text,
                       int16_t count, sqli_value* in) {
  int rc = prepare(statement, text);
  if (rc >= 0) rc = declare(cursor, statement);
  if (rc >= 0) rc = open(cursor, count, in);
  return rc;
}

int kord_reader::fetch(const char* cursor, int16_t count, sqli_value* out) {
  return kord_catalog.fetch(cursor, count, out);
}

int kord_reader::close(const char* cursor) {
  // Cleared before the call, so end() does not close the cursor a second time if this close fails.
  for (name& n : names)
    if (n.cursor && std::strcmp(n.text, cursor) == 0) n.open = false;
  return kord_catalog.close(cursor);
}

int32_t kord_reader::end(int32_t result) {
  // The closes, frees and rollback below can overwrite both codes, so the failure's own are copied
  // first.
  sqli_comm_area saved = sqli_ca;
  int32_t code = *sqli_thread_sqlcode();
  // Cursors before their statements, each name once.
  std::stable_partition(names.begin(), names.end(), [](const name& n) { return n.cursor; });
  for (size_t i = 0; i < names.size(); ++i) {
    const name& n = names[i];
    bool seen = false;
    for (size_t j = 0; j < i; ++j) seen = seen || std::strcmp(names[j].text, n.text) == 0;
    if (seen) continue;
    if (n.cursor && n.open) kord_catalog.close(n.text);
    (n.cursor ? kord_catalog.free_cursor : kord_catalog.free_statement)(n.text);
  }
  names.clear();
  // When begin was refused, the open transaction belongs to the caller and is left alone.
  if (began) (result == 0 ? kord_catalog.commit : kord_catalog.rollback)();
  began = false;
  if (result != 0) {
    sqli_ca = saved;
    *sqli_thread_sqlcode() = code;
  } else if (*sqli_thread_sqlcode() < 0) {
    // A release that failed after the reads succeeded fails the reader too.
    kord_sql_failure(*sqli_thread_sqlcode());
    return -1;
  }
  return result;
}

int32_t kord_reader::fail(int rc, bool sql_failure) {
  // Shown before end(), while the failure's codes are still in place.
  if (sql_failure) kord_sql_failure(rc);
  else show_error(rc);
  return end(-1);
}
