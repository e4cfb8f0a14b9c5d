// Locale object reader (every section, COLLATE and TIME included) on arbitrary
// text, then the derivation step on what it accepted.
#include <cstdio>

#include "locale/zm_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (f == nullptr) return 0;
  zm_locale* loc = nullptr;
  if (_zm_create_null_locale_4(&loc) == 0) {
    if (zm_lco_read_all(f, loc) == 0) zm_locale_derive(loc);
    zm_locale_free(loc);
  }
  fclose(f);
  return 0;
}
