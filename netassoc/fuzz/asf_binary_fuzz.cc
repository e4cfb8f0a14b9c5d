// The kind-101 body of the binary connection request and response, read from
// a buffer of exactly the input's size.
#include <cstring>
#include <vector>

#include "netassoc/fuzz/login_outputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  std::vector<unsigned char> buf(data, data + size);
  asf_cursor r{buf.data(), static_cast<int32_t>(size)};
  login_outputs out;
  asf_ctl ctl{};
  asf_login_binary(&ctl, ASF_DIR_READ, &r, &out.level, &out.ci, &out.cd, &out.env, &out.ident,
                   &out.repr);
  return 0;
}
