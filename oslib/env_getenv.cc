// The library getenv: the process environment first, then the thread's table.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "oslib/env_internal.h"
#include "oslib/os_upcalls_internal.h"

namespace {

// Looks names up in the process environment first and falls back to the newest value in the
// calling thread's table. Process values holding a byte of 0x80 or above go through an installed
// conversion hook, and the result is cached per thread and name. The outcome is left in
// env_status, which is per thread too. Returned text belongs to the environment, the cache or the
// table, so callers must not free it.
struct converted_copy {
  std::string raw;
  char* text = nullptr;
};

// One converted copy per name, replaced when the process value changes.
struct converted_cache {
  std::map<std::string, converted_copy> by_name;
  ~converted_cache() {
    for (auto& [name, copy] : by_name) std::free(copy.text);
  }
};
thread_local converted_cache tls_converted;

bool has_high_byte(const char* s) {
  for (; *s != '\0'; ++s) {
    if (static_cast<unsigned char>(*s) >= 0x80) return true;
  }
  return false;
}

const char* converted_value(const char* name, const char* raw) {
  auto it = tls_converted.by_name.find(name);
  if (it != tls_converted.by_name.end() && it->second.raw == raw) return it->second.text;
  char* out = nullptr;
  // A refused conversion hands back the raw text and leaves the cache alone.
  if (os_upcalls.env_value_convert(raw, &out) != 1 || out == nullptr) return raw;
  converted_copy& copy = tls_converted.by_name[name];
  // Ends the life of the pointer returned earlier for this name.
  std::free(copy.text);
  copy.raw = raw;
  copy.text = out;
  return out;
}

}  // namespace

const char* qvn_getenv(const char* name) {
  env_status = ENV_OK;
  // Runs before std::getenv because building the table can put LC_* values into the process
  // environment.
  env_table_ready();
  if (name == nullptr) {
    env_status = ENV_NULL_ARGUMENT;
    return nullptr;
  }
  if (const char* value = std::getenv(name)) {
    env_status = ENV_OK;
    return has_high_byte(value) ? converted_value(name, value) : value;
  }
  if (env_entry* entry = env_find_entry(name)) {
    env_status = ENV_OK;
    // A known name without value gives null with ENV_OK.
    return entry->newest != nullptr ? entry->newest->value : nullptr;
  }
  env_status = ENV_UNKNOWN_NAME;
  return nullptr;
}

const char* qvn_getenv2(const char* name) { return qvn_getenv(name); }

int qvn_putenv(const char* name, const char* value) {
  if (name == nullptr || setenv(name, value != nullptr ? value : "", 1) != 0) return ENV_NO_MEMORY;
  return 0;
}

int env_add_value(const char* name, const char* value) {
  env_status = ENV_OK;
  env_table_ready();
  if (name == nullptr) return env_status = ENV_NULL_ARGUMENT;
  env_entry* entry = env_find_entry(name);
  if (entry == nullptr) return env_status = ENV_UNKNOWN_NAME;
  if (!env_push_value(entry, value)) return env_status = ENV_NO_MEMORY;
  return env_status = ENV_OK;
}

int env_dbnls_mode() {
  const char* v = qvn_getenv("DBNLS");
  if (v == nullptr) return 0;
  if (std::strcmp(v, "1") == 0) return 1;
  if (std::strcmp(v, "2") == 0) return 2;
  return 0;
}
