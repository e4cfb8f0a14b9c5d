// Typed values and the decoding of one fetched column. Every read is bounded
// by the column's width and the bytes left in the row.
#include <cstring>

#include "oslib/oslib.h"
#include "platform/byteorder.h"
#include "values/values.h"

// Builds value records, either as typed nulls or from the bytes of a fetched column.
// value_from_fetch_buffer zeroes the record, sets its type and lets decode_present fill in the
// value; a false result becomes a null indicator of -1, whether the column held a null pattern or
// too few bytes remained. Character values point into the row buffer and are not copied, so that
// buffer must outlive the record.
void value_record_init_null(value_record* r, int type_word) {
  std::memset(r, 0, sizeof *r);
  r->null_indicator = -1;
  r->v.blob.tail16[1] = BLOB_FLAG_NULL;
  r->type = static_cast<int16_t>(type_word & SQLT_FLAGS_CLEAR);
}

namespace {

// Bytes of the stored form of a DECIMAL, MONEY, DATETIME or INTERVAL column.
std::size_t stored_width(int type, int length_word) {
  int p = (length_word >> 8) & 0xff;
  int s = (type == SQLT_DATETIME || type == SQLT_INTERVAL) ? length_word & 0xf : length_word & 0xff;
  // The high byte is p and the low part s; an odd s adds one before halving. For a DECIMAL, 0x0A02
  // gives (10 + 0 + 3) / 2 = 6 bytes and 0x0A03 gives 7.
  return static_cast<std::size_t>((p + (s & 1) + 3) / 2);
}

// Decodes a column whose bytes are all present; false when it is null.
bool decode_present(const unsigned char* b, std::size_t avail, int type, int length_word,
                    value_record* r) {
  switch (type) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
      if (length_word > INT16_MAX || static_cast<std::size_t>(length_word) > avail) return false;
      r->v.chars.bytes = b;
      r->v.chars.count = length_word;
      // A leading zero byte marks a null CHAR, so b[0] is read only once the length is known to be
      // positive.
      return length_word > 0 && b[0] != 0;
    case SQLT_SMALLINT:
      if (avail < 2) return false;
      r->length = 0x0500;
      r->v.integer = static_cast<int16_t>(bo::get_be16(b));
      return r->v.integer != INT16_MIN;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      if (avail < 4) return false;
      r->length = 0x0A00;
      r->v.integer = static_cast<int32_t>(bo::get_be32(b));
      return r->v.integer != INT32_MIN;
    case SQLT_FLOAT: {
      r->length = 0x10FF;
      if (avail < 8) return false;
      // Floating columns are stored low byte first, unlike the integers above.
      uint64_t bits = bo::get_le64(b);
      double d;
      std::memcpy(&d, &bits, 8);
      if (double_is_null(d)) return false;
      r->v.dbl = d;
      return true;
    }
    case SQLT_SMALLFLOAT: {
      r->length = 0x08FF;
      if (avail < 4) return false;
      uint32_t bits = bo::get_le32(b);
      float f;
      std::memcpy(&f, &bits, 4);
      if (float_is_null(f)) return false;
      r->v.flt = f;
      return true;
    }
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL: {
      r->length = static_cast<uint16_t>(length_word);
      std::size_t n = stored_width(type, length_word);
      if (n > avail) {
        // The decimal itself is made null as well, for readers that look at it and not at the
        // indicator.
        decimal_set_null(&r->v.dec);
        return false;
      }
      decimal_load(b, static_cast<int>(n), &r->v.dec);
      return !decimal_is_null(&r->v.dec);
    }
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: {
      if (avail < 1) return false;
      int n = b[0];
      int maximum = length_word & 0xff;
      // A maximum of 0 means no limit. With a maximum of 20, a length byte of 25 is cut to 20.
      int count = maximum != 0 && n > maximum ? maximum : n;
      if (static_cast<std::size_t>(count) > avail - 1) return false;
      r->v.chars.bytes = b + 1;
      r->v.chars.count = count;
      // One zero byte is the null VARCHAR; a count of 0 is an empty string that is not null.
      return !(count == 1 && b[1] == 0);
    }
    case SQLT_BYTE:
    case SQLT_TEXT:
      if (avail < BLOB_DESCRIPTOR_WIRE_SIZE) return false;
      rt_desc_from_net(b, &r->v.blob);
      return (r->v.blob.tail16[1] & BLOB_FLAG_NULL) == 0;
    default:
      return true;
  }
}

}  // namespace

int value_from_fetch_buffer(const unsigned char* bytes, std::size_t avail, int type_word,
                            int length_word, value_record* r) {
  std::memset(r, 0, sizeof *r);
  int type = type_word & SQLT_TYPE_MASK;
  r->type = static_cast<int16_t>(type);
  // Drops any sign extension, so lengths run from 0 to 65535 and the comparisons with avail stay
  // unsigned.
  length_word &= 0xffff;
  // These types have no decoding: the record keeps its zeroed value and is not marked null.
  if (type > SQLT_NVARCHAR || type == SQLT_NULL) {
    r->length = static_cast<uint16_t>(length_word);
    return 0;
  }
  if (!decode_present(bytes, avail, type, length_word, r)) r->null_indicator = -1;
  return 0;
}
