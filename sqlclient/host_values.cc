// Host variables and value records: a value into a host variable, a host
// variable described as a value, indicator variables.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "values/values.h"

namespace {

// The largest finite float and the smallest positive one, written as doubles so that a value can
// be checked before it is narrowed.
constexpr double SMALLFLOAT_MAX = 3.4028234663852886e38;
constexpr double SMALLFLOAT_MIN = 1.401298464324817e-45;
constexpr int16_t TYPE_FLAGS = 0x0700;
constexpr int16_t SHORT_NULL = INT16_MIN;
// Length words given to value records made from integers: this one for 16-bit values, the next for
// 32-bit ones.
constexpr uint16_t SHORT_LENGTH_WORD = 0x0500;
constexpr uint16_t LONG_LENGTH_WORD = 0x0A00;
constexpr int LOCATOR_SIZE = static_cast<int>(sizeof(blob_locator));

bool is_char_sql(int t) {
  return t == SQLT_CHAR || t == SQLT_NCHAR || t == SQLT_VARCHAR || t == SQLT_NVARCHAR;
}

// Must hold before a decimal from host memory goes into a record, since later code relies on the
// count to walk the digits.
bool decimal_well_formed(const decimal_value* d) {
  return d->count >= 0 && d->count <= DECIMAL_MAX_DIGITS;
}

// A value record into a character host variable of the type and length n.
int to_text(const value_record* r, char* host, int h, int n, int16_t* indicator) {
  const bool char_record = is_char_sql(r->type & SQLT_TYPE_MASK);
  const int text_length = char_record && r->v.chars.bytes ? r->v.chars.count : 0;
  // A fixed text may use all n bytes; the other types keep one for the NUL.
  int room = h == SQLI_H_FIXCHAR ? n : n - 1;
  // With a single byte only the NUL fits, so the result is an empty string and, through room -1,
  // MSG_HOST_TOO_SHORT. A length of 0 also gives room -1, but writes nothing.
  if (h != SQLI_H_FIXCHAR && n == 1) {
    host[0] = 0;
    room = -1;
  }
  int status = room < 0 ? static_cast<int>(MSG_HOST_TOO_SHORT)
                        : value_to_display_text(r, host, room, 1, static_cast<size_t>(n));
  // For cut text the indicator receives the full length: "abcdef" into 4 bytes has room for 3 and
  // sets it to 6. Otherwise it is just 1 or 0 for failure or success.
  if (char_record && room > 0 && room < text_length)
    *indicator = static_cast<int16_t>(text_length);
  else
    *indicator = status != 0 ? 1 : 0;
  if (room < 0 || h == SQLI_H_FIXCHAR) return status;
  // Where the NUL goes depends on the type. For "ab" in 6 bytes, SQLI_H_STRING puts it at index 5,
  // SQLI_H_VARCHAR at index 2, the length of the text, and SQLI_H_TRIMCHAR after the last
  // character that is not a blank.
  int end = room;
  if (h == SQLI_H_TRIMCHAR) {
    while (end > 0 && host[end - 1] == ' ') --end;
  } else if (h == SQLI_H_VARCHAR && char_record && text_length < end) {
    end = text_length;
  }
  host[end] = 0;
  return status;
}

}  // namespace

// Converts by host type and reports the outcome three ways: the return value, the value library's
// status and the indicator, if there is one. The status is cleared first because several
// conversions return the value itself and report failure only through that status.
int sqli_value_to_host(const value_record* r, void* host, int host_type, int host_length,
                       int16_t* indicator) {
  lib_set_status(0);
  int h = sqli_sqltype_to_ctype(host_type);
  int16_t ind = 0;
  int status = 0;
  if (r->null_indicator < 0) {
    int capacity = sqltype_storage_size(h, host_length);
    // For character types the declared length does not matter here: one byte is enough to hold an
    // empty string, their NULL form.
    if (h == SQLI_H_STRING || h == SQLI_H_FIXCHAR || h == SQLI_H_TRIMCHAR || h == SQLI_H_VARCHAR ||
        h == SQLI_H_FILENAME)
      capacity = 1;
    value_set_null(h, host, static_cast<size_t>(capacity));
    // The NULL is reported through the indicator when there is one. Without it the call still
    // returns 0, and only the NULL form in the variable shows it.
    if (indicator) *indicator = -1;
    return 0;
  }
  const int t = r->type & SQLT_TYPE_MASK;
  switch (h) {
    case SQLI_H_SHORT:
      // Integers and dates are stored before the status is read, so a failed conversion still
      // changes the variable. The decimal, datetime and interval cases write only on success.
      sqli_host_store(host, static_cast<int16_t>(value_to_short(r)));
      status = lib_get_status();
      break;
    case SQLI_H_LONG:
      sqli_host_store(host, value_to_long(r));
      status = lib_get_status();
      break;
    case SQLI_H_DATE:
      sqli_host_store(host, value_to_date(r));
      status = lib_get_status();
      break;
    case SQLI_H_DOUBLE:
      sqli_host_store(host, value_to_double(r));
      status = lib_get_status();
      break;
    case SQLI_H_FLOAT: {
      double d = value_to_double(r);
      status = lib_get_status();
      if (status != 0) break;
      double m = std::fabs(d);
      // The negated comparison also catches NaN, which fails every ordering test. Zero is exempt,
      // as it lies below the smallest positive float but is exact.
      if (d != 0 && (!(m <= SMALLFLOAT_MAX) || m < SMALLFLOAT_MIN))
        status = NUMTEXT_E_SMALLFLOAT;
      else
        sqli_host_store(host, static_cast<float>(d));
      break;
    }
    case SQLI_H_DECIMAL:
    case SQLI_H_MONEY: {
      decimal_value d;
      status = h == SQLI_H_DECIMAL ? value_to_decimal(r, &d) : value_to_money(r, &d);
      if (status == 0) std::memcpy(host, &d, sizeof d);
      break;
    }
    case SQLI_H_DATETIME: {
      datetime_value dt;
      // For datetimes and intervals the host length is the qualifier to convert to, not a size in
      // bytes.
      value_to_datetime(r, &dt, host_length);
      status = lib_get_status();
      if (status == 0) std::memcpy(host, &dt, sizeof dt);
      break;
    }
    case SQLI_H_INTERVAL: {
      interval_value iv;
      value_to_interval(r, &iv, host_length);
      status = lib_get_status();
      if (status == 0) std::memcpy(host, &iv, sizeof iv);
      break;
    }
    case SQLI_H_NONE:
      break;
    case SQLI_H_LOCATOR:
      // A large-object record made from a host variable points at its locator.
      if ((t == SQLT_BYTE || t == SQLT_TEXT) && r->v.chars.bytes &&
          r->v.chars.count == LOCATOR_SIZE)
        std::memcpy(host, r->v.chars.bytes, sizeof(blob_locator));
      else
        status = MSG_HOST_TYPE_MISMATCH;
      break;
    case SQLI_H_FILENAME: {
      // The record type is compared unmasked, because sqli_host_to_value stores the host code
      // itself for file names.
      if (r->type != SQLI_H_FILENAME && !is_char_sql(t)) {
        status = MSG_HOST_TYPE_MISMATCH;
        break;
      }
      int n = r->v.chars.bytes ? r->v.chars.count : 0;
      if (n > host_length) {
        status = MSG_HOST_TOO_SHORT;
        break;
      }
      // A file name is padded with blanks to the declared length and gets no NUL; one that fills
      // the length exactly is accepted.
      std::memset(host, ' ', static_cast<size_t>(host_length));
      if (n > 0) std::memcpy(host, r->v.chars.bytes, static_cast<size_t>(n));
      break;
    }
    default:
      // Returns on its own because to_text works out an indicator that may be a text length, which
      // the common ending would replace with 1 or 0.
      status = to_text(r, static_cast<char*>(host), h, host_length, &ind);
      lib_set_status(status);
      if (indicator) *indicator = ind;
      return status;
  }
  lib_set_status(status);
  if (indicator) *indicator = status != 0 ? 1 : 0;
  return status;
}

// Describes host memory as a record without copying text or locators: the record points into the
// variable, which must outlive it. Returns -1 for a type without an SQL type, for missing data
// that is not marked NULL, and for a decimal whose digit count is out of range.
int sqli_host_to_value(const void* host, int host_type, value_record* r, int host_length,
                       int16_t indicator) {
  int h = host_type == SQLI_H_INT ? SQLI_H_LONG : host_type;
  int sql = sqli_ctype_to_sqltype(h);
  if (sql < 0) return -1;
  std::memset(r, 0, sizeof *r);
  r->type = static_cast<int16_t>(sql);
  // A negative indicator skips the value altogether, so the data pointer may then be null.
  if (indicator >= 0) {
    if (!host) return -1;
    if (!sqli_host_is_null(h, host)) {
      const char* text = static_cast<const char*>(host);
      switch (h) {
        case SQLI_H_STRING:
        case SQLI_H_VARCHAR:
        case SQLT_CHAR:
        case SQLT_NCHAR:
        case SQLT_VARCHAR:
        case SQLT_NVARCHAR: {
          size_t n =
              host_length > 0 ? strnlen(text, static_cast<size_t>(host_length)) : std::strlen(text);
          r->v.chars.bytes = reinterpret_cast<const unsigned char*>(text);
          r->v.chars.count = static_cast<int32_t>(n);
          return 0;
        }
        case SQLI_H_TRIMCHAR:
          r->v.chars.bytes = reinterpret_cast<const unsigned char*>(text);
          r->v.chars.count = static_cast<int32_t>(std::strlen(text));
          return 0;
        case SQLI_H_FIXCHAR:
          r->v.chars.bytes = reinterpret_cast<const unsigned char*>(text);
          // The whole declared length is the text, trailing blanks included.
          r->v.chars.count = host_length > 0 ? host_length : 0;
          return 0;
        case SQLI_H_SHORT:
        case SQLT_SMALLINT:
          r->v.integer = sqli_host_load<int16_t>(host);
          r->length = SHORT_LENGTH_WORD;
          return 0;
        case SQLI_H_LONG:
        case SQLI_H_DATE:
        case SQLT_INTEGER:
        case SQLT_SERIAL:
        case SQLT_DATE:
          r->v.integer = sqli_host_load<int32_t>(host);
          r->length = LONG_LENGTH_WORD;
          return 0;
        case SQLI_H_FLOAT:
        case SQLT_SMALLFLOAT:
          r->v.flt = sqli_host_load<float>(host);
          return 0;
        case SQLI_H_DOUBLE:
        case SQLT_FLOAT:
          r->v.dbl = sqli_host_load<double>(host);
          return 0;
        case SQLI_H_DECIMAL:
        case SQLI_H_MONEY:
        case SQLT_DECIMAL:
        case SQLT_MONEY:
          std::memcpy(&r->v.dec, host, sizeof(decimal_value));
          if (!decimal_well_formed(&r->v.dec)) return -1;
          r->length = static_cast<uint16_t>(host_length);
          return 0;
        case SQLI_H_DATETIME:
        case SQLI_H_INTERVAL:
        case SQLT_DATETIME:
        case SQLT_INTERVAL: {
          // Intervals are read through datetime_value as well, so the two structures must keep the
          // same layout.
          datetime_value dt;
          std::memcpy(&dt, host, sizeof dt);
          if (!decimal_well_formed(&dt.dec)) return -1;
          r->v.dec = dt.dec;
          // The qualifier comes from the value itself; host_length plays no part here.
          r->length = static_cast<uint16_t>(dt.qualifier);
          return 0;
        }
        case SQLI_H_LOCATOR:
        case SQLT_BYTE:
        case SQLT_TEXT:
          // The locator's own column type decides, and anything other than TEXT is treated as
          // BYTE.
          r->type = static_cast<int16_t>(
              static_cast<const blob_locator*>(host)->column_type == SQLT_TEXT ? SQLT_TEXT
                                                                               : SQLT_BYTE);
          r->v.chars.bytes = static_cast<const unsigned char*>(host);
          // This exact size is how sqli_value_to_host recognises a record that points at a
          // locator.
          r->v.chars.count = LOCATOR_SIZE;
          return 0;
        case SQLI_H_FILENAME:
          r->type = SQLI_H_FILENAME;
          r->v.chars.bytes = reinterpret_cast<const unsigned char*>(text);
          r->v.chars.count = host_length;
          return 0;
        default:
          return 0;
      }
    }
  }
  // NULL.
  r->null_indicator = -1;
  // A NULL text keeps its address with a count of 0, while large objects carry a NULL flag of
  // their own besides the indicator.
  if (is_char_sql(sql) && host) {
    r->v.chars.bytes = static_cast<const unsigned char*>(host);
    r->v.chars.count = 0;
  } else if (sql == SQLT_BYTE || sql == SQLT_TEXT) {
    r->v.blob.tail16[1] = BLOB_FLAG_NULL;
  }
  return 0;
}

// The two-byte indicator wins over the typed one. The flag starts at 0, so a typed indicator that
// is absent or cannot be converted means not NULL.
int16_t sqli_value_null_flag(const sqli_value* v) {
  if (v->indicator) return *v->indicator;
  int16_t flag = 0;
  sqli_indicator_get(v->indicator_type, v->indicator_data, v->indicator_length, &flag);
  return flag;
}

int sqli_host_value_record(const sqli_value* v, value_record* r) {
  int h = v->type & ~TYPE_FLAGS;
  if (h >= 200) return -1;
  return sqli_host_to_value(v->data, h, r, v->length, sqli_value_null_flag(v));
}

// The value library's status is left at what the store returns.
int sqli_store_host(const value_record* r, sqli_value* v, int16_t* indicator) {
  return sqli_value_to_host(r, v->data, v->type & ~TYPE_FLAGS, v->length, indicator);
}

void sqli_indicator_get(int16_t type, const void* data, int16_t length, int16_t* null_flag) {
  // On this and the other early returns *null_flag keeps its value, so the caller must set it
  // beforehand.
  if (length == 0 || !data) return;
  sqli_value iv{};
  iv.type = type;
  iv.length = length;
  iv.data = const_cast<void*>(data);
  int16_t zero = 0;
  // Marks the indicator variable itself as present, so sqli_value_null_flag answers at once and
  // the value is read.
  iv.indicator = &zero;
  value_record r;
  if (sqli_host_value_record(&iv, &r) != 0) return;
  unsigned char form[2];
  // The conversion yields a stored SMALLINT, high byte first, which is put together below: an
  // INTEGER of -1 arrives as FF FF and becomes -1 again.
  if (value_convert(&r, form, SQLT_SMALLINT, 2, sizeof form) != 0) return;
  *null_flag = static_cast<int16_t>((form[0] << 8) | form[1]);
}

int sqli_indicator_put(int16_t null_flag, int16_t type, void* data, int16_t length) {
  if (length == 0 || !data) return 0;
  int h = type & ~TYPE_FLAGS;
  if (h == SQLT_SMALLINT || h == SQLI_H_SHORT) {
    sqli_host_store(data, null_flag);
    return 0;
  }
  if (h == SQLT_INTEGER || h == SQLI_H_LONG || h == SQLI_H_INT) {
    // The cast keeps the sign, so -1 remains negative in the wider variable.
    sqli_host_store(data, static_cast<int32_t>(null_flag));
    return 0;
  }
  value_record r;
  // INT16_MIN is also the NULL of a SMALLINT, so it has to travel as a NULL record rather than as
  // a number.
  if (null_flag == SHORT_NULL) {
    value_record_init_null(&r, SQLT_SMALLINT);
  } else {
    std::memset(&r, 0, sizeof r);
    r.type = SQLT_SMALLINT;
    r.length = SHORT_LENGTH_WORD;
    r.v.integer = null_flag;
  }
  sqli_value iv{};
  iv.type = type;
  iv.length = length;
  iv.data = data;
  // Only the NULL branch of sqli_value_to_host makes this negative for such a record, so the error
  // below arises just for a flag of INT16_MIN.
  int16_t needs = 0;
  sqli_store_host(&r, &iv, &needs);
  if (needs < 0) return MSG_INDICATOR_NEEDED;
  return 0;
}
