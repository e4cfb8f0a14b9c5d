// The editor's statement buffer, its executor, table lock and error reports.
#include <cstdlib>
#include <cstring>

#include "schemaedit/kord_catalog.h"
#include "schemaedit/kord_sql.h"
#include "schemaedit/kord_testing.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/sqltool.h"
#include "values/messages.h"

// Builds SQL text in one growing buffer, runs statements and shows their errors. Text is begun
// with kord_sql_start, extended with kord_sql_append and released with kord_sql_free. The table
// lock and unlock send their own text through kord_executor, which tests can redirect. Results are
// 0 or an error code, while the detailed status stays in the thread's sqlcode, where
// kord_sql_status reads it.
kord_statement_buffer kord_sql;

namespace {
int32_t (*executor)(const char* text) = kord_sql_execute;
void* (*realloc_fn)(void* p, size_t size) = std::realloc;
}  // namespace

int32_t kord_executor(const char* text) { return executor(text); }
void kord_test_set_executor(int32_t (*fn)(const char* text)) {
  executor = fn ? fn : kord_sql_execute;
}
void kord_test_set_realloc(void* (*fn)(void* p, size_t size)) {
  realloc_fn = fn ? fn : std::realloc;
}

int32_t kord_show_error(int32_t n, const char* first, const char* second) {
  session.last_code = n;
  format_error_text(n, error_line, first, second);
  // Blanked so that the second line of an earlier error is not shown with this one.
  second_error_line[0] = '\0';
  show_error_lines();
  return n;
}

int32_t kord_no_memory(const char* text) { return kord_show_error(-47067, text, nullptr); }

std::string kord_message(int32_t number) {
  char text[512];
  int16_t length = 0;
  if (msg_get(number, text, sizeof text, &length) != 0) return std::string();
  return std::string(text, static_cast<size_t>(length));
}

int32_t kord_sql_failure(int32_t status) {
  if (status == -225 || status == -211 || status == -208)
    kord_show_error(status, kord_message(47100).c_str(), nullptr);
  else
    show_sql_error();
  return status;
}

int32_t kord_sql_status() { return *sqli_thread_sqlcode(); }

int32_t kord_sql_append(const char* text) {
  size_t add = std::strlen(text);
  size_t need = kord_sql.length + add + 1;
  // A first text of 10 characters needs 11 bytes and gets 128; one of 200 needs 201 and gets 265.
  // Later growth is the need plus 64.
  if (kord_sql.capacity < need) {
    bool first = kord_sql.capacity == 0;
    size_t capacity = first ? (need > 128 ? need + 64 : 128) : need + 64;
    auto* grown = static_cast<char*>(realloc_fn(kord_sql.text, capacity));
    // A failed realloc leaves the old block valid, so the buffer keeps its text, length and
    // capacity.
    if (!grown) return kord_no_memory(first ? text : kord_message(47099).c_str());
    kord_sql.text = grown;
    kord_sql.capacity = capacity;
    if (first) grown[0] = '\0';
  }
  std::memcpy(kord_sql.text + kord_sql.length, text, add + 1);
  kord_sql.length += add;
  return 0;
}

// The text must not point into the buffer itself, because clearing cuts it off before it is
// copied.
int32_t kord_sql_start(const char* text) {
  kord_sql_clear();
  return kord_sql_append(text);
}

// Keeps the memory for the next statement.
void kord_sql_clear() {
  kord_sql.length = 0;
  if (kord_sql.text) kord_sql.text[0] = '\0';
}

void kord_sql_free() {
  std::free(kord_sql.text);
  kord_sql = kord_statement_buffer{};
}

// The status is zeroed first, so an earlier error is not taken for this statement's. The result is
// just 0 or -1; the cause has to be read from kord_sql_status.
int32_t kord_sql_execute(const char* text) {
  *sqli_thread_sqlcode() = 0;
  sqli_statement* stmt = sqli_prepare("eiobj", text);
  if (!stmt) return -1;
  sqli_execute(sqli_find_statement("eiobj", SQLI_KIND_STATEMENT + SQLI_KIND_FIXED), nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  return *sqli_thread_sqlcode() == 0 ? 0 : -1;
}

std::string kord_table_reference(const char* name) {
  char database[257] = "", server[257] = "", owner[257] = "", table[257] = "";
  split_object_name(name, database, server, owner, table, sizeof table);
  std::string out;
  if (database[0]) {
    out += database;
    if (server[0]) out += std::string("@") + server;
    out += ":";
  }
  // An owner typed in quotes keeps its doubled quotes; one typed bare gets them.
  const char* colon = std::strchr(name, ':');
  // Looks at the first character of the owner part, after the colon if there is one. A bare own"x
  // becomes "own""x", while a quoted owner already has its quotes doubled.
  bool typed_quoted = (colon ? colon[1] : name[0]) == '"';
  if (owner[0]) {
    out += '"';
    for (const char* p = owner; *p; ++p) {
      if (*p == '"' && !typed_quoted) out += '"';
      out += *p;
    }
    out += "\".";
  }
  return out + sql_table_part(table);
}

int32_t kord_lock_table(const char* name) {
  // Remembers whether this call opened the work, so that a failed lock does not roll back work
  // begun elsewhere.
  bool began = kord_catalog.begin_work() == 0;
  std::string text = "lock table " + kord_table_reference(name) + " in exclusive mode";
  if (kord_executor(text.c_str()) == 0) return 0;
  int32_t status = kord_sql_failure(kord_sql_status());
  // The work begun for the lock ends with it.
  if (began) {
    // The rollback writes its own status, so the lock's error is saved and put back for the
    // caller.
    sqli_comm_area saved = sqli_ca;
    kord_catalog.rollback();
    sqli_ca = saved;
    *sqli_thread_sqlcode() = status;
  }
  return status;
}

// The commit ends the work begun for the lock. On -256 the table is unlocked by a statement
// instead, whose status replaces the commit's. On -255 the status is cleared and the call
// succeeds.
int32_t kord_unlock_table(const char* name) {
  kord_catalog.commit();
  if (kord_sql_status() == -256) {
    std::string text = "unlock table " + kord_table_reference(name);
    kord_executor(text.c_str());
  } else if (kord_sql_status() == -255) {
    *sqli_thread_sqlcode() = 0;
  }
  if (kord_sql_status() != 0) return kord_sql_failure(kord_sql_status());
  return 0;
}
