// The SQL type table, typed values and their conversion and display text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oslib/oslib.h"
#include "values/decimal.h"
#include "values/value_status.h"

// SQL type codes (low 5 bits of a type word; 0x100 marks NOT NULL).
enum : int16_t {
  SQLT_CHAR = 0,
  SQLT_SMALLINT = 1,
  SQLT_INTEGER = 2,
  SQLT_FLOAT = 3,
  SQLT_SMALLFLOAT = 4,
  SQLT_DECIMAL = 5,
  SQLT_SERIAL = 6,
  SQLT_DATE = 7,
  SQLT_MONEY = 8,
  SQLT_NULL = 9,
  SQLT_DATETIME = 10,
  SQLT_BYTE = 11,
  SQLT_TEXT = 12,
  SQLT_VARCHAR = 13,
  SQLT_INTERVAL = 14,
  SQLT_NCHAR = 15,
  SQLT_NVARCHAR = 16,
};
constexpr int SQLT_TYPE_MASK = 0x1f;
constexpr int SQLT_FLAGS_CLEAR = 0xf8ff;  // clears the column flags, bits 8 to 10
// True for the large-object codes BYTE and TEXT (of a code, not a type word).
inline bool sqltype_is_blob(int code) { return code == SQLT_BYTE || code == SQLT_TEXT; }

// Host-variable type codes.
enum sqli_host_type : int16_t {
  HOST_CHAR = 100,
  HOST_SHORT = 101,
  HOST_INT = 102,
  HOST_LONG = 103,
  HOST_FLOAT = 104,
  HOST_DOUBLE = 105,
  HOST_DECIMAL = 107,
  HOST_FIXCHAR = 108,
  HOST_STRING = 109,
  HOST_DATE = 110,
  HOST_MONEY = 111,
  HOST_DATETIME = 112,
  HOST_LOCATOR = 113,
  HOST_VARCHAR = 114,
  HOST_INTERVAL = 115,
  HOST_FILENAME = 116,
};

// One row of the SQL type table.
struct sqltype_row {
  const char* name;
  int16_t align;
  int16_t host_type;  // 0 when the type has none
};
// The row of an SQL type code 0..31 (low 5 bits of the word).
const sqltype_row& sqltype_row_of(int type_word);

const char* sqltype_name(int type_word);
int sqltype_storage_size(int code, int length_word);
// Bytes of a column's stored form in a row (fetch and insert buffers); 0 for
// a type that has none.
int sqltype_column_size(int code, int length_word);
int sqltype_align(int offset, int code);
int sqltype_display_width(int type_word, int length_word);
int date_display_width();
// Writes the null form of the code's host representation into dest, which
// holds `capacity` bytes (at least the type's storage size); returns 0.
int value_set_null(int code, void* dest, std::size_t capacity);

// The large-object descriptor is the OS layer's blob_descriptor (host order).
constexpr int BLOB_FLAG_NULL = 1;  // in tail16[1], the fourth 16-bit word

// One typed value, 64 bytes.
struct value_record {
  int16_t type;
  int16_t null_indicator;  // negative: null
  uint16_t length;         // length word, precision word or qualifier
  union {
    int32_t integer;  // SMALLINT (sign-extended), INTEGER, SERIAL, DATE
    double dbl;
    float flt;
    decimal_value dec;  // DECIMAL, MONEY, and the digits of DATETIME, INTERVAL
    struct {
      const unsigned char* bytes;  // not owned, not terminated
      int32_t count;               // 32 bits: a text may pass 32,767 bytes
    } chars;
    blob_descriptor blob;
  } v;
};
static_assert(sizeof(decimal_value) == 22);
static_assert(sizeof(blob_descriptor) == 56);
static_assert(sizeof(value_record) == 64);

void value_record_init_null(value_record* r, int type_word);
// Decodes one column of a fetched row: `avail` bytes are left in the row from
// `bytes`. Reads at most the column's width and never more than avail; a
// column cut short by the row decodes as null. Returns 0.
int value_from_fetch_buffer(const unsigned char* bytes, std::size_t avail, int type_word,
                            int length_word, value_record* r);

// --- Conversion and display text of typed values ----------------------------

// Places of FLOAT, SMALLFLOAT and floating DECIMAL display text (16 at
// start); process-wide, set before any thread starts.
int32_t value_float_places();
void value_set_float_places(int32_t places);

// The text a user sees of v. width above 0: a field of exactly width bytes,
// not terminated (numbers right-aligned unless left, character values always
// left); width 0: the whole text and a NUL. out holds size bytes. 0, -1207
// (a field of "*": the text does not fit), -1223, or the status of the
// date and time texts (out untouched).
int value_to_display_text(const value_record* v, char* out, int width, int left, std::size_t size);

// Readers of a typed value; the outcome is the thread's last status.
int32_t value_to_short(const value_record* v);  // -32768 for null
int32_t value_to_long(const value_record* v);   // INT32_MIN for null
int32_t value_to_date(const value_record* v);   // DATE_NULL for null
double value_to_double(const value_record* v);
// *null_flag 1 (result 0) for a null value and a blank character value.
double value_to_double_or_null(const value_record* v, int* null_flag);
int value_to_decimal(const value_record* v, decimal_value* result);
// As value_to_decimal; character values are read as money text.
int value_to_money(const value_record* v, decimal_value* result);

// Writes v in the stored column form of the target type word (0x100: NOT
// NULL) and length word into column, which holds capacity bytes. Returns the
// status, 0 on success (-1207 when the form does not fit capacity).
int value_convert(const value_record* v, unsigned char* column, int type_word, int length_word,
                  std::size_t capacity);
