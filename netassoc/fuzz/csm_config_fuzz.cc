// The communication support modules' configuration file, read from a file of
// any bytes; no library is loaded. A file read whole gives entries whose
// members are entries of the same list; a refused one leaves nothing behind.
#include <cstdlib>
#include <cstring>

#include "netassoc/csm.h"
#include "tests/fuzz_input.h"

namespace {

bool listed(const csm_config& c, const csm_config_entry* wanted) {
  for (const csm_config_entry* e = c.first; e != nullptr; e = e->next)
    if (e == wanted) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static const fuzz_file config_file("csm_config_fuzz");
  config_file.write(data, size);
  csm_config c{};
  csm_error e{};
  if (csm_config_read(&c, config_file.path.c_str(), &e) != 0) {
    if (c.first != nullptr || c.count != 0 || e.status == 0) std::abort();
    if (std::memchr(e.text, 0, sizeof e.text) == nullptr) std::abort();
    return 0;
  }
  int32_t count = 0;
  for (const csm_config_entry* x = c.first; x != nullptr; x = x->next) {
    ++count;
    if (std::strlen(x->name) > CSM_NAME_MAX || csm_config_find(&c, x->name) != x) std::abort();
    for (int32_t i = 0; i < x->member_count; ++i)
      if (x->members[i] == x || !listed(c, x->members[i])) std::abort();
    if (x->member_count == 0 && x->library == nullptr) std::abort();
  }
  if (count != c.count) std::abort();
  csm_config_release(&c, &e);
  return 0;
}
