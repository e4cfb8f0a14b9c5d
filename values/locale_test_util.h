// Test support: the locale start-up state every values test begins from.
#pragma once

#include "values/locale_seam.h"
#include "values/locale_seams.h"
#include "values/values.h"

// Starts mode 1 afresh against the installation tree QUORVANEDIR names.
inline int values_test_start_locale() {
  locale_startup_reset();
  locale_seams_reset();
  return locale_init(1);
}
