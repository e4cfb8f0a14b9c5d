// Big- and little-endian put/get of fixed-width integers for every wire and
// file codec. Records are never copied to a wire or file as a whole.
#pragma once

#include <cstdint>
#include <cstring>

namespace bo {

// Moves integers and floating-point values to and from byte buffers by shifting, so the host's
// byte order does not matter and p needs no alignment. The 64-bit forms join two 32-bit halves,
// and the floating-point forms go through the big-endian integers. No length is checked: the
// caller must provide as many bytes at p as the value is wide.
inline void put_be16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline void put_be32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
inline void put_be64(unsigned char* p, uint64_t v) {
  put_be32(p, static_cast<uint32_t>(v >> 32));
  put_be32(p + 4, static_cast<uint32_t>(v));
}
inline uint16_t get_be16(const unsigned char* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t get_be32(const unsigned char* p) {
  // Each byte is widened before its shift; as a promoted int, a first byte of 0x80 or more would
  // shift into the sign bit.
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint64_t get_be64(const unsigned char* p) {
  return (static_cast<uint64_t>(get_be32(p)) << 32) | get_be32(p + 4);
}

inline void put_le16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put_le32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
inline void put_le64(unsigned char* p, uint64_t v) {
  // The low half goes first: 0x0102030405060708 is stored as 08 07 06 05 04 03 02 01.
  put_le32(p, static_cast<uint32_t>(v));
  put_le32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline uint16_t get_le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_le32(const unsigned char* p) {
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t get_le64(const unsigned char* p) {
  // The high half must be 64 bits wide before the shift, since shifting a 32-bit value by 32 is
  // undefined.
  return get_le32(p) | (static_cast<uint64_t>(get_le32(p + 4)) << 32);
}

// IEEE doubles and floats travel as their bit patterns in the byte order asked.
inline void put_be_double(unsigned char* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, sizeof v);
  put_be64(p, v);
}
inline double get_be_double(const unsigned char* p) {
  uint64_t v = get_be64(p);
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}
inline void put_be_float(unsigned char* p, float f) {
  uint32_t v;
  // Copying the bits avoids a numeric conversion: 1.0f becomes 0x3F800000, not 1.
  std::memcpy(&v, &f, sizeof v);
  put_be32(p, v);
}
inline float get_be_float(const unsigned char* p) {
  uint32_t v = get_be32(p);
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

}  // namespace bo
