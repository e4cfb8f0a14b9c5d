// One host variable in the stored form of a column, for the rows of an
// insert cursor. Matching types are written directly; every other pair goes
// through the value library's conversion.
#include <cstdint>
#include <cstring>

#include "messages/message_numbers.h"
#include "platform/byteorder.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "values/values.h"

namespace {

// These bits are flags on top of the host type code and are masked off before the code is
// compared, so 0x0164 is treated as 0x64, host type 100.
enum : int16_t { TYPE_FLAGS = 0x0700 };

// Bytes of the text that fit room, stepping back over a character cut at
// the end.
int32_t fitting(const char* text, int32_t n, int32_t room) {
  // Text that fits is returned whole. Only in a multibyte locale can a cut split a character: with
  // room 3 and a two-byte character starting at byte 2, the result is 2.
  if (n <= room) return n;
  if (!client_is_multibyte()) return room;
  return room - client_char_offset(text, n, room);
}

// The text of a character host variable: its NUL-terminated length within
// the declared length, or the declared length for a fixed one.
int32_t text_length(const sqli_value* v, int h) {
  const char* text = static_cast<const char*>(v->data);
  // A fixed host text has no terminator, so its blanks count and a negative declared length
  // becomes 0. For the other types a length that is not positive means the NUL alone ends the
  // text.
  if (h == SQLI_H_FIXCHAR) return v->length > 0 ? v->length : 0;
  if (v->length > 0) return static_cast<int32_t>(strnlen(text, static_cast<size_t>(v->length)));
  return static_cast<int32_t>(std::strlen(text));
}

// Writes the stored form directly; 0, 1 when the pair has no direct form,
// or a negative error.
int direct(const sqli_value* v, int h, bool null, unsigned char* dest, int type, int length,
           bool ansi) {
  const char* text = static_cast<const char*>(v->data);
  switch (type) {
    case SQLT_CHAR:
    case SQLT_NCHAR: {
      // Leaves before length - 1 below could wrap to a huge size_t.
      if (length <= 0) return 0;
      if (null) {
        // A NULL CHAR is a zero byte followed by blanks; CHAR(5) gets the zero and four blanks.
        dest[0] = 0;
        std::memset(dest + 1, ' ', static_cast<size_t>(length - 1));
        return 0;
      }
      int32_t n = text_length(v, h);
      int32_t k = fitting(text, n, length);
      // Cut text is an error only in an ANSI database, and is found before anything is written;
      // elsewhere the text is shortened without notice.
      if (k < n && ansi) return MSG_CHAR_TRUNCATED;
      std::memcpy(dest, text, static_cast<size_t>(k));
      std::memset(dest + k, ' ', static_cast<size_t>(length - k));
      return 0;
    }
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: {
      // Only the low byte of the length word is the maximum, so 0x0305 allows 5 bytes of text. The
      // column takes one byte more, for the length in front.
      int32_t max = length & 0xFF;
      std::memset(dest, 0, static_cast<size_t>(max) + 1);
      if (null) {
        // NULL is length 1 with a zero byte as its text; the memset has already supplied that
        // zero.
        dest[0] = 1;
        return 0;
      }
      int32_t n = text_length(v, h);
      int32_t k = fitting(text, n, max);
      if (k < n && ansi) return MSG_CHAR_TRUNCATED;
      dest[0] = static_cast<unsigned char>(k);
      std::memcpy(dest + 1, text, static_cast<size_t>(k));
      return 0;
    }
    case SQLT_SMALLINT:
      bo::put_be16(dest,
                   static_cast<uint16_t>(null ? INT16_MIN : sqli_host_load<int16_t>(v->data)));
      return 0;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      bo::put_be32(dest,
                   static_cast<uint32_t>(null ? INT32_MIN : sqli_host_load<int32_t>(v->data)));
      return 0;
    case SQLT_FLOAT:
      if (null) {
        std::memset(dest, 0xFF, 8);
      } else {
        // The bits are moved as an integer, so the value is not altered. Floating types are stored
        // little-endian, unlike the big-endian integers above.
        uint64_t bits = sqli_host_load<uint64_t>(v->data);
        bo::put_le64(dest, bits);
      }
      return 0;
    case SQLT_SMALLFLOAT:
      if (null) {
        std::memset(dest, 0xFF, 4);
      } else {
        bo::put_le32(dest, sqli_host_load<uint32_t>(v->data));
      }
      return 0;
    case SQLT_DECIMAL:
    case SQLT_MONEY: {
      decimal_value d;
      if (null) {
        decimal_set_null(&d);
      } else {
        d = sqli_host_load<decimal_value>(v->data);
        // The count comes from the host program's memory, so it is checked before the decimal
        // functions work with the digits.
        if (d.count < 0 || d.count > DECIMAL_MAX_DIGITS) return MSG_HOST_TYPE_UNSUPPORTED;
        if (decimal_fit_precision(&d, length) != 0) return DECIMAL_E_PRECISION;
      }
      int rc = decimal_store(&d, dest, decimal_stored_size(length));
      // A positive result must become 0, because 1 would tell the caller that the pair has no
      // direct form.
      return rc < 0 ? rc : 0;
    }
    default:
      return 1;
  }
}

// With a cursor, the error and the return value are left to sqli_put_error; without one the code
// is raised and the result is -1.
int fail(sqli_statement* cursor, int code, sqli_client_state* state) {
  if (cursor) return sqli_put_error(cursor, code, state);
  sqli_raise(code);
  return -1;
}

}  // namespace

int sqli_value_to_row(sqli_statement* cursor, const sqli_value* v, unsigned char* dest,
                      int column_type, int column_length, sqli_client_state* state) {
  const int16_t null_flag = sqli_value_null_flag(v);
  const int h = v->type & ~TYPE_FLAGS;
  const int type = column_type & SQLT_TYPE_MASK;
  int sql = -1;
  if (h <= SQLT_NVARCHAR)
    sql = h;
  else if (h >= SQLI_H_STRING && h <= SQLI_H_FILENAME)
    sql = sqli_ctype_to_sqltype(h);
  else if (h < 200)
    return fail(cursor, MSG_HOST_TYPE_UNSUPPORTED, state);
  // A null data pointer takes the conversion path, which accepts it only when the indicator is
  // negative. The same path serves differing types and those for which direct returns 1.
  if (sql == type && v->data) {
    // Either a negative indicator or the variable's own NULL form makes the value NULL, so an
    // empty string is stored in a CHAR column as NULL.
    bool null = null_flag < 0 || sqli_host_is_null(h, v->data);
    int rc = direct(v, h, null, dest, type, column_length, sqli_ansi_database(state) != 0);
    if (rc == 0) return 0;
    if (rc < 0) return fail(cursor, rc, state);
  }
  value_record r;
  if (sqli_host_value_record(v, &r) != 0) return fail(cursor, MSG_HOST_TYPE_UNSUPPORTED, state);
  int size = sqltype_column_size(type, column_length);
  int rc = value_convert(&r, dest, column_type, column_length, static_cast<size_t>(size));
  if (rc != 0) return fail(cursor, rc, state);
  return 0;
}
