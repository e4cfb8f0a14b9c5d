// Test support: the locale start-up state every values test begins from.
#pragma once

#include <cstdio>

#include "locale/zm.h"
#include "values/locale_seam.h"
#include "values/locale_seams.h"
#include "values/values.h"

// Starts mode 1 against the built installation tree; where that cannot load
// (its locale files are not installed), the registry fallback is primed and
// the start-up counted as done so that message tests still run.
inline void values_test_start_locale() {
  locale_startup_reset();
  locale_seams_reset();
  if (locale_init(1) == 0) return;
  int32_t slot = 0;
  _zm_cache_registry(&slot, nullptr);
  locale_seam_mark_started();
  lib_set_locale_status(0);
}
