// The tool's state for its fuzz targets, started once, and the client
// locales an input chooses from: the single-byte default, the double-byte
// test locale (FUZZ_DOUBLE_BYTE_LOCALE_DIR) and UTF-8; null for one that
// cannot be loaded.
#pragma once

#include <cstdlib>

#include "locale/zm.h"
#include "sqltool/sqltool.h"
#include "sqltool/tool_testing.h"
#include "values/values.h"

struct fuzz_tool {
  zm_locale* locales[3] = {nullptr, nullptr, nullptr};
  fuzz_tool() {
    tool_test_reset_session();
    session.menu_mode = 0;
    session.command_path = "";
    if (init_tool_state() != 0) std::abort();
    locales[0] = client_locale;
    locales[1] = load("xx_XX.sjis", FUZZ_DOUBLE_BYTE_LOCALE_DIR);
    locales[2] = load("en_us.utf8", nullptr);
  }
  static zm_locale* load(const char* name, const char* dir) {
    zm_locale* loc = nullptr;
    return _zm_lc_load(&loc, name, nullptr, dir) == 0 ? loc : nullptr;
  }
};
