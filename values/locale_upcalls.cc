// The OS layer's calls into this library.
#include <cstdlib>

#include "locale/zm.h"
#include "values/values.h"

namespace {

// A process-environment value in the client code set: 1 with a malloc'd
// copy, 0 when no conversion is loaded, -1 when it fails.
int env_value_convert(const char* in, char** out) {
  *out = nullptr;
  if (conv_server_to_client == nullptr) return 0;
  return cs_convert_dup(conv_server_to_client, in, nullptr, out) < 0 ? -1 : 1;
}

}  // namespace

void values_install_upcalls() {
  os_install_upcalls({.locale_ensure_init = locale_ensure_init,
                      .env_value_convert = env_value_convert,
                      .file_access = cs_file_access,
                      .file_getc = cs_file_getc,
                      .char_length = client_char_len,
                      .case_factor = client_case_factor,
                      .case_char = client_case_convert,
                      .collate = client_collate});
}
