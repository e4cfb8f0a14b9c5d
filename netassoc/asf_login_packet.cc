// The kind-109 packet that ends the text request, carried as transfer text.
#include <cstring>
#include <vector>

#include "netassoc/asf_wire.h"

namespace {

// Packs connection fields into a kind-109 packet and carries it as text, four characters for three
// bytes. asf_login_packet_codec selects the path: writing builds the packet in the caller's buffer
// and encodes it there, while reading decodes into a local buffer and uses the leading 16-bit kind
// to choose asf_login_binary or read_packet. write_packet and read_packet must keep the same field
// order. Writing leaves the encoded length in buf->len, and reading leaves buf unchanged.
int write_packet(asf_ctl* ctl, asf_cursor* buf, asf_packet_fields* f, int32_t* level,
                 const asf_connect_info* c, asf_client_info* ident) {
  asf_wire_w w{buf->pos, buf->len, true};
  asf_w16(&w, ASF_KIND_PACKET);
  asf_w32(&w, static_cast<uint32_t>(*level));
  asf_w_levels(&w, c);
  for (int32_t word : c->words) asf_w32(&w, static_cast<uint32_t>(word));
  asf_w_fixed(&w, c->service, ASF_SERVICE_LEN);
  asf_w_str(&w, c->protocol);
  asf_w16(&w, static_cast<uint32_t>(f ? f->kind : 0));
  asf_w32(&w, f ? f->flags : 0);
  asf_w_str(&w, f ? f->server : nullptr);
  if (!w.ok) {
    if (ctl) ctl->status = ASF_E_PROTOCOL;
    return -1;
  }
  unsigned char* cur = w.p;
  int32_t pos = static_cast<int32_t>(w.p - buf->pos);
  // Null connect data and environment mean that only the identity sections can be added here.
  if (asf_login_options_codec(ctl, ASF_DIR_WRITE, &cur, &pos, buf->len, nullptr, nullptr, ident) !=
      0)
    return -1;
  asf_wire_w end{cur, buf->len - pos, true};
  asf_w16(&end, ASF_TAG_END);
  if (!end.ok) {
    if (ctl) ctl->status = ASF_E_PROTOCOL;
    return -1;
  }
  // Adds the two bytes of the end tag. The text has no padding: 100 bytes give 33 * 4 + 2 = 134
  // characters.
  int32_t n = pos + 2;
  // Encoded in place through a copy of the packet.
  int32_t text_len = n / 3 * 4 + (n % 3 ? n % 3 + 1 : 0);
  // A packet that fitted as bytes can still be too long as text, which is a third larger.
  if (text_len > buf->len) {
    if (ctl) ctl->status = ASF_E_NOMEM;
    return -1;
  }
  // The text grows faster than the input is read, so encoding without a copy would overwrite bytes
  // not yet encoded.
  std::vector<unsigned char> copy(buf->pos, buf->pos + n);
  asf_b64_encode(copy.data(), reinterpret_cast<char*>(buf->pos), n);
  buf->len = text_len;
  return 0;
}

int read_packet(asf_ctl* ctl, const unsigned char* bytes, int32_t n, asf_packet_fields* f,
                int32_t* level, asf_connect_info** ci, asf_connect_data** cd, sqli_env_list** env,
                asf_client_info* ident) {
  *ci = nullptr;
  *cd = nullptr;
  *env = nullptr;
  asf_client_info_defaults(ident);
  asf_wire_r r{bytes, n, true, false};
  auto fail = [&]() {
    asf_login_outputs_free(ci, cd, env, ident);
    if (f) {
      osl_free(OSL_POOL_ASSOC, f->server);
      f->server = nullptr;
    }
    return asf_wire_fail(ctl, &r);
  };
  // The caller has already checked the kind, so this read only steps past it.
  asf_r16(&r);
  *level = static_cast<int32_t>(asf_r32(&r));
  auto* c = static_cast<asf_connect_info*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_info)));
  if (c == nullptr) {
    r.ok = false;
    r.nomem = true;
    return fail();
  }
  *ci = c;
  asf_r_levels(&r, c);
  for (int32_t& word : c->words) word = static_cast<int32_t>(asf_r32(&r));
  asf_r_fixed(&r, c->service, ASF_SERVICE_LEN);
  c->protocol = asf_r_str(&r);
  asf_packet_fields got{};
  got.kind = static_cast<int32_t>(asf_r16(&r));
  got.flags = asf_r32(&r);
  got.server = asf_r_str(&r);
  // The server text gets an owner before r.ok is checked, so fail() can free it through f.
  if (f) {
    f->level = *level;
    f->kind = got.kind;
    f->flags = got.flags;
    f->server = got.server;
  } else {
    osl_free(OSL_POOL_ASSOC, got.server);
  }
  if (!r.ok) return fail();
  unsigned char* cur = const_cast<unsigned char*>(r.p);
  int32_t pos = n - r.left;
  if (asf_login_options_codec(ctl, ASF_DIR_READ, &cur, &pos, n, cd, env, ident) != 0) {
    // fail() reports from r, which recorded no error here, so the codec's own status is saved and
    // put back.
    int32_t status = ctl ? ctl->status : ASF_E_PROTOCOL;
    fail();
    if (ctl) ctl->status = status;
    return -1;
  }
  return 0;
}

}  // namespace

int asf_login_packet_codec(asf_ctl* ctl, int dir, asf_cursor* buf, int32_t* packet_kind,
                           asf_packet_fields* fields, int32_t* level, asf_connect_info** ci,
                           asf_connect_data** cd, sqli_env_list** env, asf_client_info* ident,
                           asf_data_repr* repr) {
  if (buf == nullptr || buf->pos == nullptr || packet_kind == nullptr || level == nullptr ||
      ci == nullptr) {
    if (ctl) ctl->status = ASF_E_LOCK;
    return -1;
  }
  if (dir == ASF_DIR_WRITE) {
    // Kind 101 is written as a plain binary body and is not encoded as text.
    if (*packet_kind == ASF_KIND_BODY)
      return asf_login_binary(ctl, dir, buf, level, ci, cd, env, ident, repr);
    if (*ci == nullptr) {
      if (ctl) ctl->status = ASF_E_LOCK;
      return -1;
    }
    return write_packet(ctl, buf, fields, level, *ci, ident);
  }
  if (cd == nullptr || env == nullptr || ident == nullptr) {
    if (ctl) ctl->status = ASF_E_LOCK;
    return -1;
  }
  // Refused before the cast below, where a negative length would turn into a huge size.
  if (buf->len <= 0) {
    if (ctl) ctl->status = ASF_E_PROTOCOL;
    return -1;
  }
  // The cast keeps the multiplication out of int32_t. For 134 characters this reserves 103 bytes,
  // enough for the 100 they decode to.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(buf->len) * 3 / 4 + 3);
  int n = asf_b64_decode(reinterpret_cast<const char*>(buf->pos), bytes.data(), buf->len);
  if (n < 2) {
    if (ctl) ctl->status = ASF_E_PROTOCOL;
    return -1;
  }
  uint32_t kind = bo::get_be16(bytes.data());
  *packet_kind = static_cast<int32_t>(kind);
  if (kind == ASF_KIND_BODY) {
    // asf_login_binary advances the cursor it is given, so it gets a local one over the decoded
    // bytes.
    asf_cursor c{bytes.data(), n};
    return asf_login_binary(ctl, dir, &c, level, ci, cd, env, ident, repr);
  }
  if (kind != ASF_KIND_PACKET) {
    if (ctl) ctl->status = ASF_E_PROTOCOL;
    return -1;
  }
  return read_packet(ctl, bytes.data(), n, fields, level, ci, cd, env, ident);
}
