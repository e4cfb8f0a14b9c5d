// Reading a typed value as a SMALLINT, INTEGER, DATE, double, DECIMAL or
// MONEY amount. The outcome is left in the thread's last conversion status.
#include <cstdlib>
#include <cstring>

#include "values/number_text_internal.h"
#include "values/values.h"

namespace {

// Converts one value_record to the type a caller asks for, choosing the route by its type code
// with the flag bits masked off. Text and decimal, money or floating values bound for an integer
// go through decimal_of and then decimal_to_long, unless plain_text_to_long already accepts the
// text. long_of sets the status only on failure, so its public callers clear it first. A failed
// read usually gives the target's null value or 0, but some range failures still return the
// number, so the status decides whether the result counts.
constexpr int32_t LONG_NULL = INT32_MIN;
constexpr int32_t SHORT_NULL = -32768;
constexpr int MONEY_TEXT_MAX = 80;

bool is_char_type(int t) {
  return t == SQLT_CHAR || t == SQLT_NCHAR || t == SQLT_VARCHAR || t == SQLT_NVARCHAR;
}

int type_of(const value_record* v) { return v->type & SQLT_TYPE_MASK; }

bool is_null(const value_record* v) { return v->null_indicator < 0; }

// The bytes of a character value as a terminated text: a 40-byte area, or
// an allocated one for longer values.
struct work_text {
  char small[40];
  char* text = small;
  bool make(const value_record* v) {
    int count = v->v.chars.count > 0 && v->v.chars.bytes ? v->v.chars.count : 0;
    // One byte is kept for the terminator: 39 bytes fit in small, 40 already need an allocation.
    if (count >= static_cast<int>(sizeof small)) {
      text = static_cast<char*>(std::malloc(static_cast<std::size_t>(count) + 1));
      if (text == nullptr) return false;
    }
    if (count > 0) std::memcpy(text, v->v.chars.bytes, static_cast<std::size_t>(count));
    text[count] = '\0';
    return true;
  }
  ~work_text() {
    if (text != small) std::free(text);
  }
};

bool says_today(const value_record* v) {
  const unsigned char* b = v->v.chars.bytes;
  int count = v->v.chars.count;
  if (b == nullptr || count < 5 || std::memcmp(b, "today", 5) != 0) return false;
  // A zero byte may follow the word, but "today" padded with a space does not match and is parsed
  // as an ordinary date.
  return count == 5 || b[5] == '\0';
}

int decimal_of(const value_record* v, decimal_value* result, bool money) {
  if (is_null(v)) {
    result->sign = -1;
    return 0;
  }
  switch (type_of(v)) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: {
      if (v->v.chars.bytes == nullptr) return 0;
      const char* text = reinterpret_cast<const char*>(v->v.chars.bytes);
      int count = v->v.chars.count > 0 ? v->v.chars.count : 0;
      char plain[MONEY_TEXT_MAX + 1];
      if (money) {
        // At most 80 bytes are handed over, and plain holds one more for the terminator. The
        // stripped text then replaces the original for the parse below.
        if (money_text_strip(text, count < MONEY_TEXT_MAX ? count : MONEY_TEXT_MAX, plain,
                             sizeof plain) != 0) {
          return NUMTEXT_E_BADCHAR;
        }
        text = plain;
        count = static_cast<int>(std::strlen(plain));
      }
      // Empty text, or money text with nothing left after stripping, is a null decimal and not an
      // error.
      if (count == 0) {
        decimal_set_null(result);
        return 0;
      }
      return text_to_decimal(text, count, result) != 0 ? NUMTEXT_E_BADCHAR : 0;
    }
    case SQLT_SMALLINT:
      return decimal_from_short(static_cast<int16_t>(v->v.integer), result);
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      return decimal_from_long(v->v.integer, result);
    case SQLT_FLOAT:
      return decimal_from_double(v->v.dbl, result);
    case SQLT_SMALLFLOAT:
      return decimal_from_float(v->v.flt, result);
    case SQLT_DECIMAL:
    case SQLT_MONEY:
      *result = v->v.dec;
      return 0;
    case SQLT_BYTE:
    case SQLT_TEXT:
      decimal_set_null(result);
      return DT_E_BLOB;
    default:
      return DT_E_CONVERSION;
  }
}

int32_t long_of(const value_record* v) {
  if (is_null(v)) return LONG_NULL;
  const int t = type_of(v);
  switch (t) {
    case SQLT_SMALLINT:
      return v->v.integer;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      // An INTEGER can hold the null pattern while its indicator says not null. The status tells
      // that apart from a real null, which returns the same number with status 0.
      if (v->v.integer == LONG_NULL) lib_set_status(NUMTEXT_E_LONGRANGE);
      return v->v.integer;
    case SQLT_BYTE:
    case SQLT_TEXT:
      lib_set_status(DT_E_BLOB);
      return LONG_NULL;
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
    case SQLT_NULL:
      lib_set_status(DT_E_CONVERSION);
      return LONG_NULL;
    default:
      break;
  }
  if (!is_char_type(t) && t != SQLT_FLOAT && t != SQLT_SMALLFLOAT && t != SQLT_DECIMAL &&
      t != SQLT_MONEY) {
    lib_set_status(DT_E_CONVERSION);
    return LONG_NULL;
  }
  int32_t plain = 0;
  // Tried first to spare simple text the decimal route; text it declines is parsed again as a
  // decimal below.
  if (is_char_type(t) && v->v.chars.bytes != nullptr &&
      plain_text_to_long(reinterpret_cast<const char*>(v->v.chars.bytes), v->v.chars.count, &plain))
    return plain;
  decimal_value d;
  int rc = decimal_of(v, &d, false);
  if (rc != 0) {
    lib_set_status(is_char_type(t) ? NUMTEXT_E_BADCHAR : rc);
    return LONG_NULL;
  }
  // For text without bytes decimal_of returns 0 and leaves d unset, so this must return before d
  // is read.
  if (is_char_type(t) && v->v.chars.bytes == nullptr) return LONG_NULL;
  int32_t result = LONG_NULL;
  if (decimal_to_long(&d, &result) != 0) {
    lib_set_status(NUMTEXT_E_LONGRANGE);
    return LONG_NULL;
  }
  return result;
}

}  // namespace

int32_t value_to_long(const value_record* v) {
  lib_set_status(0);
  return long_of(v);
}

int32_t value_to_short(const value_record* v) {
  lib_set_status(0);
  if (is_null(v)) return SHORT_NULL;
  const int t = type_of(v);
  if (t == SQLT_INTERVAL || t == SQLT_NULL) {
    lib_set_status(DT_E_CONVERSION);
    return SHORT_NULL;
  }
  // A SMALLINT is taken directly. Other types pass through long_of, whose failure status is tested
  // next.
  int32_t value = t == SQLT_SMALLINT ? v->v.integer : long_of(v);
  if (lib_get_status() != 0) return t == SQLT_SMALLINT ? value : SHORT_NULL;
  // Text without bytes arrives here as LONG_NULL with status 0; it becomes a null SMALLINT instead
  // of a range error.
  if (value == LONG_NULL && t != SQLT_SMALLINT) return SHORT_NULL;
  // -32768 is excluded because it is the null pattern. An INTEGER of 40000 sets the range status
  // and is still returned as 40000.
  if (value < -32767 || value > 32767) lib_set_status(NUMTEXT_E_SHORTRANGE);
  return value;
}

int32_t value_to_date(const value_record* v) {
  lib_set_status(0);
  if (is_null(v)) return DATE_NULL;
  int32_t day = DATE_NULL;
  const int t = type_of(v);
  if (is_char_type(t)) {
    // Tested before any copy is made, since the word needs the current day and not a date parse.
    if (says_today(v)) {
      if (today_day_number(&day) != 0) {
        lib_set_status(VALUE_E_NOMEM);
        return DATE_NULL;
      }
    } else {
      work_text w;
      if (!w.make(v)) {
        lib_set_status(VALUE_E_NOMEM);
        return DATE_NULL;
      }
      int rc = text_to_date(w.text, &day);
      if (rc != 0) {
        lib_set_status(rc);
        return DATE_NULL;
      }
    }
  } else if (t == SQLT_DATETIME) {
    // A DATETIME keeps its digits in the decimal member; length carries the qualifier word needed
    // to interpret them.
    int rc = datetime_to_day_number(&v->v.dec, static_cast<int16_t>(v->length), &day);
    if (rc != 0) {
      lib_set_status(rc);
      return DATE_NULL;
    }
  } else if (t == SQLT_INTERVAL || t == SQLT_NULL) {
    lib_set_status(DT_E_CONVERSION);
    return DATE_NULL;
  } else {
    day = long_of(v);
    if (lib_get_status() != 0) return day;
  }
  // DATE_NULL is exempt, as a null date is a valid outcome. Any other day outside the range is
  // returned with the error status set.
  if (day != DATE_NULL && (day < DATE_FIRST_DAY || day > DATE_LAST_DAY)) {
    lib_set_status(DATE_E_DAYNUM);
  }
  return day;
}

// The null indicator is not consulted here; value_to_double_or_null tests it before calling.
double value_to_double(const value_record* v) {
  lib_set_status(0);
  const int t = type_of(v);
  switch (t) {
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      return v->v.integer;
    case SQLT_FLOAT:
      return v->v.dbl;
    case SQLT_SMALLFLOAT:
      return v->v.flt;
    case SQLT_DECIMAL:
    case SQLT_MONEY: {
      double result = 0;
      // Every decimal conversion failure is reported as an exponent range error, whatever code
      // came back.
      if (decimal_to_double(&v->v.dec, &result) != 0) lib_set_status(NUMTEXT_E_EXPRANGE);
      return result;
    }
    case SQLT_BYTE:
    case SQLT_TEXT:
      lib_set_status(DT_E_BLOB);
      return 0;
    default:
      break;
  }
  if (!is_char_type(t)) {
    lib_set_status(DT_E_CONVERSION);
    return 0;
  }
  work_text w;
  if (!w.make(v)) {
    lib_set_status(VALUE_E_NOMEM);
    return 0;
  }
  double result = 0;
  int rc = text_to_double(w.text, &result);
  if (rc != 0) lib_set_status(rc);
  return result;
}

double value_to_double_or_null(const value_record* v, int* null_flag) {
  bool blank = false;
  if (is_char_type(type_of(v)) && !is_null(v)) {
    // Text counts as blank until a byte other than a space is found, so empty text and text
    // without bytes are null too, while "  7" goes on to be parsed.
    blank = true;
    const unsigned char* b = v->v.chars.bytes;
    for (int i = 0; b != nullptr && i < v->v.chars.count; ++i) {
      if (b[i] != ' ') {
        blank = false;
        break;
      }
    }
  }
  if (is_null(v) || blank) {
    // value_to_double is not called on this path, so an earlier call's status has to be cleared
    // here.
    lib_set_status(0);
    *null_flag = 1;
    return 0;
  }
  *null_flag = 0;
  return value_to_double(v);
}

int value_to_decimal(const value_record* v, decimal_value* result) {
  int rc = decimal_of(v, result, false);
  lib_set_status(rc);
  return rc;
}

int value_to_money(const value_record* v, decimal_value* result) {
  int rc = decimal_of(v, result, true);
  lib_set_status(rc);
  return rc;
}
