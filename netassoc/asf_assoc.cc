// The association record: allocation, protocol block, transport record and
// buffer slots.
#include <cstddef>
#include <cstring>

#include "netassoc/asf_driver.h"
#include "platform/platform.h"

namespace {

// Head and body in one allocation.
struct assoc_alloc {
  // Must stay the first member: asf_assoc_free hands the head's address to osl_free as the address
  // of the whole allocation.
  asf_assoc head;
  asf_assoc_body body;
};

constexpr std::size_t kProto1Size = 512;
constexpr std::size_t kProto2Size = 1024;
constexpr int kExportSize = 2056;

// Send wins when both directions are set, and -1 means neither was. ASF_BUF_SEND with
// ASF_BUF_URGENT gives ASF_SLOT_USEND.
int slot_of(uint32_t flags) {
  bool urgent = (flags & ASF_BUF_URGENT) != 0;
  if (flags & ASF_BUF_SEND) return urgent ? ASF_SLOT_USEND : ASF_SLOT_SEND;
  if (flags & ASF_BUF_RECV) return urgent ? ASF_SLOT_URECV : ASF_SLOT_RECV;
  return -1;
}

}  // namespace

bool asf_assoc_valid(const asf_assoc* a) { return a != nullptr && a->magic1 == ASF_MAGIC1; }

// Checks both marks, whereas freeing the association or its protocol block and reading the role
// need only the first.
static bool full_valid(const asf_assoc* a) { return asf_assoc_valid(a) && a->magic2 == ASF_MAGIC2; }

// Steps back from the body to the head of the same allocation, so it works only for a body that
// lies inside an assoc_alloc.
asf_assoc* asf_body_assoc(asf_assoc_body* body) {
  if (body == nullptr) return nullptr;
  auto* all =
      reinterpret_cast<assoc_alloc*>(reinterpret_cast<char*>(body) - offsetof(assoc_alloc, body));
  return &all->head;
}

// ctl may be null, in which case failures show only as a null result. The state_bytes pointer is
// stored in head and body, not copied, so its target must outlive the association.
asf_assoc* asf_assoc_new(asf_ctl* ctl, int32_t role, uint8_t* state_bytes) {
  auto* all = static_cast<assoc_alloc*>(osl_alloc(OSL_POOL_ASSOC, sizeof(assoc_alloc)));
  if (all == nullptr) {
    if (ctl) asf_set_status(ctl, ASF_E_NOMEM, 12);
    return nullptr;
  }
  asf_assoc* a = &all->head;
  if (osl_mutex_create(&a->lock, "asf_assoc", 0) != 0) {
    osl_free(OSL_POOL_ASSOC, all);
    if (ctl) asf_set_status(ctl, ASF_E_NOMEM, 12);
    return nullptr;
  }
  // The marks are set only once the mutex exists, so a partly built record never passes as valid.
  a->magic1 = ASF_MAGIC1;
  a->magic2 = ASF_MAGIC2;
  a->role = role;
  a->state_bytes = state_bytes;
  a->body = &all->body;
  a->body_size = sizeof(asf_assoc_body);
  a->body->role = role;
  a->body->state_bytes = state_bytes;
  if (ctl) asf_set_status(ctl, 0, 0);
  return a;
}

int asf_assoc_free(asf_assoc* a) {
  if (!asf_assoc_valid(a)) return -1;
  // Has to run before magic1 is cleared, since asf_proto_block_free checks it.
  int r = asf_proto_block_free(a);
  // A borrowed transport belongs to another association and is left for that one to free.
  if (!a->transport_borrowed && a->transport) osl_free(OSL_POOL_ASSOC, a->transport);
  a->transport = nullptr;
  a->role = 0;
  a->magic1 = 0;
  a->magic2 = 0;
  int r2 = osl_mutex_destroy(a->lock);
  a->lock = nullptr;
  // The first failure is the one reported; the remaining steps run regardless.
  if (r == 0) r = r2;
  osl_free(OSL_POOL_ASSOC, a);
  return r;
}

int asf_assoc_export_size(const asf_assoc* a) { return full_valid(a) ? kExportSize : -1; }

int asf_proto_block_new(asf_ctl* ctl, int reuse, const char* id1, const char* id2) {
  if (ctl == nullptr) return -1;
  asf_assoc* a = ctl->assoc;
  if (!full_valid(a)) {
    asf_set_status(ctl, ASF_E_BADASSOC, 0);
    return -1;
  }
  char n1[ASF_NAME8];
  char n2[ASF_NAME8];
  // Both names are brought to their stored form first, so that they can be compared with the ones
  // in the association.
  pw_copy_name(n1, ASF_NAME8, id1);
  pw_copy_name(n2, ASF_NAME8, id2);
  bool keep = false;
  if (a->pb_state == ASF_PB_ALLOCATED && a->proto1 != nullptr) {
    // An existing block is an error unless reuse is set. With reuse, it is kept only when both
    // names match; otherwise it is freed and a new one allocated.
    if (reuse == 0) {
      ctl->status = -1;
      return -1;
    }
    keep = std::memcmp(n1, a->server_type, ASF_NAME8) == 0 &&
           std::memcmp(n2, a->transport_name, ASF_NAME8) == 0;
    if (!keep) asf_proto_block_free(a);
  }
  if (!keep) {
    // One allocation holds both parts: proto1 takes the first 512 bytes and proto2 the 1024 after
    // them, so freeing proto1 frees both.
    auto* block = static_cast<unsigned char*>(osl_alloc(OSL_POOL_ASSOC, kProto1Size + kProto2Size));
    if (block == nullptr) {
      asf_set_status(ctl, ASF_E_NOMEM, 12);
      return -1;
    }
    a->proto1 = block;
    a->proto1_size = kProto1Size;
    a->proto2 = block + kProto1Size;
    a->proto2_size = kProto2Size;
  }
  a->transport = nullptr;
  a->transport_size = 0;
  a->transport_borrowed = 0;
  for (auto& b : a->bufs) b = nullptr;
  std::memcpy(a->server_type, n1, ASF_NAME8);
  std::memcpy(a->transport_name, n2, ASF_NAME8);
  a->header_room = ASF_HEADER_ROOM;
  a->pb_state = ASF_PB_ALLOCATED;
  return 0;
}

int asf_proto_block_free(asf_assoc* a) {
  if (!asf_assoc_valid(a)) return -1;
  // Clearing the pointers and pb_state below makes a second call harmless: it finds nothing to
  // free and returns 0.
  if (a->pb_state == ASF_PB_ALLOCATED && a->proto1) osl_free(OSL_POOL_ASSOC, a->proto1);
  a->proto1 = a->proto2 = nullptr;
  a->proto1_size = a->proto2_size = 0;
  std::memset(a->server_type, 0, ASF_NAME8);
  std::memset(a->transport_name, 0, ASF_NAME8);
  a->pb_state = ASF_PB_NONE;
  return 0;
}

int asf_transport_new(asf_ctl* ctl) {
  if (ctl == nullptr) return -1;
  asf_assoc* a = ctl->assoc;
  if (!full_valid(a)) {
    asf_set_status(ctl, ASF_E_BADASSOC, 0);
    return -1;
  }
  // Allocated before the old record is released, so running out of memory leaves the current
  // transport in place.
  auto* t = static_cast<asf_transport*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_transport)));
  if (t == nullptr) {
    asf_set_status(ctl, ASF_E_NOMEM, 12);
    return -1;
  }
  if (!a->transport_borrowed && a->transport) osl_free(OSL_POOL_ASSOC, a->transport);
  a->transport = t;
  a->transport_size = sizeof(asf_transport);
  a->transport_borrowed = 0;
  // Both pointers lead into the new record and must change together with transport, or they would
  // point into freed memory.
  a->drv = &t->drv;
  a->drvops = &t->drv.ops;
  return 0;
}

int asf_transport_free(asf_assoc* a) {
  // Unlike its neighbours, this returns the error code itself, not -1.
  if (!full_valid(a)) return ASF_E_BADASSOC;
  if (!a->transport_borrowed && a->transport) osl_free(OSL_POOL_ASSOC, a->transport);
  a->transport = nullptr;
  a->transport_size = 0;
  a->transport_borrowed = 0;
  a->drv = nullptr;
  a->drvops = nullptr;
  return 0;
}

int asf_share_transport(asf_assoc* from, asf_assoc* to) {
  if (!full_valid(from) || from->transport == nullptr || !full_valid(to)) return -1;
  to->transport = from->transport;
  to->transport_size = from->transport_size;
  // Ownership stays with from, so to must stop using the record before from frees or replaces it.
  to->transport_borrowed = 1;
  to->drv = from->drv;
  to->drvops = from->drvops;
  return 0;
}

int asf_buf_put(asf_assoc* a, uint32_t flags, asf_buf* buf) {
  int slot = slot_of(flags);
  // An occupied slot is refused, not overwritten; the earlier buffer has to be taken out first.
  if (!full_valid(a) || slot < 0 || a->bufs[slot] != nullptr) return -1;
  if (buf != nullptr && (flags & ASF_BUF_SEND)) {
    // Leaves room for headers in front of the data: size 100 with header_offset 20 starts at base
    // + 20 with len 80. Receive buffers keep their position and length.
    buf->pos = buf->base + buf->header_offset;
    buf->len = buf->size - buf->header_offset;
  }
  a->bufs[slot] = buf;
  return 0;
}

int asf_buf_take(asf_assoc* a, uint32_t flags, asf_buf** buf) {
  int slot = slot_of(flags);
  if (!full_valid(a) || slot < 0 || buf == nullptr || a->bufs[slot] == nullptr) return -1;
  *buf = a->bufs[slot];
  // With ASF_BUF_KEEP the slot still holds the buffer, so the caller and the association share it.
  if (!(flags & ASF_BUF_KEEP)) a->bufs[slot] = nullptr;
  return 0;
}

int asf_assoc_role(const asf_assoc* a, uint8_t** state_bytes) {
  if (!asf_assoc_valid(a)) return -1;
  if (state_bytes) *state_bytes = a->state_bytes;
  return a->role;
}
