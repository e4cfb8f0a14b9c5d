// The double-byte test locale xx_XX.sjis as the client locale while a test
// runs. Its two-byte characters are 0x81 or 0x82 and a second byte of
// 0x21..0x7e, so a second byte can look like an ASCII mark ('?', '@', a
// quote, a brace, a minus sign).
#pragma once

#include <gtest/gtest.h>

#include "locale/zm.h"
#include "values/values.h"

struct double_byte_client {
  zm_locale* loc = nullptr;
  zm_locale* saved = nullptr;

  // The locale start-up runs first, so that no later start-up replaces the
  // test's locale. Call through ASSERT_NO_FATAL_FAILURE.
  void install(const char* directory) {
    ASSERT_EQ(locale_ensure_init(), 0);
    ASSERT_EQ(_zm_lc_load(&loc, "xx_XX.sjis", nullptr, directory), 0);
    ASSERT_EQ(loc->single_byte, 0);
    saved = client_locale;
    client_locale = loc;
  }
  ~double_byte_client() { remove(); }
  void remove() {
    if (loc == nullptr) return;
    client_locale = saved;
    _zm_lc_unload(loc);
    loc = nullptr;
  }
};
