// Every specifier routine on arbitrary text (the built-in registry serves).
#include <cstring>
#include <string>

#include "locale/zm_internal.h"

// Passes one terminated copy of the input to the specifier routines in turn, all sharing an error
// word and output buffers. Results are ignored; the registry is cached once, on the first run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    _zm_cache_registry(nullptr, "/nonexistent/registry");
    return true;
  }();
  (void)ready;
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* s = text.c_str();
  char out[400];
  char ll[8], cs[8], mod[8];
  int32_t error = 0;
  _zm_lc_spec2lc_fname(&error, s, out, nullptr, "dir");
  _zm_lc_spec2cs_num(&error, s, nullptr);
  _zm_lc_spec2msg_dname(&error, s, out, nullptr, nullptr);
  __zm_lc_short_spec2lc_short_norm(&error, s, out, nullptr);
  _zm_lc_spec2lc_norm(&error, s, out, nullptr);
  _zm_lc_short2lc_long(&error, s, out, nullptr);
  _zm_is_lc_spec(&error, s);
  _zm_lc_spec2lc_short(&error, s, out, nullptr);
  // Categories 1 to 7 are ZM_LC_ALL to ZM_LC_MESSAGES; 8 tries one past the end.
  for (int32_t c = 1; c <= 8; ++c) _zm_lc_spec2category(&error, s, c, out, nullptr);
  _zm_lc_fname2lc_pieces(&error, s, ll, cs, mod);
  // strnlen keeps the code-set pointer inside the text: for "en" it lands on the terminator.
  _zm_lc_pieces2lc_spec(&error, s, s + strnlen(s, 5), s, out);
  return 0;
}
