// The menu compiler's source reader on any text, then its checks, the key
// list and the encoder on what it accepts. A refusal names the source and a
// line of it; the encoded file has room for the directory it announces.
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/lmkc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<lmkc_menu> menus;
  std::string error;
  if (!lmkc_parse(text, "fuzz.lms", &menus, &error)) {
    if (error.rfind("fuzz.lms:", 0) != 0) std::abort();
    return 0;
  }
  (void)lmkc_key_list(menus);
  if (!lmkc_check("fuzz.lms", menus, &error)) return 0;
  std::vector<unsigned char> file = lmkc_encode(menus);
  if (file.size() < menus.size() * LMK_DIRECTORY_ENTRY_MAX) std::abort();
  return 0;
}
