// The marshal buffer over caller memory: aligned reservations and counted
// strings (a 4-byte length counting the NUL, 0 for no string).
#include <cstring>
#include <new>

#include "netassoc/asf_records.h"

// Returns null both for a null text and for a failed allocation, so a caller that must tell them
// apart has to look at its own argument. The result belongs to the caller, to be freed in the same
// pool.
char* asf_strdup(int pool, const char* text) {
  if (text == nullptr) return nullptr;
  std::size_t n = std::strlen(text) + 1;
  auto* p = static_cast<char*>(osl_alloc(pool, n));
  if (p) std::memcpy(p, text, n);
  return p;
}

asf_mbuf* asf_mbuf_new(uint32_t flags, int pool, unsigned char* base, int32_t size) {
  if (!(flags & ASF_MBUF_UNALIGNED) && (reinterpret_cast<uintptr_t>(base) & 3) != 0) return nullptr;
  if (base == nullptr || size < 0) return nullptr;
  auto* mb = static_cast<asf_mbuf*>(osl_alloc(pool, sizeof(asf_mbuf)));
  if (mb == nullptr) return nullptr;
  mb->flags = flags;
  mb->pool = pool;
  mb->base = base;
  mb->size = size;
  mb->used = 0;
  return mb;
}

// Releases the descriptor alone; the bytes at base stay with the caller that supplied them.
int asf_mbuf_free(asf_mbuf* mb) {
  if (mb == nullptr) return -1;
  return osl_free(mb->pool, mb);
}

unsigned char* asf_mbuf_reserve(asf_mbuf* mb, int32_t n, int32_t* offset) {
  if (offset) *offset = -1;
  if (mb == nullptr || n <= 0) return nullptr;
  // Comparing with the space left, rather than adding n to used, keeps a huge n from overflowing.
  // A failed reservation leaves used as it was.
  if (mb->size - mb->used < n) {
    osl_set_os_error(12);
    return nullptr;
  }
  int32_t at = mb->used;
  int32_t next = at + n;
  if (!(mb->flags & ASF_MBUF_UNALIGNED)) next = (next + 3) & ~3;
  // Padding may not pass the end: with size 10, used 8 and n 2 the rounded end is 12, and used
  // stops at 10.
  mb->used = next < mb->size ? next : mb->size;
  if (offset) *offset = at;
  return mb->base + at;
}

// Null comes back for a null text as well as for a full buffer; the length tells them apart, -1
// for no string and -2 for failure.
unsigned char* asf_mbuf_put_str(asf_mbuf* mb, const char* text, int32_t* offset, int32_t* length) {
  int32_t n = text ? static_cast<int32_t>(std::strlen(text)) + 1 : 0;
  int32_t at = -1;
  unsigned char* p = asf_mbuf_reserve(mb, 4 + n, &at);
  if (p == nullptr) {
    if (offset) *offset = -1;
    if (length) *length = -2;
    return nullptr;
  }
  bo::put_le32(p, static_cast<uint32_t>(n));
  if (n > 0) std::memcpy(p + 4, text, static_cast<std::size_t>(n));
  if (offset) *offset = at;
  if (length) *length = n - 1;
  return n > 0 ? p + 4 : nullptr;
}

char* asf_mbuf_get_str(asf_mbuf* mb, int32_t offset, int32_t* length, int advance) {
  if (length) *length = -1;
  if (mb == nullptr || offset < 0 || offset > mb->size - 4) return nullptr;
  int32_t n = static_cast<int32_t>(bo::get_le32(mb->base + offset));
  // The length word comes from the image, so a negative value or one past the remaining bytes is
  // refused before it is used to allocate or copy.
  if (n < 0 || n > mb->size - offset - 4) return nullptr;
  char* out = nullptr;
  if (n > 0) {
    out = static_cast<char*>(osl_alloc(mb->pool, static_cast<std::size_t>(n)));
    if (out == nullptr) {
      if (length) *length = -2;
      return nullptr;
    }
    std::memcpy(out, mb->base + offset + 4, static_cast<std::size_t>(n));
    // The stored bytes need not end in a NUL, so one is forced and the result is a proper C
    // string.
    out[n - 1] = '\0';
    if (length) *length = n - 1;
  }
  // The position moves on when the caller asks for it and the string lies exactly at used, so
  // reading at some other offset does not disturb a sequential read.
  if (advance == 1 && offset == mb->used) {
    int32_t next = offset + 4 + n;
    if (!(mb->flags & ASF_MBUF_UNALIGNED)) next = (next + 3) & ~3;
    mb->used = next < mb->size ? next : mb->size;
  }
  return out;
}
