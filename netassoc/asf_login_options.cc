// The option list of the connection messages: tagged connect data,
// environment list and client identity.
#include <cstring>

#include "netassoc/asf_wire.h"

namespace {

// Encodes and decodes the tagged option list shared by the binary body and the kind-109 packet.
// Writing emits connect data, environment, identity and ids in that order and leaves out sections
// that have nothing to send. Reading loops over the tags in whatever order they arrive, and the
// read helpers record failures in the reader's ok and nomem, which are turned into a status once,
// after the loop. The cursor and position move only on success. Records built before a failure
// stay in the outputs for the caller to free, and the end tag is neither written nor consumed
// here.
enum : uint32_t {
  kTagStatus = 102,
  kTagNames = 103,
  kTagArgs = 104,
  kTagOpaque = 105,
  kTagEnv = 106,
  kTagIdent = 107,
  kTagIds = 116,
};

template <typename T>
T* alloc_one() {
  return static_cast<T*>(osl_alloc(OSL_POOL_ASSOC, sizeof(T)));
}

// A count of zero still allocates one element, so the callers can treat null as a failed
// allocation.
template <typename T>
T* alloc_array(int32_t n) {
  return static_cast<T*>(
      osl_alloc(OSL_POOL_ASSOC, sizeof(T) * static_cast<std::size_t>(n > 0 ? n : 1)));
}

// Two ways of failing: a missing record or unknown kind returns -1 with ASF_E_BADARG, while
// content that does not fit clears w->ok and returns 0, which the codec reports as ASF_E_PROTOCOL.
int write_data(asf_ctl* ctl, asf_wire_w* w, const asf_connect_data* cd) {
  switch (cd->kind) {
    case ASF_CD_OPAQUE: {
      const auto* o = static_cast<const asf_opaque*>(cd->record);
      int32_t n = o ? o->length : 0;
      // The length travels in 16 bits, so 65535 is the largest that can be sent. A missing record
      // is sent as length 0.
      if (n < 0 || n > 0xffff) {
        w->ok = false;
        return 0;
      }
      asf_w16(w, kTagOpaque);
      asf_w16(w, static_cast<uint32_t>(n));
      asf_w_bytes(w, o ? o->bytes : nullptr, n);
      return 0;
    }
    case ASF_CD_ARGS: {
      const auto* a = static_cast<const asf_login_args*>(cd->record);
      if (a == nullptr) break;
      asf_w16(w, kTagArgs);
      asf_w16(w, static_cast<uint32_t>(a->kind));
      asf_w32(w, a->flags);
      asf_w_str(w, a->server);
      asf_w_str(w, a->database);
      asf_w_str(w, a->location);
      asf_w_str(w, a->option_value);
      // group2 goes before group, and read_args relies on the same order.
      asf_w_str(w, a->group2);
      asf_w_str(w, a->group);
      return 0;
    }
    case ASF_CD_RESPONSE: {
      const auto* r = static_cast<const asf_connect_response*>(cd->record);
      if (r == nullptr) break;
      if (r->kind == ASF_RESP_STATUS) {
        asf_w16(w, kTagStatus);
        asf_w_bytes(w, r->state, 6);
        asf_w16(w, static_cast<uint32_t>(r->error));
        asf_w16(w, static_cast<uint32_t>(r->isam));
        asf_w16(w, static_cast<uint32_t>(r->warning));
        int32_t count = r->messages ? r->message_count : 0;
        // A count that 16 bits cannot carry drops the messages but still sends the status itself.
        if (count < 0 || count > 0xffff) count = 0;
        asf_w16(w, static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count; ++i) {
          const asf_connect_message& m = r->messages[i];
          // Sends the text up to its first NUL, but never more than m.length bytes. A length of 10
          // over "abc" sends 3.
          int32_t len = m.text ? static_cast<int32_t>(strnlen(
                                     m.text, static_cast<std::size_t>(m.length > 0 ? m.length : 0)))
                               : 0;
          asf_w16(w, static_cast<uint32_t>(m.code));
          asf_w16(w, static_cast<uint32_t>(len));
          asf_w_bytes(w, m.text, len);
        }
        return 0;
      }
      if (r->kind == ASF_RESP_NAMES) {
        int32_t count = r->names ? r->names->count : 0;
        if (count < 0) count = 0;
        // read_response refuses more than ASF_MAX_NAMES, so surplus names are dropped rather than
        // making the whole message unreadable.
        if (count > ASF_MAX_NAMES) count = ASF_MAX_NAMES;
        asf_w16(w, kTagNames);
        asf_w16(w, static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count; ++i) asf_w_str(w, r->names->names[i]);
        return 0;
      }
      break;
    }
    default:
      break;
  }
  asf_set_status(ctl, ASF_E_BADARG, 0);
  return -1;
}

// A tagged connect-data record and its content, stored in *cd.
template <typename T>
T* new_data(asf_wire_r* r, int16_t kind, asf_connect_data** cd) {
  auto* rec = alloc_one<T>();
  auto* d = alloc_one<asf_connect_data>();
  if (!rec || !d) {
    osl_free(OSL_POOL_ASSOC, rec);
    osl_free(OSL_POOL_ASSOC, d);
    r->ok = false;
    r->nomem = true;
    return nullptr;
  }
  // The record is linked into *cd before its content is read, so after a failed read the caller
  // can still reach and free it.
  d->kind = kind;
  d->record = rec;
  *cd = d;
  return rec;
}

bool read_args(asf_wire_r* r, asf_connect_data** cd) {
  auto* a = new_data<asf_login_args>(r, ASF_CD_ARGS, cd);
  if (a == nullptr) return false;
  a->kind = static_cast<int32_t>(asf_r16(r));
  a->flags = asf_r32(r);
  a->server = asf_r_str(r);
  a->database = asf_r_str(r);
  a->location = asf_r_str(r);
  a->option_value = asf_r_str(r);
  a->group2 = asf_r_str(r);
  a->group = asf_r_str(r);
  return r->ok;
}

bool read_response(asf_wire_r* r, uint32_t tag, asf_connect_data** cd) {
  auto* resp = new_data<asf_connect_response>(r, ASF_CD_RESPONSE, cd);
  if (resp == nullptr) return false;
  if (tag == kTagStatus) {
    resp->kind = ASF_RESP_STATUS;
    if (asf_r_has(r, 6)) {
      std::memcpy(resp->state, r->p, 6);
      asf_r_skip(r, 6);
    }
    resp->error = asf_r16s(r);
    resp->isam = asf_r16s(r);
    resp->warning = asf_r16s(r);
    int32_t count = static_cast<int32_t>(asf_r16(r));
    // Each message takes at least four bytes.
    if (!r->ok || count * 4 > r->left) {
      r->ok = false;
      return false;
    }
    if (count > 0) {
      resp->messages = alloc_array<asf_connect_message>(count);
      if (resp->messages == nullptr) {
        r->ok = false;
        r->nomem = true;
        return false;
      }
    }
    for (int32_t i = 0; i < count && r->ok; ++i) {
      asf_connect_message& m = resp->messages[i];
      m.code = asf_r16s(r);
      m.length = static_cast<int32_t>(asf_r16(r));
      m.text = asf_r_text(r, m.length);
      // The count grows with each entry, so after a failure it covers just the entries that were
      // reached.
      resp->message_count = i + 1;
    }
    return r->ok;
  }
  resp->kind = ASF_RESP_NAMES;
  int32_t count = static_cast<int32_t>(asf_r16(r));
  // A name takes at least two bytes, hence the factor of 2. The ASF_MAX_NAMES limit applies even
  // when enough bytes are left.
  if (!r->ok || count > ASF_MAX_NAMES || count * 2 > r->left) {
    r->ok = false;
    return false;
  }
  resp->names = alloc_one<asf_name_list>();
  if (resp->names == nullptr || (count > 0 && !(resp->names->names = alloc_array<char*>(count)))) {
    r->ok = false;
    r->nomem = true;
    return false;
  }
  for (int32_t i = 0; i < count && r->ok; ++i) {
    resp->names->names[i] = asf_r_str(r);
    resp->names->count = i + 1;
  }
  return r->ok;
}

bool read_env(asf_wire_r* r, sqli_env_list** envp) {
  int32_t count = static_cast<int32_t>(asf_r16(r));
  // Each variable is two strings of at least two bytes, so the smallest pair takes four.
  if (!r->ok || count * 4 > r->left) {
    r->ok = false;
    return false;
  }
  auto* env = alloc_one<sqli_env_list>();
  if (env == nullptr) {
    r->ok = false;
    r->nomem = true;
    return false;
  }
  *envp = env;
  // An empty section still leaves a list in *envp, but without name and value arrays.
  if (count == 0) return true;
  env->names = alloc_array<char*>(count);
  env->values = alloc_array<char*>(count);
  if (!env->names || !env->values) {
    r->ok = false;
    r->nomem = true;
    return false;
  }
  for (int32_t i = 0; i < count && r->ok; ++i) {
    env->names[i] = asf_r_str(r);
    env->values[i] = asf_r_str(r);
    env->count = i + 1;
  }
  return r->ok;
}

void read_ident(asf_wire_r* r, asf_client_info* ident) {
  // The identity tag may occur more than once, so the texts of an earlier one are freed before
  // being replaced. uid and gid are not touched, since they come under their own tag.
  asf_client_info_free_texts(OSL_POOL_ASSOC, ident);
  ident->word1 = static_cast<int32_t>(asf_r32(r));
  ident->thread_id = static_cast<int32_t>(asf_r32(r));
  ident->word2 = static_cast<int32_t>(asf_r32(r));
  ident->host = asf_r_str(r);
  ident->computer = asf_r_str(r);
  ident->cwd = asf_r_str(r);
}

}  // namespace

// *pos must be the offset of *cursor within a buffer of limit bytes, because the room left is
// computed as limit - *pos.
int asf_login_options_codec(asf_ctl* ctl, int dir, unsigned char** cursor, int32_t* pos,
                            int32_t limit, asf_connect_data** cd, sqli_env_list** env,
                            asf_client_info* ident) {
  if (cursor == nullptr || *cursor == nullptr || pos == nullptr) {
    if (ctl) ctl->status = ASF_E_LOCK;
    return -1;
  }
  if (dir == ASF_DIR_WRITE) {
    asf_wire_w w{*cursor, limit - *pos, true};
    if (cd && *cd && write_data(ctl, &w, *cd) != 0) return -1;
    // An empty list writes no section, so the reading side finds no environment tag at all.
    if (env && *env && (*env)->count > 0) {
      const sqli_env_list* e = *env;
      if (e->count > 0xffff || !e->names || !e->values) {
        asf_set_status(ctl, ASF_E_BADARG, 0);
        return -1;
      }
      asf_w16(&w, kTagEnv);
      asf_w16(&w, static_cast<uint32_t>(e->count));
      for (int32_t i = 0; i < e->count; ++i) {
        asf_w_str(&w, e->names[i]);
        asf_w_str(&w, e->values[i]);
      }
    }
    if (ident) {
      asf_w16(&w, kTagIdent);
      asf_w32(&w, static_cast<uint32_t>(ident->word1));
      asf_w32(&w, static_cast<uint32_t>(ident->thread_id));
      asf_w32(&w, static_cast<uint32_t>(ident->word2));
      asf_w_str(&w, ident->host);
      asf_w_str(&w, ident->computer);
      asf_w_str(&w, ident->cwd);
      asf_w16(&w, kTagIds);
      // The byte count of the two 32-bit ids that follow. The reader accepts a larger count and
      // skips the rest.
      asf_w16(&w, 8);
      asf_w32(&w, static_cast<uint32_t>(ident->uid));
      asf_w32(&w, static_cast<uint32_t>(ident->gid));
    }
    // One check covers the writes above, and *pos and *cursor are changed only after it passes.
    if (!w.ok) {
      if (ctl) ctl->status = ASF_E_PROTOCOL;
      return -1;
    }
    *pos += static_cast<int32_t>(w.p - *cursor);
    *cursor = w.p;
    return 0;
  }

  if (cd == nullptr || env == nullptr || ident == nullptr) {
    if (ctl) ctl->status = ASF_E_LOCK;
    return -1;
  }
  // A limit below *pos starts the reader in the failed state.
  asf_wire_r r{*cursor, limit - *pos, limit >= *pos, false};
  for (;;) {
    if (!asf_r_has(&r, 2)) break;
    uint32_t tag = bo::get_be16(r.p);
    // The tag is only peeked at so far, so the end tag stays unread for the caller.
    if (tag == ASF_TAG_END) break;
    bool data_tag = tag == kTagStatus || tag == kTagNames || tag == kTagArgs || tag == kTagOpaque;
    // A second connect-data tag also ends the list and stays unread, so the first record is not
    // overwritten and leaked. For the same reason *cd must be null on entry, or the first such tag
    // already stops the reading.
    if (data_tag && *cd != nullptr) break;
    asf_r_skip(&r, 2);
    switch (tag) {
      case kTagArgs:
        read_args(&r, cd);
        break;
      case kTagStatus:
      case kTagNames:
        read_response(&r, tag, cd);
        break;
      case kTagOpaque: {
        int32_t n = static_cast<int32_t>(asf_r16(&r));
        auto* o = new_data<asf_opaque>(&r, ASF_CD_OPAQUE, cd);
        if (o == nullptr) break;
        o->bytes = reinterpret_cast<unsigned char*>(asf_r_text(&r, n));
        // The length is kept only when there are bytes behind it.
        o->length = o->bytes ? n : 0;
        break;
      }
      case kTagEnv:
        // A repeated environment section replaces the earlier list instead of adding to it.
        if (*env != nullptr) {
          asf_env_list_free(OSL_POOL_ASSOC, *env);
          *env = nullptr;
        }
        read_env(&r, env);
        break;
      case kTagIdent:
        read_ident(&r, ident);
        break;
      case kTagIds: {
        int32_t n = static_cast<int32_t>(asf_r16(&r));
        if (n < 8) {
          r.ok = false;
          break;
        }
        ident->uid = static_cast<int32_t>(asf_r32(&r));
        ident->gid = static_cast<int32_t>(asf_r32(&r));
        // Skips what a longer record holds beyond the two ids: with n = 12, eight bytes are read
        // and four skipped.
        asf_r_skip(&r, n - 8);
        break;
      }
      default:
        // Other tags are taken to carry a 16-bit length, so the list can continue behind them. A
        // length of 6 moves the reader ten bytes in all, counting tag and length.
        asf_r_skip(&r, static_cast<int32_t>(asf_r16(&r)));
        break;
    }
    if (!r.ok) break;
  }
  if (!r.ok) return asf_wire_fail(ctl, &r);
  int32_t used = static_cast<int32_t>(r.p - *cursor);
  *pos += used;
  *cursor += used;
  return 0;
}
