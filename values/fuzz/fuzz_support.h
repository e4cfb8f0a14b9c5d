// Shared set-up of the value library's fuzz targets.
#pragma once

#include "tests/fuzz_input.h"
#include "values/values.h"

// The locale start-up, once per process (the installation QUORVANEDIR names).
inline void fuzz_locale_ready() {
  static const int rc = locale_ensure_init();
  (void)rc;
}
