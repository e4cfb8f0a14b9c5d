// The calls into the upper libraries and their defaults.
#include <cstdio>
#include <cstring>

#include "oslib/os_testing.h"
#include "oslib/os_upcalls_internal.h"
#include "oslib/oslib.h"

namespace {

// Holds the process-wide table through which this layer calls upward. It starts as a copy of
// constant defaults, and an install overwrites just the slots whose new entry is non-null, so
// several libraries can each set their own share in turn. A reset copies the defaults back whole.
// Nothing here takes a lock, so neither may overlap a call through the table.
int default_locale_ensure_init() { return 0; }
void default_trace_start() {}
int default_env_value_convert(const char*, char** out) {
  *out = nullptr;
  return 0;
}
int default_file_getc(FILE* stream) {
  int c = std::fgetc(stream);
  return c == EOF ? -1 : c;
}
int default_char_length(const char*, std::size_t) { return 1; }
int default_case_factor() { return 1; }

int default_case_char(int direction, const char* src, std::size_t srclen, char* out,
                      std::size_t outsize, std::size_t* outlen) {
  if (srclen == 0) return -1;
  if (outsize < 1) return 0;
  // Where char is signed, a byte such as 0xE9 would be negative and index before the table.
  unsigned char c = static_cast<unsigned char>(*src);
  out[0] = static_cast<char>(direction == RT_CASE_UPPER ? nls_upper_table[c] : nls_lower_table[c]);
  *outlen = 1;
  return 1;
}

int default_collate(const char* a, const char* b) { return std::strcmp(a, b); }

constexpr os_upcall_table defaults = {
    default_locale_ensure_init, default_trace_start, default_env_value_convert,
    nt_access,                  default_file_getc,   default_char_length,
    default_case_factor,        default_case_char,   default_collate,
};

template <typename Fn>
void take(Fn* slot, Fn entry) {
  if (entry != nullptr) *slot = entry;
}

}  // namespace

// A copy of a constexpr table is constant initialization, so the defaults stand before dynamic
// initializers run.
os_upcall_table os_upcalls = defaults;

void os_install_upcalls(const os_upcall_table& calls) {
  take(&os_upcalls.locale_ensure_init, calls.locale_ensure_init);
  take(&os_upcalls.trace_start, calls.trace_start);
  take(&os_upcalls.env_value_convert, calls.env_value_convert);
  take(&os_upcalls.file_access, calls.file_access);
  take(&os_upcalls.file_getc, calls.file_getc);
  take(&os_upcalls.char_length, calls.char_length);
  take(&os_upcalls.case_factor, calls.case_factor);
  take(&os_upcalls.case_char, calls.case_char);
  take(&os_upcalls.collate, calls.collate);
}

void os_test_reset_upcalls() { os_upcalls = defaults; }

// The reference follows later installs; a caller that needs the present state must copy it.
const os_upcall_table& os_test_upcalls() { return os_upcalls; }
