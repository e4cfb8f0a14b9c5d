// The hand-over of associations to a child process: terminate with
// hand-over writes the global record and one association of each kind into
// Unix-domain sockets whose read ends the child inherits (their numbers in
// ASF_G, ASF_S, ASF_C and ASF_L); the association's socket travels with its
// image as a passed descriptor. The child's first init reads them back.
// Images: a 28-byte header (host order), the parameter records and the peer
// identity, the protocol's 64 bytes, the session's 12, the transport's 28
// and the driver's part. Passwords are never part of an image.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "netassoc/asf_layer.h"
#include "netassoc/csm.h"

namespace {

// Export and import mirror each other. On the association's path, each export function appends its
// part to one image buffer through asf_mbuf_reserve, and its import partner takes the same byte
// counts in the same order, because parts are found by position alone. handover_write and
// handover_read carry the finished bytes through the socket pair, with the environment variable as
// the link between them. An imported session, protocol block or transport receives its real state
// only after the parts behind it were read. A change of layout therefore has to be made on both
// sides at once.
constexpr int32_t kImageMax = 2056;
constexpr int32_t kHeader = 28;
constexpr int32_t kGlobalWords = 7;

// Copies through memcpy because p need not be aligned for an int32_t inside the image.
void put32(unsigned char* p, int32_t v) { std::memcpy(p, &v, 4); }
int32_t get32(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Returns -1 so that a caller can store the status and leave in one statement; handover_read
// subtracts 1 more to get its own failure code.
int fail(asf_ctl* ctl, int32_t status, int32_t os_error = 0) {
  asf_set_status(ctl, status, os_error);
  return -1;
}

const char* variable_of(int32_t role) {
  switch (role) {
    case ASF_ROLE_CLIENT:
      return "ASF_C";
    case ASF_ROLE_SERVER:
      return "ASF_S";
    default:
      return "ASF_L";
  }
}

// Writes the image (with the descriptor, when there is one) into a new
// socket pair; the read end stays open across exec for the child.
int handover_write(const unsigned char* data, int32_t len, const char* name, int fd,
                   asf_ctl* ctl) {
  int sp[2];
  if (pw_fd_socketpair(sp) != 0)
    return fail(ctl, MSG_HANDOVER_FAILED, static_cast<int32_t>(pw_last_error()));
  // The reader starts later, so the socket's buffer has to hold the whole image until then; a
  // count other than len fails the hand-over. A negative fd sends the bytes without a descriptor.
  int n = pw_fd_send(sp[0], &fd, fd >= 0 ? 1 : 0, data, len);
  // Saved before the close, which can overwrite the last error.
  int e = static_cast<int>(pw_last_error());
  ::close(sp[0]);
  // Setting the descriptor flags to 0 clears close-on-exec. Otherwise the number in the variable
  // would name a closed descriptor after exec.
  if (n != len || ::fcntl(sp[1], F_SETFD, 0) != 0) {
    ::close(sp[1]);
    return fail(ctl, MSG_HANDOVER_FAILED, e);
  }
  std::string value = std::to_string(sp[1]);
  // Overwrites an older value, which a process that was itself started by a hand-over may still
  // have. On success sp[1] stays open here, and only the variable records it.
  if (::setenv(name, value.c_str(), 1) != 0) {
    ::close(sp[1]);
    return fail(ctl, MSG_HANDOVER_FAILED, errno);
  }
  return 0;
}

// Reads an image (and its descriptor) from the inherited end named by the
// variable: the byte count up to the writer's end; -1 without the variable.
int handover_read(const char* name, unsigned char* data, int32_t max, int* fd, asf_ctl* ctl) {
  *fd = -1;
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] == '\0') return -1;
  char* end = nullptr;
  long sock = std::strtol(v, &end, 10);
  // Failures return -2 (fail gives -1, less 1), so that asf_import_global can tell a bad hand-over
  // from a variable that is not set.
  if (*end != '\0' || sock < 0) return fail(ctl, MSG_HANDOVER_FAILED) - 1;
  int32_t got = 0;
  for (;;) {
    int fds[1];
    int count = 0;
    // The stream may deliver the image in pieces, so each read continues at data + got. Once max
    // bytes are in, n becomes 0 and the loop ends without reading further.
    int n = got < max ? pw_fd_recv(static_cast<int>(sock), fds, 1, &count, data + got, max - got) : 0;
    if (count > 0) {
      // Only the latest descriptor is kept; an earlier one is closed so that it does not leak.
      if (*fd >= 0) ::close(*fd);
      *fd = fds[0];
    }
    if (n < 0) {
      ::close(static_cast<int>(sock));
      if (*fd >= 0) ::close(*fd);
      return fail(ctl, MSG_HANDOVER_FAILED, static_cast<int32_t>(pw_last_error())) - 1;
    }
    if (n == 0) break;
    got += n;
  }
  ::unsetenv(name);
  if (::close(static_cast<int>(sock)) != 0) {
    if (*fd >= 0) ::close(*fd);
    return fail(ctl, MSG_HANDOVER_FAILED, errno) - 1;
  }
  // The variable is unset by now, so a second call returns -1 instead of using the number of a
  // closed descriptor.
  return got;
}

// ---------------------------------------------------------------------------
// The protocol's, session's and transport's parts.

void put_name(unsigned char* p, const char* name) {
  // A shorter name is padded with zeros, "soctcp" with two; a name of 8 characters fills the field
  // and leaves no terminator.
  std::memset(p, 0, ASF_NAME8);
  std::memcpy(p, name, strnlen(name, ASF_NAME8));
}

int transport_export(asf_ctl* ctl, asf_mbuf* mb) {
  asf_transport* t = ctl->assoc->transport;
  int32_t off = 0;
  unsigned char* p = t ? asf_mbuf_reserve(mb, kHeader, &off) : nullptr;
  if (p == nullptr) return fail(ctl, -1, osl_os_error());
  // The last word tells the importer whether the driver's part follows and a socket must have come
  // along.
  bool handle = t->drv.handle != nullptr;
  int32_t words[7] = {static_cast<int32_t>(t->flags), t->state, t->proto_index,
                      static_cast<int32_t>(t->drv.flags), t->drv.proto_number, t->bufsize,
                      handle ? 1 : 0};
  for (int i = 0; i < 7; ++i) put32(p + 4 * i, words[i]);
  int32_t pair[2] = {0, 0};
  if (handle && t->drv.ops.export_ && t->drv.ops.export_(&t->drv, mb, pair) != 0)
    return fail(ctl, pair[0], pair[1]);
  // Set after the words were stored, so the image holds the state from before the export.
  t->state = ASF_TR_ST_EXPORTED;
  return 0;
}

// A transport record that is cut short, names no protocol row, or announces
// a socket that did not come with it is a bad record.
int transport_import(asf_ctl* ctl, asf_mbuf* mb, int fd) {
  int32_t off = 0;
  const unsigned char* p = asf_mbuf_reserve(mb, kHeader, &off);
  if (p == nullptr) return fail(ctl, ASF_E_BADASSOC);
  const asf_proto* table = nullptr;
  asf_proto_table(&table);
  int32_t index = get32(p + 8);
  int rows = 0;
  while (table[rows].name) ++rows;
  // The index comes from the image and selects a table row below, so it must lie within the rows
  // counted up to the null name: 99 or -1 ends here, before a transport is made.
  if (index < 0 || index >= rows) return fail(ctl, ASF_E_BADASSOC);
  if (asf_transport_new(ctl) != 0) return -1;
  asf_assoc* a = ctl->assoc;
  asf_transport* t = a->transport;
  // A provisional state while the driver's part is read; the state from the image replaces it at
  // the end.
  t->state = ASF_TR_ST_IMPORTED;
  t->flags = static_cast<uint32_t>(get32(p));
  t->proto_index = index;
  t->drv.flags = static_cast<uint32_t>(get32(p + 12));
  t->drv.proto_number = get32(p + 16);
  t->bufsize = t->drv.bufsize = get32(p + 20);
  t->drv.proto_name = table[index].name;
  t->drv.kind_name = table[index].kind;
  if (get32(p + 24) == 1) {
    if (table[index].import == nullptr || table[index].import(&t->drv, mb, ctl) != 0) return -1;
    // The socket is the descriptor that came with the image.
    if (t->drv.handle == nullptr || fd < 0) return fail(ctl, ASF_E_BADASSOC);
    // From here the handle holds the descriptor, and asf_import_assoc no longer closes it on
    // failure.
    t->drv.handle->sock = fd;
  }
  t->state = get32(p + 4);
  // Set only on success: a null a->drv tells the caller's error path that no handle has taken the
  // descriptor.
  a->drv = &t->drv;
  a->drvops = &t->drv.ops;
  return 0;
}

int ap_export(asf_ctl* ctl, asf_mbuf* mb) {
  asf_proto_state* ps = asf_ap_state(ctl->assoc);
  sl_session* s = sl_get(ctl->assoc);
  int32_t off = 0;
  // p is null when either block is missing or the buffer has no room for the 64 bytes.
  unsigned char* p = ps && s ? asf_mbuf_reserve(mb, 64, &off) : nullptr;
  if (p == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  put32(p, ps->state);
  put32(p + 4, ps->peer_level);
  put32(p + 8, ps->connect_kind);
  put_name(p + 12, ps->server_type);
  put32(p + 20, ps->ap_level);
  put_name(p + 24, ps->transport);
  put32(p + 32, ps->sl_level);
  put32(p + 36, ps->verified);
  const asf_data_repr& r = ps->repr;
  int32_t repr[6] = {r.sizes[0], r.sizes[1], r.sizes[2], r.float_format, r.float_format_copy, r.zero};
  // Six words from offset 40 end at 40 + 24 = 64, exactly the size of the protocol's part.
  for (int i = 0; i < 6; ++i) put32(p + 40 + 4 * i, repr[i]);
  // The session's part, then the transport's.
  unsigned char* q = asf_mbuf_reserve(mb, 12, &off);
  if (q == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  put32(q, s->state);
  put32(q + 4, s->level);
  put32(q + 8, s->peer_level);
  if (transport_export(ctl, mb) != 0) return -1;
  // Both states change only after the transport was exported, and after their old values went into
  // the image.
  s->state = SL_ST_EXPORTED;
  ps->state = ASF_AP_ST_EXPORTED;
  return 0;
}

int ap_import(asf_ctl* ctl, asf_mbuf* mb, int fd) {
  int32_t off = 0;
  const unsigned char* p = asf_mbuf_reserve(mb, 64, &off);
  if (p == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  // One byte longer than the field and zeroed, so that a name filling all 8 bytes still ends in a
  // null.
  char server_type[ASF_NAME8 + 1] = {0}, transport[ASF_NAME8 + 1] = {0};
  std::memcpy(server_type, p + 12, ASF_NAME8);
  std::memcpy(transport, p + 24, ASF_NAME8);
  // Creates the protocol block first, because the protocol state and the session fetched next live
  // in it.
  if (asf_proto_block_new(ctl, 1, server_type, transport) != 0) return -1;
  asf_proto_state* ps = asf_ap_state(ctl->assoc);
  sl_session* s = sl_get(ctl->assoc);
  *ps = asf_proto_state{};
  // The block was just reset, so fields the image does not carry, such as cred, keep their initial
  // values.
  ps->peer_level = get32(p + 4);
  ps->connect_kind = get32(p + 8);
  std::memcpy(ps->server_type, p + 12, ASF_NAME8);
  ps->ap_level = get32(p + 20);
  std::memcpy(ps->transport, p + 24, ASF_NAME8);
  ps->sl_level = get32(p + 32);
  ps->verified = get32(p + 36);
  asf_data_repr& r = ps->repr;
  r.sizes[0] = get32(p + 40);
  r.sizes[1] = get32(p + 44);
  r.sizes[2] = get32(p + 48);
  r.float_format = get32(p + 52);
  r.float_format_copy = get32(p + 56);
  r.zero = get32(p + 60);
  // Held back until the transport is in place, so the block does not show an established state
  // during the import.
  int32_t state = get32(p);
  const unsigned char* q = asf_mbuf_reserve(mb, 12, &off);
  if (q == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  *s = sl_session{};
  s->desc.kind = -1;
  s->state = SL_ST_IMPORTING;
  s->level = get32(q + 4);
  s->peer_level = get32(q + 8);
  if (transport_import(ctl, mb, fd) != 0) {
    s->state = SL_ST_BROKEN;
    ps->state = ASF_AP_ST_BROKEN;
    return -1;
  }
  s->state = get32(q);
  ps->state = state;
  return 0;
}

int export_params(asf_ctl* ctl, asf_mbuf* mb) {
  asf_assoc_body* b = ctl->assoc->body;
  // The password stays out of the image.
  char* password = nullptr;
  // The pointer is taken out only while the records are marshalled and put back before st is
  // looked at, so a failed export does not lose the password.
  if (b->connect_info) {
    password = b->connect_info->identity.password;
    b->connect_info->identity.password = nullptr;
  }
  asf_params records{b->connect_info, b->connect_data, b->env};
  int32_t st = asf_params_export(mb, ctl->assoc->role, &records);
  if (b->connect_info) b->connect_info->identity.password = password;
  if (st == 0) st = asf_peer_export(mb, &b->peer);
  if (st != 0) return fail(ctl, st);
  return ap_export(ctl, mb);
}

int import_params(asf_ctl* ctl, asf_mbuf* mb, int fd) {
  asf_assoc_body* b = ctl->assoc->body;
  asf_params records{};
  // Reads in the order export_params wrote: parameter records, peer identity, then the protocol's
  // part. The records are attached to the body only when both reads succeeded.
  int32_t st = asf_params_import(mb, ctl->assoc->role, &records);
  if (st == 0) st = asf_peer_import(mb, &b->peer);
  if (st != 0) return fail(ctl, st);
  b->connect_info = records.connect_info;
  b->connect_data = records.connect_data;
  b->env = records.env;
  return ap_import(ctl, mb, fd);
}

asf_assoc** list_of(int32_t role) {
  asf_assoc** head = nullptr;
  int32_t* count = nullptr;
  asf_role_list(role, &head, &count);
  return head;
}

}  // namespace

int asf_export_global(asf_ctl* ctl) {
  asf_global* g = asf_global_get();
  if (g == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  unsigned char rec[kGlobalWords * 4];
  // The first word is the record's own length, 7 * 4 = 28, which asf_import_global compares with
  // the bytes received. Of the three carried values, two travel.
  int32_t words[kGlobalWords] = {kGlobalWords * 4, g->numbers[0], g->numbers[1], g->handed_over,
                                 g->carried[0],     g->carried[1], 0};
  for (int i = 0; i < kGlobalWords; ++i) put32(rec + 4 * i, words[i]);
  return handover_write(rec, sizeof rec, "ASF_G", -1, ctl);
}

int asf_export_assoc(int32_t role, asf_ctl* ctl) {
  asf_assoc** head = list_of(role);
  if (head == nullptr || *head == nullptr) return 0;
  asf_assoc* a = *head;
  // A role has one variable and thus room for one association; a second on the list fails the call
  // before anything is written.
  if (a->body->next != nullptr) return fail(ctl, MSG_SEVERAL_ASSOCIATIONS);
  // A module's state and a shared transport stay with this process.
  sl_session* s = sl_get(a);
  if (!asf_assoc_valid(a) || a->csm != nullptr || (s && s->mux)) return fail(ctl, ASF_E_BADASSOC);
  unsigned char image[kImageMax] = {0};
  asf_mbuf* mb = asf_mbuf_new(0, OSL_POOL_ASSOC, image, kImageMax);
  if (mb == nullptr) return fail(ctl, ASF_E_NOMEM);
  // A copy of the control block bound to this association, so that statuses of the single steps do
  // not land in the caller's block.
  asf_ctl own = *ctl;
  own.assoc = a;
  int32_t off = 0;
  unsigned char* h = asf_mbuf_reserve(mb, kHeader, &off);
  put32(h, kHeader);
  put32(h + 4, a->body->state);
  if (a->state_bytes) {
    // The caller's two state bytes travel at offsets 24 and 25; asf_import_assoc puts them back
    // from there.
    h[24] = a->state_bytes[0];
    h[25] = a->state_bytes[1];
  }
  int r = export_params(&own, mb);
  // Read before the buffer record is freed; the bytes themselves are in the local image array and
  // outlive it.
  int32_t used = mb->used;
  asf_mbuf_free(mb);
  int fd = a->drv && a->drv->handle ? a->drv->handle->sock : -1;
  if (r != 0 || handover_write(image, used, variable_of(role), fd, &own) != 0) {
    // The association stays here; terminate goes on with the next kind.
    asf_set_status(ctl, MSG_HANDOVER_FAILED, own.os_error);
    return 0;
  }
  // The child has its own descriptor now: this side's end goes.
  asf_req req{};
  req.type = ASF_REQ_ABORT;
  req.p.flags.flags = ASF_CLOSE_ABORT;
  asf_release_unlink(&own, a->body, &req);
  asf_assoc_free(a);
  return 0;
}

int asf_import_global(asf_ctl* ctl) {
  unsigned char rec[kGlobalWords * 4];
  int fd = -1;
  int n = handover_read("ASF_G", rec, sizeof rec, &fd, ctl);
  if (fd >= 0) ::close(fd);
  // No variable means no hand-over of the global record: the call succeeds and leaves the global
  // state as it is.
  if (n == -1) return 0;
  if (n < -1) return -1;
  if (n != static_cast<int>(sizeof rec) || get32(rec) != n) return fail(ctl, MSG_HANDOVER_FAILED);
  asf_global* g = asf_global_get();
  g->numbers[0] = get32(rec + 4);
  g->numbers[1] = get32(rec + 8);
  g->handed_over = get32(rec + 12);
  g->carried[0] = get32(rec + 16);
  g->carried[1] = get32(rec + 20);
  return 0;
}

int asf_import_assoc(int32_t role, asf_ctl* ctl, asf_inherited* out) {
  const char* name = variable_of(role);
  const char* v = std::getenv(name);
  // Without a variable, or without state bytes from the caller, there is nothing to take over, and
  // *out->assoc stays untouched.
  if (out == nullptr || out->state == nullptr || v == nullptr || v[0] == '\0') return 0;
  unsigned char image[kImageMax];
  int fd = -1;
  int n = handover_read(name, image, kImageMax, &fd, ctl);
  if (n < 0) return -1;
  // A short or damaged image builds no association.
  if (n < kHeader || get32(image) != kHeader) {
    if (fd >= 0) ::close(fd);
    return fail(ctl, MSG_HANDOVER_FAILED);
  }
  asf_assoc* a = asf_assoc_new(ctl, role, out->state);
  if (a == nullptr) {
    if (fd >= 0) ::close(fd);
    return fail(ctl, MSG_HANDOVER_FAILED);
  }
  a->body->state = get32(image + 4);
  out->state[0] = image[24];
  out->state[1] = image[25];
  // Bounded by n, the bytes received, not by kImageMax, so that a reserve past the end of a cut
  // image fails instead of reading uninitialised bytes.
  asf_mbuf* mb = asf_mbuf_new(0, OSL_POOL_ASSOC, image, n);
  asf_ctl own = *ctl;
  own.assoc = a;
  int32_t off = 0;
  // The first reserve only steps over the 28 header bytes, so that import_params starts at the
  // parameter records.
  int r = mb ? (asf_mbuf_reserve(mb, kHeader, &off), import_params(&own, mb, fd)) : -1;
  asf_mbuf_free(mb);
  asf_assoc** head = nullptr;
  int32_t* count = nullptr;
  asf_role_list(role, &head, &count);
  if (r != 0 || asf_list_push(a, head, count) != 0) {
    // Saved before the clean-up, whose requests run on own and may change its status.
    int32_t st = r != 0 ? own.status : ASF_E_BADASSOC;
    // Closed here only when no handle took the descriptor; otherwise it would be closed behind the
    // handle's back.
    if (a->drv == nullptr || a->drv->handle == nullptr) {
      if (fd >= 0) ::close(fd);
    }
    asf_req req{};
    req.type = ASF_REQ_ABORT;
    req.p.flags.flags = ASF_CLOSE_ABORT;
    // Releases the records without unlinking, since the association did not get onto the role's
    // list.
    asf_release_records(&own, a->body, &req);
    asf_assoc_free(a);
    return fail(ctl, st);
  }
  if (out->assoc) *out->assoc = a;
  return 0;
}
