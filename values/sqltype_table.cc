// The SQL and host type tables: names, storage sizes, alignment, null forms
// and display widths.
#include <cstddef>
#include <cstring>

#include "locale/zm.h"
#include "oslib/oslib.h"
#include "platform/byteorder.h"
#include "values/settings_source.h"
#include "values/values.h"

namespace {

// Indexed by type code, so row order must follow the SQLT_ values. All 32 values of the five-bit
// mask have a row; codes without a type get an empty name, alignment 1 and host type 0.
const sqltype_row sql_rows[32] = {
    {"char", 1, HOST_CHAR},
    {"smallint", 2, HOST_SHORT},
    {"integer", 4, HOST_LONG},
    {"float", 8, HOST_DOUBLE},
    {"smallfloat", 4, HOST_FLOAT},
    {"decimal", 2, HOST_DECIMAL},
    {"serial", 4, HOST_LONG},
    {"date", 4, HOST_DATE},
    {"money", 2, HOST_MONEY},
    {"", 1, 0},
    {"datetime", 2, HOST_DATETIME},
    {"byte", 4, HOST_LOCATOR},
    {"text", 4, HOST_LOCATOR},
    {"varchar", 1, HOST_VARCHAR},
    {"interval", 2, HOST_INTERVAL},
    {"nchar", 1, HOST_CHAR},
    {"nvarchar", 1, HOST_VARCHAR},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
    {"", 1, 0},
};

// Codes not listed, the character types among them, may start at any offset. HOST_LONG is a 32-bit
// value here and aligns to 4.
int host_align(int code) {
  switch (code) {
    case HOST_SHORT:
    case HOST_DECIMAL:
    case HOST_MONEY:
    case HOST_DATETIME:
    case HOST_INTERVAL:
      return 2;
    case HOST_INT:
    case HOST_LONG:
    case HOST_FLOAT:
    case HOST_DATE:
    case HOST_LOCATOR:
    case HOST_FILENAME:
      return 4;
    case HOST_DOUBLE:
      return 8;
    default:
      return 1;
  }
}

// Display columns of DATETIME (and, less one, INTERVAL) from its qualifier.
int qualifier_width(int length_word) {
  // The word holds the digit count in its high byte and the first and last field in its two low
  // nibbles. Fields are two codes apart and each step adds one separator: 0x0E0A gives 14 + (10 -
  // 0) / 2 = 19. A last field above 10 counts as 12, whatever its number of digits.
  int length = (length_word >> 8) & 0xff;
  int first = (length_word >> 4) & 0xf;
  int last = length_word & 0xf;
  int end = last <= 10 ? last : 12;
  return length + (end - first) / 2 + (first == 12 ? 1 : 0);
}

// Zero means not known. A negative result is kept and reported as 0, while a width of 0 is not
// cached and is worked out again on the next call.
thread_local int cached_date_width = 0;

// Offset of the 32-bit indicator in the 64-byte locator.
constexpr std::size_t LOCATOR_INDICATOR_OFFSET = offsetof(blob_locator, indicator);

}  // namespace

const sqltype_row& sqltype_row_of(int type_word) { return sql_rows[type_word & SQLT_TYPE_MASK]; }

const char* sqltype_name(int type_word) { return sqltype_row_of(type_word).name; }

// The code is masked, so a full type word with its flags is accepted. Character columns take
// exactly their length, and the varying ones use the low byte of the word plus one more byte:
// 0x0A14 gives 20 + 1 = 21.
int sqltype_column_size(int code, int length_word) {
  switch (code & SQLT_TYPE_MASK) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
      return length_word;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
      return (length_word & 0xff) + 1;
    case SQLT_SMALLINT:
      return 2;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
    case SQLT_SMALLFLOAT:
      return 4;
    case SQLT_FLOAT:
      return 8;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
      return decimal_stored_size(length_word & 0xffff);
    case SQLT_BYTE:
    case SQLT_TEXT:
      return static_cast<int>(BLOB_DESCRIPTOR_WIRE_SIZE);
    default:
      return 0;
  }
}

// Takes SQL and host codes alike and so must not mask: host codes start at 100 and would turn into
// SQL codes. Flag bits have to be removed by the caller, otherwise the result is 0.
int sqltype_storage_size(int code, int length_word) {
  switch (code) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
    case HOST_CHAR:
    case HOST_STRING:
    case HOST_FILENAME:
      return length_word + 1;
    case HOST_FIXCHAR:
      return length_word;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
    case HOST_VARCHAR:
      return (length_word & 0xff) + 1;
    case SQLT_SMALLINT:
    case HOST_SHORT:
      return 2;
    case SQLT_INTEGER:
    case SQLT_SMALLFLOAT:
    case SQLT_SERIAL:
    case SQLT_DATE:
    case HOST_INT:
    case HOST_LONG:
    case HOST_FLOAT:
    case HOST_DATE:
      return 4;
    case SQLT_FLOAT:
    case HOST_DOUBLE:
      return 8;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case HOST_DECIMAL:
    case HOST_MONEY:
      return 22;
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
    case HOST_DATETIME:
    case HOST_INTERVAL:
      // Two bytes of qualifier and the 22 bytes of the decimal, the layout value_set_null writes
      // to.
      return 24;
    case SQLT_BYTE:
    case SQLT_TEXT:
    case HOST_LOCATOR:
      return 64;
    default:
      return 0;
  }
}

int sqltype_align(int offset, int code) {
  // Plain SQL codes use the table and others are taken as host codes, so a type word with flags
  // would get alignment 1. Rounding goes up: offset 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8.
  int align = code >= 0 && code <= SQLT_NVARCHAR ? sql_rows[code].align : host_align(code);
  if (align <= 1) return offset;
  return (offset + align - 1) / align * align;
}

namespace {
// The largest byte length the chosen date format can produce in the client
// locale; 0 while no date format is set.
int date_format_width() {
  const char* format = nullptr;
  // A failed lookup counts the same as no format.
  if (date_format_get(&format, nullptr, nullptr) != 0 || format == nullptr) return 0;
  return _zm_mbsfmtexpand(client_locale, 1, reinterpret_cast<const unsigned char*>(format));
}
}  // namespace

// Clears the calling thread's width only; other threads keep theirs.
void date_width_forget() { cached_date_width = 0; }

int date_display_width() {
  if (cached_date_width != 0) return cached_date_width < 0 ? 0 : cached_date_width;
  // The fallback of 10 is not cached, so a later call tries the locale again.
  if (locale_ensure_init() < 0) return 10;
  int width = date_format_width();
  cached_date_width = width;
  return width < 0 ? 0 : width;
}

int sqltype_display_width(int type_word, int length_word) {
  if (locale_ensure_init() < 0) return 0;
  int p = (length_word >> 8) & 0xff;
  int s = length_word & 0xff;
  switch (type_word & SQLT_TYPE_MASK) {
    case SQLT_SMALLINT:
      return 6;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
      return 11;
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT:
      return 14;
    case SQLT_DECIMAL: {
      const money_format& ms = money_settings();
      // DECIMAL(8,2) with a one-column point gives 8 + 1 + 1 = 10, enough for "-123456.78". When
      // all digits are places, one more column is added for the leading zero: (5,5) gives 8, as in
      // "-0.12345".
      int width = p + ms.decimal_sep_width + (s == DECIMAL_FLOATING_SCALE ? 4 : 1);
      return width + (p == s ? 1 : 0);
    }
    case SQLT_MONEY: {
      const money_format& ms = money_settings();
      int width = p + static_cast<int>(std::strlen(ms.front_symbol)) +
                  static_cast<int>(std::strlen(ms.back_symbol)) + ms.mon_decimal_sep_width + 1;
      return width + (p == s ? 1 : 0);
    }
    case SQLT_DATE:
      return date_display_width();
    case SQLT_DATETIME:
      // With a user format the qualifier no longer determines the length, so a fixed 80 is
      // reported.
      return value_format_setting("ZM_DATETIME") != nullptr ? 80 : qualifier_width(length_word);
    case SQLT_INTERVAL:
      return qualifier_width(length_word) + 1;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
      return length_word & 0xff;
    case SQLT_CHAR:
    case SQLT_NCHAR:
    case SQLT_BYTE:
    case SQLT_TEXT:
      return length_word & 0xffff;
    default:
      return 0;
  }
}

int value_set_null(int code, void* dest, std::size_t capacity) {
  // From here on only host codes matter. An SQL code without a host type becomes 0 and ends in the
  // default, which writes nothing.
  if (code >= 0 && code <= SQLT_NVARCHAR) code = sql_rows[code].host_type;
  if (code == HOST_INT) code = HOST_LONG;
  auto* out = static_cast<unsigned char*>(dest);
  // A destination that is too small is left untouched and the result is still 0, so callers cannot
  // learn of it from the return value.
  auto fits = [capacity](std::size_t n) { return capacity >= n; };
  switch (code) {
    case HOST_CHAR:
    case HOST_FIXCHAR:
    case HOST_STRING:
    case HOST_VARCHAR:
    case HOST_FILENAME:
      if (fits(1)) out[0] = 0;
      break;
    case HOST_SHORT:
      if (fits(2)) {
        int16_t v = INT16_MIN;
        // Copied bytewise, here and below, so dest needs no alignment.
        std::memcpy(out, &v, 2);
      }
      break;
    case HOST_LONG:
    case HOST_DATE:
      if (fits(4)) {
        int32_t v = INT32_MIN;
        std::memcpy(out, &v, 4);
      }
      break;
    case HOST_FLOAT:
      // All bits set is a NaN in IEEE format, so no ordinary number is mistaken for null.
      if (fits(4)) std::memset(out, 0xff, 4);
      break;
    case HOST_DOUBLE:
      if (fits(8)) std::memset(out, 0xff, 8);
      break;
    case HOST_DECIMAL:
    case HOST_MONEY:
      if (fits(sizeof(decimal_value))) {
        decimal_value d;
        decimal_set_null(&d);
        // Only the first 6 bytes are written, though room for the whole decimal is required; the
        // bytes after them keep their old content.
        std::memcpy(out, &d, 6);
      }
      break;
    case HOST_DATETIME:
    case HOST_INTERVAL:
      // The qualifier comes first, then the decimal of the digits.
      if (fits(2 + sizeof(decimal_value))) {
        decimal_value d;
        decimal_set_null(&d);
        // The two qualifier bytes in front are not changed, so a qualifier set by the caller
        // survives.
        std::memcpy(out + 2, &d, 6);
      }
      break;
    case HOST_LOCATOR:
      if (fits(64)) {
        // Only the indicator is set; the other locator fields stay as the caller left them.
        int32_t v = -1;
        std::memcpy(out + LOCATOR_INDICATOR_OFFSET, &v, 4);
      }
      break;
    default:
      break;
  }
  return 0;
}
