// The kind-109 packet in its transfer text, as the text request carries it
// after the colon.
#include "netassoc/fuzz/login_outputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  read_copy(data, size, [](asf_ctl* ctl, asf_cursor* r, login_outputs* out) {
    int32_t kind = 0;
    asf_packet_fields fields{};
    asf_login_packet_codec(ctl, ASF_DIR_READ, r, &kind, &fields, &out->level, &out->ci, &out->cd,
                           &out->env, &out->ident, &out->repr);
    osl_free(OSL_POOL_ASSOC, fields.server);
  });
  return 0;
}
