// Memory and environment through the hooks.
#include <cstring>

#include "locale/zm_internal.h"

// Size 0 gives null without calling the hook, so null does not always mean that memory ran out.
void* zm_malloc(size_t size) {
  if (size == 0) return nullptr;
  return __zm_ext_malloc(size);
}

int zm_free(void* p) {
  if (p != nullptr) __zm_ext_free(p);
  return 0;
}

void* zm_calloc(size_t size) {
  void* p = zm_malloc(size);
  if (p != nullptr) memset(p, 0, size);
  return p;
}

char* zm_getenv_nonempty(const char* name) {
  char* value = __zm_ext_getenv(name);
  return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

// 1234 in base 10 shrinks to 123, 12, 1 and gives 4. Negative values give 1.
int32_t zm_digit_count(long value, int base) {
  int32_t n = 1;
  if (base < 2) return n;
  while (value >= base) {
    value /= base;
    ++n;
  }
  return n;
}

extern "C" void _zm_destroystring(void* s) { zm_free(s); }
