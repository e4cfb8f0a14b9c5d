// Bounded big-endian writer and reader of the connection messages. A writer
// keeps at least one byte free after every field; a reader never passes its
// limit. Both stop at the first failure and remember it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "netassoc/asf_assoc.h"
#include "netassoc/asf_login.h"
#include "netassoc/asf_records.h"
#include "netassoc/netassoc.h"
#include "netassoc/osl.h"

struct asf_wire_w {
  unsigned char* p;
  int32_t room;
  bool ok;
};

struct asf_wire_r {
  const unsigned char* p;
  int32_t left;
  bool ok;
  bool nomem;
};

inline bool asf_w_fits(asf_wire_w* w, int32_t n) {
  if (!w->ok || n >= w->room) w->ok = false;
  return w->ok;
}
inline void asf_w_bytes(asf_wire_w* w, const void* b, int32_t n) {
  if (!asf_w_fits(w, n)) return;
  if (n > 0) std::memcpy(w->p, b, static_cast<std::size_t>(n));
  w->p += n;
  w->room -= n;
}
inline void asf_w16(asf_wire_w* w, uint32_t v) {
  if (!asf_w_fits(w, 2)) return;
  bo::put_be16(w->p, static_cast<uint16_t>(v));
  w->p += 2;
  w->room -= 2;
}
inline void asf_w32(asf_wire_w* w, uint32_t v) {
  if (!asf_w_fits(w, 4)) return;
  bo::put_be32(w->p, v);
  w->p += 4;
  w->room -= 4;
}
// A fixed field of n bytes from a text, zero-filled, its last byte NUL.
inline void asf_w_fixed(asf_wire_w* w, const char* text, int32_t n) {
  if (!asf_w_fits(w, n)) return;
  std::memset(w->p, 0, static_cast<std::size_t>(n));
  if (text) std::memcpy(w->p, text, strnlen(text, static_cast<std::size_t>(n - 1)));
  w->p += n;
  w->room -= n;
}
// A counted string: 16-bit length counting the NUL, then the bytes and NUL.
inline void asf_w_str(asf_wire_w* w, const char* text) {
  if (text == nullptr) {
    asf_w16(w, 0);
    return;
  }
  std::size_t n = std::strlen(text) + 1;
  if (n > 0x7fff) {
    w->ok = false;
    return;
  }
  asf_w16(w, static_cast<uint32_t>(n));
  asf_w_bytes(w, text, static_cast<int32_t>(n));
}

inline bool asf_r_has(asf_wire_r* r, int32_t n) {
  if (!r->ok || n < 0 || n > r->left) r->ok = false;
  return r->ok;
}
inline uint32_t asf_r16(asf_wire_r* r) {
  if (!asf_r_has(r, 2)) return 0;
  uint32_t v = bo::get_be16(r->p);
  r->p += 2;
  r->left -= 2;
  return v;
}
inline int32_t asf_r16s(asf_wire_r* r) { return static_cast<int16_t>(asf_r16(r)); }
inline uint32_t asf_r32(asf_wire_r* r) {
  if (!asf_r_has(r, 4)) return 0;
  uint32_t v = bo::get_be32(r->p);
  r->p += 4;
  r->left -= 4;
  return v;
}
inline void asf_r_skip(asf_wire_r* r, int32_t n) {
  if (!asf_r_has(r, n)) return;
  r->p += n;
  r->left -= n;
}
inline void asf_r_fixed(asf_wire_r* r, char* out, int32_t n) {
  if (!asf_r_has(r, n)) return;
  std::memcpy(out, r->p, static_cast<std::size_t>(n));
  out[n - 1] = '\0';
  r->p += n;
  r->left -= n;
}
// Reads n bytes into fresh memory with a NUL after them.
char* asf_r_text(asf_wire_r* r, int32_t n);
// A counted string: none for length 0 or a length with the top bit set.
char* asf_r_str(asf_wire_r* r);
// A counted string holding a secret: its counted bytes in the buffer are
// wiped once copied.
char* asf_r_secret(asf_wire_r* r);

// Sets the reader's failure into the control block: -406 for memory, -408
// for a malformed message.
int asf_wire_fail(asf_ctl* ctl, const asf_wire_r* r);

// Float format code of a data representation name (none: 1).
int32_t asf_float_format_of(const char* repr);
// Frees what a reader produced and resets the identity.
void asf_login_outputs_free(asf_connect_info** ci, asf_connect_data** cd, sqli_env_list** env,
                            asf_client_info* ident);
// The kind option and group options of the text request.
int asf_login_kind_option(const asf_login_args* a, std::string* out);

// Server-type prefix, association-protocol level, transport name and
// session-protocol level, as both the body and the packet carry them; the
// default levels (-1) are sent as 61 and 1.
void asf_w_levels(asf_wire_w* w, const asf_connect_info* ci);
void asf_r_levels(asf_wire_r* r, asf_connect_info* ci);
