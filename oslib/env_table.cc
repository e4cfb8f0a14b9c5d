// Building the per-thread environment table: built-in defaults, the
// installation's and the user's environment files, and the DBNLS defaults.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oslib/env_internal.h"
#include "platform/platform.h"

namespace {

// Holds one table of known variables per thread, filled on first use and freed when the thread
// ends. The built-in defaults go in first, then the installation's file, then the user's, and each
// new value is pushed in front, so the latest source wins. If DBNLS is on in the process or in a
// file, the LC_* names still without a setting get a default at the end. Names outside the
// built-in list are never added.
struct env_table {
  env_entry* entries = nullptr;
  int32_t count = 0;
  bool built = false;

  ~env_table() {
    for (int32_t i = 0; i < count; ++i) {
      env_value_node* node = entries[i].newest;
      while (node != nullptr) {
        env_value_node* older = node->next;
        // One free covers record and text, as they share an allocation. The entry names are not
        // freed because they point into env_builtin_list.
        std::free(node);
        node = older;
      }
    }
    std::free(entries);
  }
};

thread_local env_table tls_table;

// Flags noted while reading the files, for the DBNLS step.
enum : int {
  // Separate bits, so one int can collect the names that the files have set. Built-in defaults set
  // none of them.
  FILE_SET_DBNLS = 1,
  FILE_SET_LANG = 2,
  FILE_SET_LC_COLLATE = 4,
  FILE_SET_LC_CTYPE = 8,
  FILE_SET_LC_MONETARY = 16,
  FILE_SET_LC_NUMERIC = 32,
  FILE_SET_LC_TIME = 64,
};

struct lc_name {
  const char* name;
  int flag;
};
const lc_name kLcNames[] = {
    {"LC_COLLATE", FILE_SET_LC_COLLATE},   {"LC_CTYPE", FILE_SET_LC_CTYPE},
    {"LC_MONETARY", FILE_SET_LC_MONETARY}, {"LC_NUMERIC", FILE_SET_LC_NUMERIC},
    {"LC_TIME", FILE_SET_LC_TIME},
};

// Just the exact texts "1" and "2" count, so "3" or "1 " with a trailing blank leaves DBNLS off.
bool is_dbnls_on(const char* v) {
  return v != nullptr && (std::strcmp(v, "1") == 0 || std::strcmp(v, "2") == 0);
}

// The flag of a name whose empty value is skipped, or 0.
int locale_name_flag(const char* name) {
  if (std::strcmp(name, "LANG") == 0) return FILE_SET_LANG;
  if (std::strcmp(name, "DBNLS") == 0) return FILE_SET_DBNLS;
  for (const lc_name& lc : kLcNames) {
    if (std::strcmp(name, lc.name) == 0) return lc.flag;
  }
  return 0;
}

// One line of an environment file (no newline in it); false when memory for
// the value fails.
bool apply_line(char* line, const strvec* ignore, int* flags) {
  // A '#' starts a comment only as the first character; "DELIMIDENT a#b" keeps its '#'.
  if (line[0] == '\0' || line[0] == '#') return true;
  // Splits the line in place at the first white space. "DBPATH   /a:/b  " becomes "DBPATH" and
  // "/a:/b  ", with the trailing blanks kept. A name standing alone gets an empty value, not null.
  char* value = line;
  while (*value != '\0' && !pw_is_white(*value)) ++value;
  if (*value != '\0') {
    *value++ = '\0';
    while (pw_is_white(*value)) ++value;
  }
  const char* name = line;
  if (strvec_find(ignore, name) >= 0) return true;
  env_entry* entry = env_find_entry(name);
  if (entry == nullptr) return true;
  int flag = locale_name_flag(name);
  if (flag != 0) {
    // An empty locale value is dropped without setting its flag, so the DBNLS step can still
    // supply a default.
    if (*value == '\0') return true;
    // "DBNLS 3" is stored below like other values but sets no flag, so it does not start the
    // locale defaults.
    if (flag != FILE_SET_DBNLS || is_dbnls_on(value)) *flags |= flag;
  }
  return env_push_value(entry, value);
}

// Reads one environment file; 0, or -2 when memory for a value fails. A file
// that cannot be opened is skipped; text after the last newline is not read.
int env_read_file(const char* path, const strvec* ignore, int* flags) {
  FILE* in = std::fopen(path, "r");
  if (in == nullptr) return 0;
  std::size_t cap = 128;
  char* line = static_cast<char*>(std::malloc(cap));
  std::size_t len = 0;
  int result = 0;
  int c;
  while (line != nullptr && (c = std::getc(in)) != EOF) {
    if (c != '\n') {
      // Keeps one byte free for the terminator. With cap 128 the buffer grows when len is 127,
      // before the next character is stored.
      if (len + 1 >= cap) {
        char* grown = static_cast<char*>(std::realloc(line, cap + 128));
        if (grown == nullptr) break;
        line = grown;
        cap += 128;
      }
      line[len++] = static_cast<char>(c);
      continue;
    }
    line[len] = '\0';
    len = 0;
    if (!apply_line(line, ignore, flags)) {
      result = ENV_NO_MEMORY;
      break;
    }
  }
  std::free(line);
  std::fclose(in);
  return result;
}

const char* newest_value(const char* name) {
  env_entry* entry = env_find_entry(name);
  return entry != nullptr && entry->newest != nullptr ? entry->newest->value : nullptr;
}

// The LC_* defaults of the DBNLS step.
void apply_lc_defaults(int flags) {
  const char* lang = std::getenv("LANG");
  if (lang == nullptr || *lang == '\0') {
    // The table's LANG counts only if a file set it. A process LANG comes first, and "en_US.819"
    // is used when neither gives one.
    lang = (flags & FILE_SET_LANG) ? newest_value("LANG") : nullptr;
    if (lang != nullptr && *lang == '\0') lang = nullptr;
  }
  for (const lc_name& lc : kLcNames) {
    const char* process = std::getenv(lc.name);
    // A non-empty process value outranks the table anyway, so no default is needed.
    if (process != nullptr && *process != '\0') continue;
    if (!(flags & lc.flag)) {
      env_entry* entry = env_find_entry(lc.name);
      if (entry == nullptr || !env_push_value(entry, lang != nullptr ? lang : "en_US.819")) return;
    }
    // A name present but empty in the process would hide the table's value in qvn_getenv. With
    // LC_CTYPE="" and LANG=fr_FR.8859-1, the process LC_CTYPE therefore becomes fr_FR.8859-1. An
    // absent name is left absent and found through the table.
    if (process != nullptr) qvn_putenv(lc.name, newest_value(lc.name));
  }
}

bool make_entries() {
  env_table& t = tls_table;
  std::size_t rows = 0;
  while (env_builtin_list[rows].name != nullptr) ++rows;
  t.entries = static_cast<env_entry*>(std::calloc(rows, sizeof(env_entry)));
  if (t.entries == nullptr) return false;
  for (std::size_t i = 0; i < rows; ++i) {
    t.entries[t.count].name = env_builtin_list[i].name;
    t.entries[t.count].newest = nullptr;
    if (!env_push_value(&t.entries[t.count], env_builtin_list[i].value)) return false;
    // Counted only after its value is pushed, so lookups and the destructor see finished entries
    // only.
    ++t.count;
  }
  return true;
}

void read_ignore_list(strvec* ignore) {
  const char* list = std::getenv("ENVIGNORE");
  if (list == nullptr) return;
  while (*list != '\0') {
    const char* end = std::strchr(list, ':');
    std::size_t len = end != nullptr ? static_cast<std::size_t>(end - list) : std::strlen(list);
    // Empty parts are skipped: ":DBPATH::DBTEMP:" gives two names. The list holds back the files
    // only, not the defaults or the process environment.
    if (len > 0) {
      char* name = strndup(list, len);
      if (name == nullptr) return;
      strvec_append(ignore, name);
      std::free(name);
    }
    if (end == nullptr) break;
    list = end + 1;
  }
}

int read_environment_files(const strvec* ignore, int* flags) {
  const char* dir = std::getenv("QUORVANEDIR");
  if (dir == nullptr || *dir == '\0') dir = DALVQ_DEFAULT_QUORVANEDIR;
  char* path = env_path_join(dir, "etc/quorvane.rc", nullptr);
  if (path == nullptr) return ENV_NO_MEMORY;
  // The installation's file is read first so that the user's values land in front of it.
  int rc = env_read_file(path, ignore, flags);
  std::free(path);
  if (rc != 0) return rc;
  // The user's file only from the real home directory, never elsewhere.
  char* home = env_home_dir();
  // Having no home directory is no error. Joining with a null directory would give the relative
  // path ".quorvane", so the step ends here.
  if (home == nullptr) return 0;
  path = env_path_join(home, ".quorvane", nullptr);
  std::free(home);
  if (path == nullptr) return 0;
  rc = env_read_file(path, ignore, flags);
  std::free(path);
  return rc;
}

void env_load() {
  // Must come before the check of built, since this call can itself fill the table.
  os_context* ctx = os_context_get();
  // The locale start-up inside the first os_context_get may have read the
  // environment and so built the table already.
  if (tls_table.built) return;
  if (ctx == nullptr) {
    env_status = ENV_NO_MEMORY;
    return;
  }
  strvec* ignore = strvec_new();
  if (ignore == nullptr) {
    env_status = ENV_NO_MEMORY;
    return;
  }
  // Set before filling, so a thread loads once and later changes to the files do not reach it.
  tls_table.built = true;
  if (!make_entries()) {
    env_status = ENV_NO_MEMORY;
    strvec_free(ignore);
    return;
  }
  read_ignore_list(ignore);
  int flags = 0;
  if (read_environment_files(ignore, &flags) == 0 &&
      (is_dbnls_on(std::getenv("DBNLS")) || (flags & FILE_SET_DBNLS))) {
    apply_lc_defaults(flags);
  }
  strvec_free(ignore);
}

}  // namespace

bool env_table_ready() {
  if (!tls_table.built) env_load();
  return tls_table.built;
}

// Compares with case and does not build the table, so env_table_ready must have run on this
// thread. The array never grows after make_entries, which keeps the returned pointer good until
// the thread ends.
env_entry* env_find_entry(const char* name) {
  env_table& t = tls_table;
  for (int32_t i = 0; i < t.count; ++i) {
    if (std::strcmp(t.entries[i].name, name) == 0) return &t.entries[i];
  }
  return nullptr;
}

bool env_push_value(env_entry* entry, const char* value) {
  // The length includes the terminator, so "/tmp" takes 5 bytes behind the node. Null takes none
  // and is stored as null, which keeps "no value" apart from "".
  std::size_t len = value != nullptr ? std::strlen(value) + 1 : 0;
  auto* node = static_cast<env_value_node*>(std::malloc(sizeof(env_value_node) + len));
  if (node == nullptr) return false;
  char* text = nullptr;
  if (value != nullptr) {
    text = reinterpret_cast<char*>(node + 1);
    std::memcpy(text, value, len);
  }
  node->value = text;
  // Older values stay linked behind the new one, so pointers already handed out remain usable
  // until the thread ends.
  node->next = entry->newest;
  entry->newest = node;
  return true;
}
