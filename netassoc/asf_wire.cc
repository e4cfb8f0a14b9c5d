// Reading helpers of the connection messages that allocate.
#include "netassoc/asf_wire.h"

// Moves strings and level fields between connection messages and memory, and turns a failed read
// into a status. asf_r_text checks the bound before it allocates and copies; asf_r_str and
// asf_r_secret build on it. A failure clears the reader's ok flag, so later reads take nothing,
// and nomem tells a lack of memory from a malformed message.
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

// Length 5 copies 4 bytes and skips the NUL; length 1 gives an empty string. Null with r->ok still
// set means no string was sent, not a failure.
char* asf_r_str(asf_wire_r* r) {
  uint32_t n = asf_r16(r);
  if (!r->ok || n == 0 || (n & 0x8000)) return nullptr;
  if (!asf_r_has(r, static_cast<int32_t>(n))) return nullptr;
  char* out = asf_r_text(r, static_cast<int32_t>(n) - 1);
  if (out) asf_r_skip(r, 1);
  return out;
}

char* asf_r_secret(asf_wire_r* r) {
  if (!r->ok || r->left < 2) return asf_r_str(r);
  // Taken before asf_r_str moves r->p past the bytes to wipe.
  const unsigned char* start = r->p + 2;
  uint32_t n = bo::get_be16(r->p);
  char* out = asf_r_str(r);
  if (out == nullptr) return nullptr;
  // The counted bytes in the buffer, and whatever follows a NUL in the copy.
  volatile unsigned char* wire = const_cast<unsigned char*>(start);
  // Volatile keeps these stores, which nothing reads back, from being optimized away.
  for (uint32_t i = 0; i < n; ++i) wire[i] = 0;
  volatile char* tail = out;
  for (std::size_t i = std::strlen(out); i < n; ++i) tail[i] = 0;
  return out;
}

int asf_wire_fail(asf_ctl* ctl, const asf_wire_r* r) {
  if (ctl) ctl->status = r && r->nomem ? ASF_E_NOMEM : ASF_E_PROTOCOL;
  return -1;
}

void asf_w_levels(asf_wire_w* w, const asf_connect_info* ci) {
  asf_w_fixed(w, ci->server_type, ASF_NAME8);
  asf_w32(w, static_cast<uint32_t>(ci->ap_level == -1 ? ASF_DEFAULT_AP_LEVEL : ci->ap_level));
  asf_w_fixed(w, ci->transport, ASF_NAME8);
  asf_w32(w, static_cast<uint32_t>(ci->sl_level == -1 ? 1 : ci->sl_level));
}

void asf_r_levels(asf_wire_r* r, asf_connect_info* ci) {
  // Through this local copy a failed read leaves the name in ci untouched; the levels become 0.
  char name[ASF_NAME8];
  asf_r_fixed(r, name, ASF_NAME8);
  if (r->ok) std::memcpy(ci->server_type, name, ASF_NAME8);
  ci->ap_level = static_cast<int32_t>(asf_r32(r));
  asf_r_fixed(r, name, ASF_NAME8);
  if (r->ok) std::memcpy(ci->transport, name, ASF_NAME8);
  ci->sl_level = static_cast<int32_t>(asf_r32(r));
}
