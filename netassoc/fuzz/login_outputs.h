// What the connection-message readers hand back, freed at scope end.
#pragma once

#include <vector>

#include "netassoc/asf_login.h"
#include "netassoc/asf_records.h"
#include "netassoc/osl.h"

struct login_outputs {
  asf_connect_info* ci = nullptr;
  asf_connect_data* cd = nullptr;
  sqli_env_list* env = nullptr;
  asf_client_info ident{};
  asf_data_repr repr{};
  int32_t level = 0;
  ~login_outputs() {
    asf_connect_info_free(OSL_POOL_ASSOC, ci);
    asf_connect_data_free(OSL_POOL_ASSOC, cd);
    asf_env_list_free(OSL_POOL_ASSOC, env);
    asf_client_info_free_texts(OSL_POOL_ASSOC, &ident);
  }
};

// Runs reader(control block, cursor, outputs) on an exact-size copy of the
// bytes, so that a read past them shows.
template <typename Reader>
void read_copy(const uint8_t* data, size_t size, Reader reader) {
  std::vector<unsigned char> buf(data, data + size);
  asf_cursor r{buf.data(), static_cast<int32_t>(size)};
  login_outputs out;
  asf_ctl ctl{};
  reader(&ctl, &r, &out);
}
