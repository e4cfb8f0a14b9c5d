// Writing a typed value in the stored column form of a target SQL type.
#include <cmath>
#include <cstring>

#include "platform/byteorder.h"
#include "values/lib_context.h"
#include "values/values.h"

namespace {

constexpr int NOT_NULL_FLAG = 0x100;
// The largest finite float and the smallest positive one, held as doubles so the range test runs
// before narrowing.
constexpr double SMALLFLOAT_MAX = 3.4028234663852886e38;
constexpr double SMALLFLOAT_MIN = 1.401298464324817e-45;

bool is_char_type(int t) {
  return t == SQLT_CHAR || t == SQLT_NCHAR || t == SQLT_VARCHAR || t == SQLT_NVARCHAR;
}

// Copies at most room bytes of a character value, blank-padded to room;
// the bytes of a character cut at the end become blanks. The count copied.
int copy_chars(const value_record* v, unsigned char* out, int room) {
  int count = v->v.chars.bytes ? v->v.chars.count : 0;
  if (count < 0) count = 0;
  int n = count < room ? count : room;
  if (n > 0) std::memcpy(out, v->v.chars.bytes, static_cast<std::size_t>(n));
  if (room > n) std::memset(out + n, ' ', static_cast<std::size_t>(room - n));
  if (count > room && client_is_multibyte()) {
    // A character may straddle the cut. If room is 5 and a two-byte character starts at the last
    // byte, inside is 1 and out[4] becomes a blank. The returned count still includes the blanked
    // byte.
    int inside = client_char_offset(reinterpret_cast<const char*>(v->v.chars.bytes), count, room);
    std::memset(out + room - inside, ' ', static_cast<std::size_t>(inside));
  }
  return n;
}

// Writes the column form; sets *wrote_null when the value written is null.
int write_form(const value_record* v, unsigned char* out, int t, int w, bool* wrote_null) {
  const bool null = v->null_indicator < 0;
  const int vt = v->type & SQLT_TYPE_MASK;
  switch (t) {
    case SQLT_CHAR:
    case SQLT_NCHAR: {
      // An empty character value is stored as null too. The null form is a NUL followed by blanks,
      // which sets it apart from an all-blank text.
      if (null || (is_char_type(vt) && v->v.chars.count == 0)) {
        *wrote_null = true;
        if (w > 0) {
          out[0] = '\0';
          std::memset(out + 1, ' ', static_cast<std::size_t>(w - 1));
        }
        return 0;
      }
      if (is_char_type(vt)) {
        copy_chars(v, out, w);
        return 0;
      }
      if (w == 0) return VALUE_E_NOFIT;
      return value_to_display_text(v, reinterpret_cast<char*>(out), w, 1,
                                   static_cast<std::size_t>(w));
    }
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: {
      // Only the low byte is the maximum size: 0x0a14 allows 20 bytes.
      const int m = w & 0xff;
      // A null is stored as length 1 and a zero byte. A value of one NUL byte would look the same
      // in the column, so it counts as null.
      if (null || (is_char_type(vt) && v->v.chars.count == 1 && v->v.chars.bytes &&
                   v->v.chars.bytes[0] == '\0')) {
        *wrote_null = true;
        out[0] = 1;
        std::memset(out + 1, 0, static_cast<std::size_t>(m));
        return 0;
      }
      if (is_char_type(vt)) {
        int n = copy_chars(v, out + 1, m);
        out[0] = static_cast<unsigned char>(n);
        return 0;
      }
      if (m == 0) return VALUE_E_NOFIT;
      int rc = value_to_display_text(v, reinterpret_cast<char*>(out + 1), m, 1,
                                     static_cast<std::size_t>(m));
      // The text starts at out[1], so out[len] is its last byte and len ends as the length without
      // trailing blanks.
      int len = m;
      while (len > 0 && out[len] == ' ') --len;
      out[0] = static_cast<unsigned char>(len);
      return rc;
    }
    case SQLT_SMALLINT: {
      // Null is the reserved value -32768, so the flag follows the converted number, not the
      // indicator.
      int32_t s = value_to_short(v);
      *wrote_null = s == -32768;
      bo::put_be16(out, static_cast<uint16_t>(static_cast<int16_t>(s)));
      // The converter returns just the number; its error is read from the thread's status, which
      // value_convert clears beforehand.
      return lib_get_status();
    }
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE: {
      int32_t l = t == SQLT_DATE ? value_to_date(v) : value_to_long(v);
      *wrote_null = l == INT32_MIN;
      bo::put_be32(out, static_cast<uint32_t>(l));
      return lib_get_status();
    }
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT: {
      int is_null = 0;
      double d = value_to_double_or_null(v, &is_null);
      int rc = lib_get_status();
      if (rc != 0) return rc;
      *wrote_null = is_null != 0;
      if (t == SQLT_FLOAT) {
        if (is_null) {
          std::memset(out, 0xff, 8);
        } else {
          uint64_t bits;
          std::memcpy(&bits, &d, 8);
          // Floating values are stored low byte first, unlike the integers above.
          bo::put_le64(out, bits);
        }
        return 0;
      }
      if (is_null) {
        std::memset(out, 0xff, 4);
        return 0;
      }
      double magnitude = std::fabs(d);
      // The negated comparison also refuses a NaN. Nonzero values too small for a float are
      // refused rather than stored as 0.
      if (d != 0 && (!(magnitude <= SMALLFLOAT_MAX) || magnitude < SMALLFLOAT_MIN)) {
        return NUMTEXT_E_SMALLFLOAT;
      }
      float f = static_cast<float>(d);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      bo::put_le32(out, bits);
      return 0;
    }
    case SQLT_DECIMAL:
    case SQLT_MONEY: {
      decimal_value d;
      decimal_set_null(&d);
      int rc = t == SQLT_DECIMAL ? value_to_decimal(v, &d) : value_to_money(v, &d);
      if (rc != 0) return rc;
      if (null || decimal_is_null(&d)) {
        *wrote_null = true;
        decimal_set_null(&d);
      } else if (decimal_fit_precision(&d, w) != 0) {
        return DECIMAL_E_PRECISION;
      }
      return decimal_store(&d, out, decimal_stored_size(w));
    }
    case SQLT_DATETIME:
    case SQLT_INTERVAL: {
      decimal_value d;
      if (t == SQLT_DATETIME) {
        datetime_value dt;
        value_to_datetime(v, &dt, w);
        d = dt.dec;
      } else {
        interval_value iv;
        value_to_interval(v, &iv, w);
        d = iv.dec;
      }
      int rc = lib_get_status();
      if (rc != 0) return rc;
      *wrote_null = decimal_is_null(&d);
      return decimal_store(&d, out, decimal_stored_size(w));
    }
    case SQLT_BYTE:
    case SQLT_TEXT: {
      value_record null_blob;
      const value_record* src = v;
      if (null) {
        // A fresh null descriptor is written, so nothing from the source's blob fields reaches the
        // column.
        value_record_init_null(&null_blob, t);
        src = &null_blob;
        *wrote_null = true;
      }
      rt_desc_to_net(&src->v.blob, out);
      return 0;
    }
    default:
      return 0;  // code 9: nothing is written
  }
}

}  // namespace

// Tests run before anything is written: null against NOT NULL, blob against non-blob, then room in
// the column. These refusals return their code without changing the thread's status.
int value_convert(const value_record* v, unsigned char* column, int type_word, int length_word,
                  std::size_t capacity) {
  lib_thread_context* context = lib_context();
  if (context == nullptr) return VALUE_E_NOMEM;
  const bool null = v->null_indicator < 0;
  const int t = type_word & SQLT_TYPE_MASK;
  if (null && (type_word & NOT_NULL_FLAG)) return VALUE_E_NOTNULL;
  if (!null && sqltype_is_blob(v->type & SQLT_TYPE_MASK) != sqltype_is_blob(t)) return DT_E_BLOB;
  // write_form does no bounds checks of its own and relies on this one.
  if (capacity < static_cast<std::size_t>(sqltype_column_size(t, length_word)))
    return VALUE_E_NOFIT;
  context->status = 0;
  bool wrote_null = false;
  int rc = write_form(v, column, t, length_word, &wrote_null);
  // Some nulls show up only while writing, such as an empty text for a NOT NULL CHAR. The column
  // already holds the null form by then, but the call still fails.
  if (rc == 0 && wrote_null && (type_word & NOT_NULL_FLAG)) rc = VALUE_E_NOTNULL;
  context->status = rc;
  return rc;
}
