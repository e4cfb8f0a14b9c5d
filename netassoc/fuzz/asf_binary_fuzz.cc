// The kind-101 body of the binary connection request and response, read from
// a buffer of exactly the input's size.
#include "netassoc/fuzz/login_outputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  read_copy(data, size, [](asf_ctl* ctl, asf_cursor* r, login_outputs* out) {
    asf_login_binary(ctl, ASF_DIR_READ, r, &out->level, &out->ci, &out->cd, &out->env,
                     &out->ident, &out->repr);
  });
  return 0;
}
