// Test controls of the value library: each puts a piece of the library's
// process-wide or per-thread state into a known form for a test. Production
// code calls none of them.
#pragma once

#include <cstdint>

#include "values/values.h"

// Locale start-up: makes locale_ensure_init report code (0: ready) without
// starting, until the next reset.
void values_test_force_locale_status(int code);
// Forgets every start-up; its objects are released.
void values_test_reset_locale();
// Starts mode 1 afresh against the installation tree QUORVANEDIR names.
inline int values_test_start_locale() {
  values_test_reset_locale();
  return locale_init(1);
}

// Puts loc in place of the client locale (null: none loaded) while it lives.
struct values_test_client_locale {
  zm_locale* saved;
  explicit values_test_client_locale(zm_locale* loc) : saved(client_locale) { client_locale = loc; }
  ~values_test_client_locale() { client_locale = saved; }
  values_test_client_locale(const values_test_client_locale&) = delete;
  values_test_client_locale& operator=(const values_test_client_locale&) = delete;
};

// The calling thread's money and number settings (read first when not yet
// read); the reset makes the thread read them again.
money_format& values_test_money_settings();
void values_test_reset_money_settings();

// Forgets the thread's DBCENTURY letter and DBTODAY state.
void values_test_reset_date_thread();
// Releases the date settings and the name tries.
void values_test_release_date_formats();

// Makes the creation of thread contexts fail for threads that have none yet.
void values_test_fail_context_allocation(bool fail);

// The readability test of message-file candidates: fn sees each candidate
// path in turn; null puts the file system back.
using values_test_access_fn = bool (*)(const char* path);
void values_test_set_msg_access(values_test_access_fn fn);
