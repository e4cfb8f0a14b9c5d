// The response of the older protocol level. The first byte chooses the
// connect kind of the request it answers and whether a status is already
// set; the rest is the reply.
#include "netassoc/fuzz/login_outputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x10000) return 0;
  static const int32_t kinds[] = {ASF_CK_DATABASE, ASF_CK_NODB, ASF_CK_LIST, ASF_CK_CONNECT,
                                  ASF_CK_C,        ASF_CK_X,    ASF_CK_S,    ASF_CK_R};
  int32_t kind = kinds[data[0] & 7];
  bool refused = data[0] & 8;
  read_copy(data + 1, size - 1, [&](asf_ctl* ctl, asf_cursor* r, login_outputs* out) {
    if (refused) ctl->status = ASF_REFUSED;
    asf_login_reply(ctl, kind, ASF_DIR_READ, r, &out->level, &out->ci, &out->cd, &out->env,
                    &out->ident, &out->repr);
  });
  return 0;
}
