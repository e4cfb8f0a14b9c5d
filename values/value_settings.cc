// The environment a thread's value settings are read from: the process's, or
// names and values given to the thread (a server's session takes its
// client's).
#include <map>
#include <string>

#include "values/settings_source.h"
#include "values/values.h"

namespace {

struct thread_environment {
  bool given = false;
  std::map<std::string, std::string> values;
};
thread_local thread_environment own;

void forget_settings() {
  money_settings_forget();
  date_thread_forget();
  date_thread_format_forget(own.given);
  date_width_forget();
}

}  // namespace

const char* value_setting(const char* name) {
  if (!own.given) return qvn_getenv(name);
  auto it = own.values.find(name);
  return it != own.values.end() ? it->second.c_str() : nullptr;
}

const char* value_format_setting(const char* name) {
  const char* value = value_setting(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

void values_thread_environment(const char* const* names, const char* const* values, int count) {
  own.given = true;
  own.values.clear();
  for (int i = 0; i < count; ++i)
    if (names[i] != nullptr && values[i] != nullptr) own.values[names[i]] = values[i];
  forget_settings();
}

void values_thread_environment_clear() {
  own.given = false;
  own.values.clear();
  forget_settings();
}
