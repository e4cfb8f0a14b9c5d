// Byte order of the large-object descriptor: host order in memory, big-endian
// on the wire, field by field.
#include <cstring>

#include "oslib/oslib.h"

// Writes the fields without gaps: mid32 starts at byte 4, tail16 at 32 and tail32 at 40. out must
// have room for BLOB_DESCRIPTOR_WIRE_SIZE bytes.
void rt_desc_to_net(const blob_descriptor* desc, unsigned char* out) {
  std::memset(out, 0, BLOB_DESCRIPTOR_WIRE_SIZE);
  unsigned char* p = out;
  for (int16_t w : desc->head16) {
    // The unsigned cast keeps the bits of a negative value, so -2 goes out as FF FE.
    bo::put_be16(p, static_cast<uint16_t>(w));
    p += 2;
  }
  for (int32_t w : desc->mid32) {
    bo::put_be32(p, static_cast<uint32_t>(w));
    p += 4;
  }
  for (int16_t w : desc->tail16) {
    bo::put_be16(p, static_cast<uint16_t>(w));
    p += 2;
  }
  for (int32_t w : desc->tail32) {
    bo::put_be32(p, static_cast<uint32_t>(w));
    p += 4;
  }
}

// Must walk the fields in the same order and widths as rt_desc_to_net; a change to one needs the
// same change in the other.
void rt_desc_from_net(const unsigned char* wire, blob_descriptor* desc) {
  const unsigned char* p = wire;
  for (int16_t& w : desc->head16) {
    w = static_cast<int16_t>(bo::get_be16(p));
    p += 2;
  }
  for (int32_t& w : desc->mid32) {
    w = static_cast<int32_t>(bo::get_be32(p));
    p += 4;
  }
  for (int16_t& w : desc->tail16) {
    w = static_cast<int16_t>(bo::get_be16(p));
    p += 2;
  }
  for (int32_t& w : desc->tail32) {
    w = static_cast<int32_t>(bo::get_be32(p));
    p += 4;
  }
}
