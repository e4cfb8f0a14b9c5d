// The kind-101 body of the binary request and of the response.
#include <cstring>

#include "netassoc/asf_wire.h"

namespace {

// Writes or reads the kind-101 body, with dir choosing the direction. Both directions keep the
// same field order: body kind, level, representation text, connect-info record, then the option
// list, which asf_login_options_codec continues from the position reached here. Writing leaves the
// total length in buf->len and does not move buf->pos, while reading moves buf past what it
// consumed. A read builds new records in the caller's pointers, and a failure during it releases
// them through asf_login_outputs_free.
constexpr uint32_t kTagConnectInfo = 108;
constexpr char kRepr[] = "IEEEI";

}  // namespace

// Null gives 1, the text in kRepr gives 0, and other text gives 16.
int32_t asf_float_format_of(const char* repr) {
  if (repr == nullptr) return 1;
  return std::strcmp(repr, kRepr) == 0 ? 0 : 16;
}

// The pointers are nulled after release, so a repeated call does not free them twice. ident
// belongs to the caller, so its texts are freed and its defaults restored, but the struct stays.
void asf_login_outputs_free(asf_connect_info** ci, asf_connect_data** cd, sqli_env_list** env,
                            asf_client_info* ident) {
  if (ci && *ci) {
    asf_connect_info_free(OSL_POOL_ASSOC, *ci);
    *ci = nullptr;
  }
  if (cd && *cd) {
    asf_connect_data_free(OSL_POOL_ASSOC, *cd);
    *cd = nullptr;
  }
  if (env && *env) {
    asf_env_list_free(OSL_POOL_ASSOC, *env);
    *env = nullptr;
  }
  if (ident) {
    asf_client_info_free_texts(OSL_POOL_ASSOC, ident);
    asf_client_info_defaults(ident);
  }
}

int asf_login_binary(asf_ctl* ctl, int dir, asf_cursor* buf, int32_t* level, asf_connect_info** ci,
                     asf_connect_data** cd, sqli_env_list** env, asf_client_info* ident,
                     asf_data_repr* repr) {
  if (buf == nullptr || buf->pos == nullptr || level == nullptr || ci == nullptr) {
    if (ctl) ctl->status = ASF_E_LOCK;
    return -1;
  }
  if (dir == ASF_DIR_WRITE) {
    const asf_connect_info* c = *ci;
    if (c == nullptr) {
      if (ctl) ctl->status = ASF_E_LOCK;
      return -1;
    }
    asf_wire_w w{buf->pos, buf->len, true};
    asf_w16(&w, ASF_KIND_BODY);
    asf_w32(&w, static_cast<uint32_t>(*level));
    asf_w_str(&w, kRepr);
    asf_w16(&w, kTagConnectInfo);
    asf_w_fixed(&w, c->service, ASF_SERVICE_LEN);
    asf_w_str(&w, c->version);
    asf_w_str(&w, c->installation);
    asf_w_str(&w, c->protocol);
    for (int32_t word : c->words) asf_w32(&w, static_cast<uint32_t>(word));
    asf_w16(&w, static_cast<uint32_t>(c->identity.kind));
    // The reader takes a user and a password whatever the kind is, so kind 0 still fills both
    // places with zero words.
    if (c->identity.kind != 0) {
      asf_w_str(&w, c->identity.user);
      asf_w_str(&w, c->identity.password);
    } else {
      asf_w16(&w, 0);
      asf_w16(&w, 0);
    }
    asf_w_levels(&w, c);
    if (!w.ok) {
      if (ctl) ctl->status = ASF_E_PROTOCOL;
      return -1;
    }
    unsigned char* cur = w.p;
    // pos counts from buf->pos and the limit passed is the whole buf->len. With 120 bytes written
    // into a 512-byte buffer, the options have 392 left.
    int32_t pos = static_cast<int32_t>(w.p - buf->pos);
    if (asf_login_options_codec(ctl, dir, &cur, &pos, buf->len, cd, env, ident) != 0) return -1;
    buf->len = pos;
    return 0;
  }

  if (cd == nullptr || env == nullptr || ident == nullptr) {
    if (ctl) ctl->status = ASF_E_LOCK;
    return -1;
  }
  *ci = nullptr;
  *cd = nullptr;
  *env = nullptr;
  asf_client_info_defaults(ident);
  // A negative length starts the reader in the failed state.
  asf_wire_r r{buf->pos, buf->len, buf->len >= 0, false};
  auto fail = [&]() {
    asf_login_outputs_free(ci, cd, env, ident);
    return asf_wire_fail(ctl, &r);
  };
  if (asf_r16(&r) != ASF_KIND_BODY) {
    r.ok = false;
    return fail();
  }
  *level = static_cast<int32_t>(asf_r32(&r));
  char* rep = asf_r_str(&r);
  if (repr) {
    asf_data_repr_set(repr, asf_float_format_of(rep));
    repr->float_format_copy = 0;
  }
  osl_free(OSL_POOL_ASSOC, rep);
  if (asf_r16(&r) != kTagConnectInfo) {
    r.ok = false;
    return fail();
  }
  auto* c = static_cast<asf_connect_info*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_info)));
  if (c == nullptr) {
    r.nomem = true;
    r.ok = false;
    return fail();
  }
  *ci = c;
  // *ci already holds the record here, so fail() also frees one that is half filled.
  asf_r_fixed(&r, c->service, ASF_SERVICE_LEN);
  c->version = asf_r_str(&r);
  c->installation = asf_r_str(&r);
  c->protocol = asf_r_str(&r);
  for (int32_t& word : c->words) word = static_cast<int32_t>(asf_r32(&r));
  c->identity.kind = static_cast<int32_t>(asf_r16(&r));
  c->identity.user = asf_r_str(&r);
  c->identity.password = asf_r_secret(&r);
  asf_r_levels(&r, c);
  if (!r.ok) return fail();
  unsigned char* cur = const_cast<unsigned char*>(r.p);
  int32_t pos = static_cast<int32_t>(r.p - buf->pos);
  if (asf_login_options_codec(ctl, dir, &cur, &pos, buf->len, cd, env, ident) != 0) {
    // The codec's status is kept across the release, so the caller sees the reason the options
    // failed.
    int32_t status = ctl ? ctl->status : ASF_E_PROTOCOL;
    asf_login_outputs_free(ci, cd, env, ident);
    if (ctl) ctl->status = status;
    return -1;
  }
  // The options codec stops in front of an end tag, so buf then points at that tag and len counts
  // it.
  buf->pos += pos;
  buf->len -= pos;
  return 0;
}
