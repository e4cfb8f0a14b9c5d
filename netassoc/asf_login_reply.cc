// The response of the older protocol level: a short tagged record.
#include <cstring>

#include "netassoc/asf_wire.h"

namespace {

constexpr uint32_t kTagOk = 15;
constexpr uint32_t kTagError = 13;
constexpr uint32_t kTagEnd = 12;
constexpr uint32_t kTagRefusedEnd = 56;
constexpr uint32_t kTagLong = 55;
// Marks an empty name in the length word, because read_names takes a plain 0 there as the end of
// the list.
constexpr uint32_t kEmptyName = 0xffff;

void set_status(asf_ctl* ctl, int32_t s) {
  if (ctl) ctl->status = s;
}

// On entry buf->len is the room available; on success it becomes the number of bytes written, and
// buf->pos stays at the start. On failure buf->len keeps its value.
int write_reply(asf_ctl* ctl, int32_t connect_kind, asf_cursor* buf, asf_connect_data* cd) {
  if (cd == nullptr || cd->kind != ASF_CD_RESPONSE || cd->record == nullptr) {
    set_status(ctl, ASF_E_OLDREPLY);
    return -1;
  }
  const auto* r = static_cast<const asf_connect_response*>(cd->record);
  asf_wire_w w{buf->pos, buf->len, true};
  if (r->kind == ASF_RESP_STATUS) {
    if (r->error == 0) {
      // Success for this kind is sent as no bytes at all, which the reading side accepts by
      // connect kind without looking for a tag.
      if (connect_kind != ASF_CK_NODB) {
        asf_w16(&w, kTagOk);
        asf_w16(&w, static_cast<uint32_t>(r->warning));
        asf_w32(&w, 0);
        asf_w32(&w, 0);
        asf_w32(&w, 0);
        asf_w16(&w, kTagEnd);
      }
    } else {
      asf_w16(&w, kTagError);
      asf_w16(&w, static_cast<uint32_t>(r->error));
      asf_w16(&w, static_cast<uint32_t>(r->isam));
      const asf_connect_message* m = r->message_count > 0 && r->messages ? r->messages : nullptr;
      if (m && m->text) {
        int32_t len = static_cast<int32_t>(std::strlen(m->text));
        asf_w16(&w, static_cast<uint32_t>(m->code));
        asf_w16(&w, static_cast<uint32_t>(len + 1));
        asf_w_bytes(&w, m->text, len + 1);
        // The length word counts the NUL but not this pad byte: "no such database" is sent with
        // length 17, then one pad byte makes the size even.
        if ((len + 1) % 2) asf_w_bytes(&w, "", 1);
      } else {
        // A zero code and a zero length stand for "no message"; error_reply depends on them to
        // tell an error from a name list.
        asf_w16(&w, 0);
        asf_w16(&w, 0);
      }
      asf_w16(&w, kTagEnd);
    }
  } else if (r->kind == ASF_RESP_NAMES) {
    int32_t count = r->names ? r->names->count : 0;
    // The same limit sizes the array in read_names, so a longer list is cut here rather than sent
    // in full.
    if (count > ASF_MAX_NAMES) count = ASF_MAX_NAMES;
    for (int32_t i = 0; i < count; ++i) {
      const char* name = r->names->names[i];
      int32_t len = name ? static_cast<int32_t>(std::strlen(name)) : 0;
      if (len == 0) {
        asf_w16(&w, kEmptyName);
        continue;
      }
      asf_w16(&w, static_cast<uint32_t>(len));
      asf_w_bytes(&w, name, len);
      if (len % 2) asf_w_bytes(&w, "", 1);
    }
  } else {
    set_status(ctl, ASF_E_OLDREPLY);
    return -1;
  }
  if (!w.ok) {
    set_status(ctl, ASF_E_PROTOCOL);
    return -1;
  }
  buf->len = static_cast<int32_t>(w.p - buf->pos);
  return 0;
}

asf_connect_response* new_response(asf_connect_data** cd, int32_t kind) {
  auto* r =
      static_cast<asf_connect_response*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_response)));
  auto* d = static_cast<asf_connect_data*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_data)));
  // *cd is set once both allocations have succeeded, so a failure leaves it unchanged. After that
  // the response belongs to the caller through *cd.
  if (!r || !d) {
    osl_free(OSL_POOL_ASSOC, r);
    osl_free(OSL_POOL_ASSOC, d);
    return nullptr;
  }
  r->kind = kind;
  d->kind = ASF_CD_RESPONSE;
  d->record = r;
  *cd = d;
  return r;
}

// The reply carries no server details, so the reader supplies these fixed ones.
asf_connect_info* server_info() {
  auto* c = static_cast<asf_connect_info*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_info)));
  if (c == nullptr) return nullptr;
  std::strcpy(c->service, "srvqvrn");
  c->version = asf_strdup(OSL_POOL_ASSOC, "");
  c->installation = asf_strdup(OSL_POOL_ASSOC, "");
  c->protocol = asf_strdup(OSL_POOL_ASSOC, "");
  c->ap_level = 0;
  c->sl_level = 1;
  if (!c->version || !c->installation || !c->protocol) {
    asf_connect_info_free(OSL_POOL_ASSOC, c);
    return nullptr;
  }
  return c;
}

// Returns 0, -1 for malformed bytes or -2 for lack of memory. What was built before a failure
// stays reachable through *cd, and the caller's fail() releases it.
int read_names(asf_ctl* ctl, asf_wire_r* r, asf_connect_data** cd) {
  asf_connect_response* resp = new_response(cd, ASF_RESP_NAMES);
  if (resp == nullptr) return -2;
  resp->names = static_cast<asf_name_list*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_name_list)));
  if (resp->names == nullptr) return -2;
  resp->names->names =
      static_cast<char**>(osl_alloc(OSL_POOL_ASSOC, sizeof(char*) * ASF_MAX_NAMES));
  if (resp->names->names == nullptr) return -2;
  // Nothing sets count beforehand, so the loop relies on osl_alloc returning cleared memory. It
  // ends at the name limit, at a zero length, or when fewer than 2 bytes remain.
  while (resp->names->count < ASF_MAX_NAMES && r->left >= 2) {
    uint32_t len = asf_r16(r);
    if (len == 0) break;
    char* name;
    if (len == kEmptyName) {
      name = asf_r_text(r, 0);
    } else {
      name = asf_r_text(r, static_cast<int32_t>(len));
      if (len % 2) asf_r_skip(r, 1);
    }
    // One test covers both the text and its pad byte. The name is not in the list yet, so it has
    // to be freed here.
    if (!r->ok) {
      osl_free(OSL_POOL_ASSOC, name);
      return r->nomem ? -2 : -1;
    }
    resp->names->names[resp->names->count++] = name;
  }
  set_status(ctl, ASF_REFUSED);
  return 0;
}

// Read as an error, and not as a name list whose first name has 13 bytes,
// when the message code or the message length is 0.
bool error_reply(const asf_cursor* buf) {
  // A word past the end reads as 0, so a record that starts with 13 and stops before its message
  // code or length also counts as an error. Offsets 6 and 8 hold those two words.
  auto word = [&](int32_t at) { return buf->len >= at + 2 ? bo::get_be16(buf->pos + at) : 0u; };
  return word(0) == kTagError && (word(6) == 0 || word(8) == 0);
}

}  // namespace

// Returns 0 or -1, but -1 has two meanings when reading: fail() has released the outputs, or a
// well-formed error reply was decoded and *cd still holds it for the caller to free.
int asf_login_reply(asf_ctl* ctl, int32_t connect_kind, int dir, asf_cursor* buf, int32_t* level,
                    asf_connect_info** ci, asf_connect_data** cd, sqli_env_list** env,
                    asf_client_info* ident, asf_data_repr* repr) {
  if (buf == nullptr || buf->pos == nullptr || cd == nullptr) {
    set_status(ctl, ASF_E_LOCK);
    return -1;
  }
  // Writing needs just buf and *cd, so this comes before the checks on level, ci and env, which a
  // writer may pass as null.
  if (dir == ASF_DIR_WRITE) return write_reply(ctl, connect_kind, buf, *cd);
  if (level == nullptr || ci == nullptr || env == nullptr) {
    set_status(ctl, ASF_E_LOCK);
    return -1;
  }
  *level = 0;
  *env = nullptr;
  *cd = nullptr;
  if (ident) asf_client_info_defaults(ident);
  if (repr) asf_data_repr_set(repr, 0);
  *ci = server_info();
  asf_wire_r r{buf->pos, buf->len, buf->len >= 0, false};
  auto fail = [&](int32_t status) {
    asf_login_outputs_free(ci, cd, env, ident);
    set_status(ctl, status);
    return -1;
  };
  if (*ci == nullptr) return fail(ASF_E_NOMEM);
  // A status already set by another layer turns off the list and empty-reply paths below, so the
  // bytes must then be a tagged record.
  bool no_status = ctl == nullptr || ctl->status == 0 || ctl->status == ASF_RUNNING;
  uint32_t first = buf->len >= 2 ? bo::get_be16(buf->pos) : 0;
  if (connect_kind == ASF_CK_LIST && no_status && !error_reply(buf)) {
    int rr = read_names(ctl, &r, cd);
    if (rr != 0) return fail(rr == -2 ? ASF_E_NOMEM : ASF_E_PROTOCOL);
    buf->pos += buf->len - r.left;
    buf->len = r.left;
    return 0;
  }
  if ((connect_kind == ASF_CK_NODB || (connect_kind == ASF_CK_CONNECT && buf->len == 0)) &&
      no_status) {
    if (new_response(cd, ASF_RESP_STATUS) == nullptr) return fail(ASF_E_NOMEM);
    return 0;
  }
  if (first == kTagOk) {
    if (!asf_r_has(&r, 18)) return fail(ASF_E_PROTOCOL);
    // The end tag sits at offset 16 in the 18-byte form. If kTagLong is found there, the record is
    // 28 bytes and the end tag sits at 26.
    uint32_t end_at = 16;
    if (bo::get_be16(buf->pos + 16) == kTagLong) {
      if (!asf_r_has(&r, 28)) return fail(ASF_E_PROTOCOL);
      end_at = 26;
    }
    uint32_t end = bo::get_be16(buf->pos + end_at);
    if (end != kTagEnd && end != kTagRefusedEnd) return fail(ASF_E_PROTOCOL);
    asf_connect_response* resp = new_response(cd, ASF_RESP_STATUS);
    if (resp == nullptr) return fail(ASF_E_NOMEM);
    resp->warning = static_cast<int16_t>(bo::get_be16(buf->pos + 2));
    if (end == kTagRefusedEnd) set_status(ctl, ASF_REFUSED);
    buf->pos += end_at + 2;
    buf->len -= static_cast<int32_t>(end_at + 2);
    return 0;
  }
  if (first == kTagError) {
    asf_r16(&r);
    asf_connect_response* resp = new_response(cd, ASF_RESP_STATUS);
    if (resp == nullptr) return fail(ASF_E_NOMEM);
    resp->error = asf_r16s(&r);
    resp->isam = asf_r16s(&r);
    int32_t code = asf_r16s(&r);
    int32_t len = static_cast<int32_t>(asf_r16(&r));
    if (!r.ok) return fail(ASF_E_PROTOCOL);
    if (len > 0) {
      resp->messages =
          static_cast<asf_connect_message*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_message)));
      if (resp->messages == nullptr) return fail(ASF_E_NOMEM);
      resp->message_count = 1;
      resp->messages[0].code = code;
      resp->messages[0].text = asf_r_text(&r, len);
      if (!r.ok) return fail(r.nomem ? ASF_E_NOMEM : ASF_E_PROTOCOL);
      // This length leaves out the NUL that the wire length counts: 17 on the wire gives 16 here.
      resp->messages[0].length = static_cast<int32_t>(std::strlen(resp->messages[0].text));
      if (len % 2) asf_r_skip(&r, 1);
    }
    // A refusal the session layer saw keeps its status.
    if (ctl) {
      ctl->os_error = resp->error;
      if (ctl->status != ASF_REFUSED) ctl->status = ASF_E_PROTOCOL;
    }
    buf->pos += buf->len - r.left;
    buf->len = r.left;
    return -1;
  }
  return fail(ASF_E_PROTOCOL);
}
