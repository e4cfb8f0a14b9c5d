// Reading helpers of the connection messages that allocate.
#include "netassoc/asf_wire.h"

char* asf_r_text(asf_wire_r* r, int32_t n) {
  if (!asf_r_has(r, n)) return nullptr;
  auto* out = static_cast<char*>(osl_alloc(OSL_POOL_ASSOC, static_cast<std::size_t>(n) + 1));
  if (out == nullptr) {
    r->ok = false;
    r->nomem = true;
    return nullptr;
  }
  if (n > 0) std::memcpy(out, r->p, static_cast<std::size_t>(n));
  out[n] = '\0';
  r->p += n;
  r->left -= n;
  return out;
}

char* asf_r_str(asf_wire_r* r) {
  uint32_t n = asf_r16(r);
  if (!r->ok || n == 0 || (n & 0x8000)) return nullptr;
  if (!asf_r_has(r, static_cast<int32_t>(n))) return nullptr;
  char* out = asf_r_text(r, static_cast<int32_t>(n) - 1);
  if (out) asf_r_skip(r, 1);
  return out;
}

void asf_r_wipe_back(asf_wire_r* r, const char* text) {
  if (text == nullptr) return;
  std::size_t n = std::strlen(text) + 1;
  asf_wipe(const_cast<char*>(reinterpret_cast<const char*>(r->p - n)));
}

int asf_wire_fail(asf_ctl* ctl, const asf_wire_r* r) {
  if (ctl) ctl->status = r && r->nomem ? ASF_E_NOMEM : ASF_E_PROTOCOL;
  return -1;
}
