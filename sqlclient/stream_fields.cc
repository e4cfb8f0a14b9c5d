// The stream's primitive fields: big-endian integers, counted and padded
// bytes, little-endian floats, decimals and the large-object descriptor.
#include <algorithm>
#include <cstring>

#include "oslib/oslib.h"
#include "platform/byteorder.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

// DECIMAL_STORED_MAX is one leading byte plus at most 16 digit bytes.
enum : int32_t { SKIP_PIECE = 128, DECIMAL_STORED_MAX = 17 };

const unsigned char zero_pad[1] = {0};

// Writes a small field directly when it fits the free room.
inline int put_fixed(const unsigned char* field, int32_t n, sqli_stream* s) {
  if (s->writable >= n) {
    std::memcpy(s->write_cursor, field, static_cast<size_t>(n));
    s->write_cursor += n;
    s->writable -= n;
    return 0;
  }
  return sqli_write_bytes(field, n, s);
}

// Reads a small field directly when it is all in the receive buffer.
inline void get_fixed(unsigned char* field, int32_t n, sqli_stream* s) {
  if (s->readable >= n) {
    std::memcpy(field, s->read_cursor, static_cast<size_t>(n));
    s->read_cursor += n;
    s->readable -= n;
    return;
  }
  sqli_read_bytes(field, n, s);
}

}  // namespace

// Copies as much as fits, flushes when the buffer is full and goes on, so a field may span several
// buffers. On -1 the first part of the data may already be written or sent.
int sqli_write_bytes(const void* data, int32_t n, sqli_stream* s) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    if (!s->send_desc) {
      // No buffer since a failed buffer request: nothing is written until one is had.
      if (sqli_get_send_buffer(s) != 0) return -1;
      s->unsent = s->write_cursor = s->send_data;
    }
    // The flush waits until there is another byte to write, so data that exactly fills the buffer
    // stays there until the next write or flush.
    if (s->writable <= 0 && sqli_flush(s) != 0) return -1;
    int32_t k = std::min(n, s->writable);
    std::memcpy(s->write_cursor, p, static_cast<size_t>(k));
    s->write_cursor += k;
    s->writable -= k;
    p += k;
    n -= k;
  }
  return 0;
}

// Returns nothing: a failed receive shows in the data as FF bytes and in the stream's state.
// Would-block is retried until bytes arrive or the receive fails.
void sqli_read_bytes(void* dest, int32_t n, sqli_stream* s) {
  unsigned char* p = static_cast<unsigned char*>(dest);
  while (n > 0) {
    if (s->readable <= 0) {
      if (sqli_recv_buffer(s) != 0) {
        if (s->ctl.status == ASF_WOULDBLOCK) {
          s->ctl.status = 0;
          continue;
        }
        // Just the part that did not arrive is filled. An int of which 00 01 came in reads as
        // 0x0001FFFF.
        std::memset(p, 0xFF, static_cast<size_t>(n));
        break;
      }
      continue;
    }
    int32_t k = std::min(n, s->readable);
    std::memcpy(p, s->read_cursor, static_cast<size_t>(k));
    s->read_cursor += k;
    s->readable -= k;
    p += k;
    n -= k;
  }
  s->ctl.timeout = -1;
}

int sqli_put_byte(int value, sqli_stream* s) {
  unsigned char b = static_cast<unsigned char>(value);
  return put_fixed(&b, 1, s);
}

int sqli_put_short(int16_t value, sqli_stream* s) {
  return sqli_put_ushort(static_cast<uint16_t>(value), s);
}

int sqli_put_ushort(uint16_t value, sqli_stream* s) {
  unsigned char b[2];
  bo::put_be16(b, value);
  return put_fixed(b, 2, s);
}

int sqli_put_int(int32_t value, sqli_stream* s) {
  unsigned char b[4];
  bo::put_be32(b, static_cast<uint32_t>(value));
  return put_fixed(b, 4, s);
}

int sqli_put_bytes(const void* data, int32_t n, sqli_stream* s) {
  return sqli_write_bytes(data, n, s);
}

int sqli_put_pad(sqli_stream* s) { return put_fixed(zero_pad, 1, s); }

int sqli_put_bytes_padded(const void* data, int32_t n, sqli_stream* s) {
  if (sqli_write_bytes(data, n, s) != 0) return -1;
  return (n & 1) ? sqli_put_pad(s) : 0;
}

// The count leaves out the pad byte: "abc" goes out as 00 03, the three letters and a 00, six
// bytes in all.
int sqli_put_counted_bytes(const void* data, int32_t n, sqli_stream* s) {
  if (sqli_put_ushort(static_cast<uint16_t>(n), s) != 0) return -1;
  return sqli_put_bytes_padded(data, n, s);
}

// The value is narrowed to 32 bits first. 1.5 has the bits 0x3FC00000 and goes out as 00 00 C0 3F.
int sqli_put_float(double value, sqli_stream* s) {
  float f = static_cast<float>(value);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  unsigned char b[4];
  bo::put_le32(b, bits);
  return put_fixed(b, 4, s);
}

int sqli_put_double(double value, sqli_stream* s) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  unsigned char b[8];
  bo::put_le64(b, bits);
  return put_fixed(b, 8, s);
}

int sqli_put_decimal(const decimal_value* value, sqli_stream* s) {
  // The extra byte is the leading one that decimal_store puts before the digits. A count of 2
  // gives n = 3, a count of 0 gives 1, and a count of 20 is cut to 16 and gives 17, the size of
  // the array.
  int32_t n = std::clamp<int32_t>(value->count, 0, DECIMAL_STORED_MAX - 1) + 1;
  unsigned char stored[DECIMAL_STORED_MAX];
  decimal_store(value, stored, n);
  return sqli_put_counted_bytes(stored, n, s);
}

int sqli_put_blob_desc(const blob_descriptor* desc, sqli_stream* s) {
  unsigned char b[BLOB_DESCRIPTOR_WIRE_SIZE];
  rt_desc_to_net(desc, b);
  return put_fixed(b, BLOB_DESCRIPTOR_WIRE_SIZE, s);
}

// The result is 0 to 255, so a failed receive reads as 255 and not as a negative number.
int sqli_get_byte(sqli_stream* s) {
  unsigned char b;
  get_fixed(&b, 1, s);
  return b;
}

// The cast restores the sign: FF FE is 65534 unsigned and -2 here. After a failed receive the
// result is -1.
int16_t sqli_get_short(sqli_stream* s) { return static_cast<int16_t>(sqli_get_ushort(s)); }

uint16_t sqli_get_ushort(sqli_stream* s) {
  unsigned char b[2];
  get_fixed(b, 2, s);
  return bo::get_be16(b);
}

int32_t sqli_get_int(sqli_stream* s) {
  unsigned char b[4];
  get_fixed(b, 4, s);
  return static_cast<int32_t>(bo::get_be32(b));
}

float sqli_get_float(sqli_stream* s) {
  unsigned char b[4];
  get_fixed(b, 4, s);
  uint32_t bits = bo::get_le32(b);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

double sqli_get_double(sqli_stream* s) {
  unsigned char b[8];
  get_fixed(b, 8, s);
  uint64_t bits = bo::get_le64(b);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void sqli_get_blob_desc(blob_descriptor* desc, sqli_stream* s) {
  unsigned char b[BLOB_DESCRIPTOR_WIRE_SIZE];
  get_fixed(b, BLOB_DESCRIPTOR_WIRE_SIZE, s);
  rt_desc_from_net(b, desc);
}

void sqli_get_bytes_padded(void* dest, int32_t n, sqli_stream* s) {
  sqli_read_bytes(dest, n, s);
  if (!(n & 1)) return;
  // The pad byte may be the first one of the next buffer; sqli_get_byte then receives that buffer.
  if (s->readable > 0) {
    ++s->read_cursor;
    --s->readable;
  } else {
    sqli_get_byte(s);
  }
}

// The count is rounded up to even because the pad byte is skipped too: 257 becomes 258, read as
// 128, 128 and 2. Checking for failure on each round keeps a large announced count from looping on
// after the reply has broken off.
void sqli_skip_bytes(int32_t n, sqli_stream* s) {
  if (n <= 0) return;
  n += n & 1;
  unsigned char piece[SKIP_PIECE];
  while (n > 0 && !sqli_stream_failed(s)) {
    int32_t k = std::min<int32_t>(n, SKIP_PIECE);
    sqli_read_bytes(piece, k, s);
    n -= k;
  }
}

void sqli_skip_shorts(int32_t n, sqli_stream* s) { sqli_skip_bytes(2 * n, s); }

// Each item is a run of pieces, tag 39, a length and padded data, closed by a piece of length 0. A
// different tag returns -1 with its two bytes already consumed. A failed receive ends the loop the
// same way, since the tag then reads as -1.
int sqli_skip_tagged(int32_t count, sqli_stream* s) {
  enum : int16_t { ITEM_TAG = 39 };
  for (int32_t i = 0; i < count; ++i) {
    for (;;) {
      if (sqli_get_short(s) != ITEM_TAG) return -1;
      uint16_t length = sqli_get_ushort(s);
      if (length == 0) break;
      sqli_skip_bytes(length, s);
    }
  }
  return 0;
}
