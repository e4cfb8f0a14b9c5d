// The environment lists of a connection: the connect list carried by the
// open, and the information list sent in message 81.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

const char* const connect_env_names[] = {
    "DBDATE",        "DBMONEY",           "DBALSBC",     "DBCONNECT", "DBCSCONV",
    "CLIENT_LOCALE", "QUORVANESTACKSIZE", "DBSPACETEMP", "ZM_DATE",   "COLLCHAR",
    "SLABEL",        "SINGLELEVEL",       "LKNOTIFY",    "LOCKDOWN",  "NODEFDAC",
    "DELIMIDENT",    "SKINHIBIT",         "SKALL",       "SKSHOW",    "RASHELP",
};
const char* const locale_env_names[] = {
    "DB_LOCALE", "DBNLS", "LC_CTYPE", "LC_COLLATE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME",
};
}  // namespace

// The array order is the order in which the variables are sent. The list built from it has
// INFO_ROOM slots, so a longer array needs more room there too.
const char* const sqli_info_env_names[SQLI_INFO_ENV_COUNT] = {
    "DBTIME",
    "DBLANG",
    "DBMAXPROC",
    "DBTEMP",
    "DEBUG",
    "DUMPCORE",
    "DUMPDIR",
    "DUMPMEM",
    "DUMPSHMEM",
    "GCORE",
    "NOSHMSG",
    "PSORT_DBTEMP",
    "PSORT_NPROCS",
    "SHELL",
    "TZ",
    "W1",
    "W2",
    "NOSORTINDEX",
    "DBUPSPACE",
    "SUBQCACHESZ",
    "NO_KEYFIRST",
    "NO_PREDPROMOTE",
    "NO_SUBQF",
    "PDQPRIORITY",
    "QVN_DIRECTIVES",
    "OPTCOMPIND",
    "OPTOFC",
    "QUORVANECONRETRY",
    "QUORVANECONTIME",
    "QUORVANEOPCACHE",
    "QVN_UPDDESC",
    "ZM_DATETIME",
    "ZM_MATCHES",
    "SQLSTATS",
    "DBCENTURY",
    "PLCONFIG",
    "DBANSIWARN",
    "DBPATH",
    "PATH",
    "CR_LOCKBLOB",
    "LOCKSSFU",
    "LIGHT_SCANS",
    "SQL_FROM_DBINTAKE",
    "DBTODAY",
    "OPT_GOAL",
};

namespace {

constexpr int32_t kConnectCount = sizeof connect_env_names / sizeof *connect_env_names;
constexpr int32_t kLocaleCount = sizeof locale_env_names / sizeof *locale_env_names;
// These counts fill the connect list exactly: DBPATH, 20 names and 7 locale names make
// CONNECT_ROOM = 28. A name added to either array needs a larger room as well.
static_assert(kConnectCount == 20 && kLocaleCount == 7);
enum : int32_t { CONNECT_ROOM = 28, INFO_ROOM = 46 };

// A value in the database code set, or a plain copy.
char* value_copy(const char* value, bool convert) {
  // The result is a heap copy that the list comes to own, or null on failure. Without a converter
  // the value is copied unchanged even if conversion was asked for.
  char* out = nullptr;
  if (convert && conv_client_to_db)
    return cs_convert_dup(conv_client_to_db, value, nullptr, &out) < 0 ? nullptr : out;
  return strdup(value);
}

// Collects pairs and remembers the first failure in ok. After that each add does nothing, so
// callers add everything and let list_finish look once at the end.
struct list_builder {
  sqli_env_list* list;
  int32_t room;
  bool ok = true;

  void add(const char* name, const char* value, bool convert) {
    // An unset variable is skipped and is no failure.
    if (!ok || !value) return;
    if (list->count >= room) {
      ok = false;
      return;
    }
    char* copy = value_copy(value, convert);
    if (!copy) {
      ok = false;
      return;
    }
    // The name is borrowed from a constant and not copied; only the value belongs to the list.
    // count grows last, so it covers filled slots alone.
    list->names[list->count] = const_cast<char*>(name);
    list->values[list->count++] = copy;
  }
  void add_set(const char* const* names, int32_t n) {
    for (int32_t i = 0; i < n; ++i) add(names[i], qvn_getenv(names[i]), true);
  }
};

// Emptied first, so that a failure of either allocation can be cleaned up by sqli_env_list_free
// with count 0.
bool list_start(sqli_env_list* list, int32_t room) {
  *list = sqli_env_list{};
  list->names = static_cast<char**>(std::calloc(static_cast<size_t>(room), sizeof(char*)));
  list->values = static_cast<char**>(std::calloc(static_cast<size_t>(room), sizeof(char*)));
  if (list->names && list->values) return true;
  sqli_env_list_free(list);
  return false;
}

// On failure the pairs collected so far are freed, and the caller gets back an empty list.
int list_finish(list_builder& b) {
  if (b.ok) return 0;
  sqli_env_list_free(b.list);
  return -1;
}

}  // namespace

void sqli_env_list_free(sqli_env_list* list) {
  // values may be null after a failed start, hence the test in the loop. The names are not freed,
  // being constants. The reset at the end makes a second call harmless.
  for (int32_t i = 0; list->values && i < list->count; ++i) std::free(list->values[i]);
  std::free(list->names);
  std::free(list->values);
  *list = sqli_env_list{};
}

int sqli_env_list_connect(sqli_env_list* list, const char* dbpath_text) {
  if (!list_start(list, CONNECT_ROOM)) return -1;
  list_builder b{list, CONNECT_ROOM};
  // Present even without a path, then as an empty string, while the other variables appear only
  // when set.
  b.add("DBPATH", dbpath_text ? dbpath_text : "", true);
  b.add_set(connect_env_names, kConnectCount);
  // In mode 0 just DB_LOCALE goes along, unconverted; otherwise the seven locale variables are
  // added, converted like the rest.
  if (locale_dbnls_mode == 0)
    b.add("DB_LOCALE", qvn_getenv("DB_LOCALE"), false);
  else
    b.add_set(locale_env_names, kLocaleCount);
  return list_finish(b);
}

int sqli_env_list_info(sqli_env_list* list) {
  if (!list_start(list, INFO_ROOM)) return -1;
  list_builder b{list, INFO_ROOM};
  b.add_set(sqli_info_env_names, SQLI_INFO_ENV_COUNT);
  return list_finish(b);
}

void sqli_send_env(sqli_connection* conn, sqli_client_state* state) {
  // Nothing is sent after an error or to a server without SQLI_CAP_EXIT.
  if (*state->sqlcode != 0 || !(conn->capabilities & SQLI_CAP_EXIT)) return;
  sqli_env_list env{};
  if (sqli_env_list_info(&env) != 0) {
    sqli_raise(MSG_ALLOCATION_FAILED);
    return;
  }
  sqli_send_env_list(&env, state);
  sqli_env_list_free(&env);
}

// Returns 1 once the message has been sent and its status read, whatever that status is, and 0
// when there was nothing to send or no stream. The outcome itself is in the sqlcode word.
int sqli_send_env_list(const sqli_env_list* env, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  // A counted field holds at most 65535 bytes; longer values stay at home.
  auto fits = [](const char* text) { return std::strlen(text) <= UINT16_MAX; };
  auto even = [](size_t n) { return static_cast<int32_t>(n + (n & 1)); };
  // The header carries the sizes, so they are worked out before anything is written. TZ=UTC alone
  // gives a name of 2 and a value of 3 rounded up to 4, hence a total of 6 + 2 + 4 + 4 = 16.
  int32_t total = 6, longest_name = 0, longest_value = 0, sent = 0;
  for (int32_t i = 0; i < env->count; ++i) {
    if (!fits(env->values[i])) continue;
    int32_t n = even(std::strlen(env->names[i])), v = even(std::strlen(env->values[i]));
    total += n + v + 4;
    longest_name = std::max(longest_name, n);
    longest_value = std::max(longest_value, v);
    ++sent;
  }
  if (sent == 0 || !s) return 0;
  // The sizes can outgrow their 16-bit fields: a value of 65535 bytes rounds up to 65536 and is
  // sent as 65535.
  auto clamp16 = [](int32_t v) { return static_cast<uint16_t>(std::min<int32_t>(v, UINT16_MAX)); };
  sqli_put_short(sqm_info, s);
  sqli_put_short(SQLI_INFO_ENVIRONMENT, s);
  sqli_put_ushort(clamp16(total), s);
  sqli_put_ushort(clamp16(longest_name), s);
  sqli_put_ushort(clamp16(longest_value), s);
  for (int32_t i = 0; i < env->count; ++i) {
    // Must skip the same values as the first loop, or the sizes already sent would not match the
    // pairs.
    if (!fits(env->values[i])) continue;
    sqli_put_counted_bytes(env->names[i], static_cast<int32_t>(std::strlen(env->names[i])), s);
    sqli_put_counted_bytes(env->values[i], static_cast<int32_t>(std::strlen(env->values[i])), s);
  }
  sqli_put_short(0, s);
  sqli_put_short(0, s);
  sqli_send_end_read_status(state);
  return 1;
}
