// Test support: guards of the process environment.
#include <stdlib.h>

#include <cstdlib>

#include "platform/pw_testing.h"

extern char** environ;

// The old value is copied into old_ before the change, because the pointer from getenv may not
// survive setenv or unsetenv.
EnvGuard::EnvGuard(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

EnvGuard::~EnvGuard() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

SavedEnvironment::SavedEnvironment(std::initializer_list<const char*> unset) {
  for (char** e = environ; *e != nullptr; ++e) entries_.emplace_back(*e);
  for (const char* name : unset) unsetenv(name);
}

SavedEnvironment::~SavedEnvironment() {
  // Clearing first removes variables added since the constructor ran.
  clearenv();
  for (const std::string& e : entries_) {
    std::size_t eq = e.find('=');
    if (eq == std::string::npos) continue;
    // The split is at the first '=', so "A=b=c" gives A the value "b=c" again.
    setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
  }
}
