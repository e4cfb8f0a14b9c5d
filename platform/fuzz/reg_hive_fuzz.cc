// The registry's text forms: a hive file, and an import text. A hive that
// parses must read back from its own text form as the same text.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pw_registry_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x40000) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string boot, error;
  {
    pwreg::Key root;
    if (pwreg::parse_hive(text, &root, &boot, &error)) {
      std::string once = pwreg::format_hive(root, boot);
      pwreg::Key again;
      std::string boot2;
      if (!pwreg::parse_hive(once, &again, &boot2, &error) ||
          pwreg::format_hive(again, boot2) != once)
        std::abort();
    }
  }
  std::vector<pwreg::ImportSection> sections;
  pwreg::parse_import(text, &sections, &error);
  return 0;
}
