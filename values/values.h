// Value and message library: message files and lookup, locale start-up, the
// SQL type table, DECIMAL, MONEY, DATE, DATETIME and INTERVAL values with their
// text forms and conversions, identifiers, code-set conversion of buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oslib/oslib.h"

// --- Messages, message tables, string pool, version option -----------------

#include <cstdio>

// Status codes of the message functions.
enum : int32_t {
  MSG_NO_CONTEXT = -406,
  MSG_FILE_NOT_OPENED = -1227,
  MSG_NOT_IN_INDEX = -1228,
  MSG_BAD_MAGIC = -1229,
  MSG_NO_SEARCH_PATH = -1230,
  MSG_SHORT_READ = -1231,
  MSG_TRUNCATED = -1232,
};

// One row of the number-to-file table: the first row whose range holds the
// absolute message number names its file; a zero code word ends the table.
struct msg_range_row {
  int32_t code;
  int32_t first;
  int32_t last;
  const char* file;
};
// The table itself, ended by a zero row.
extern const msg_range_row* const msg_range_table;

// The file of a non-negative message number: 0, or -3 with "os.xmf" when no
// row holds it (also for a negative number).
int msg_file_for_number(int32_t number, const char** name_out);

// The text of a message into the caller's buffer, NUL-terminated. Returns 0,
// MSG_TRUNCATED when cut to size - 1 bytes, or another failure code with a
// failure text in the buffer. *length_out (may be null) is the index length.
int msg_lookup(int32_t number, char* buffer, int16_t size, int16_t* length_out);
int msg_get(int32_t number, char* buffer, int16_t size, int16_t* length_out);
int msg_get_short(int16_t number, char* buffer, int16_t size);
// As msg_lookup, searching under an explicit locale name and no language.
int msg_lookup_locale(int32_t number, char* buffer, int16_t size, int16_t* length_out,
                      const char* locale_name);
// The text in this thread's 160-byte buffer; null without a thread context.
const char* msg_text(int32_t number);
// The thread's open message file positioned at the text; the file belongs to
// the thread's cache and stays valid until its next lookup.
int msg_open_text(int32_t number, int16_t* length_out, FILE** file_out);
// The path of a named file along the message search path, in the thread's
// path buffer: "" when none exists; null without a context, a name, or room.
const char* msg_find_file(const char* name);

// Checked formatting of message texts: a text is used as a format only when
// its directives take the kinds of the arguments given, in order; a text may
// leave trailing arguments unused.
// Kinds: 'd' int32_t (d i u o x X c), 'l' int64_t (ld lld zd ...), 'f' double
// (e f g a), 's' text. No '*', no positional arguments, no %n or %p.
struct msg_arg {
  char kind;
  int64_t integer;
  double real;
  const char* text;
};
msg_arg msg_arg_int(int64_t v);
msg_arg msg_arg_long(int64_t v);
msg_arg msg_arg_real(double v);
msg_arg msg_arg_text(const char* v);

// The argument kinds a text's directives take ("" for none, "sd" for %s then
// %d); false when the text has a directive the formatter refuses.
bool msg_format_kinds(const char* text, char* kinds, size_t size);
// Formats text with args into out (size bytes, always terminated when size is
// above 0). Returns the length of the whole result, or -1 when the text's
// directives do not match the arguments (out then holds nothing useful).
int msg_format(char* out, size_t size, const char* text, const msg_arg* args, int nargs);
// As msg_format, but a text whose directives do not match is shown as it
// stands, without its final newline, followed by " (number)".
int msg_format_or_show(char* out, size_t size, int32_t number, const char* text,
                       const msg_arg* args, int nargs);

// The value library's per-thread context, made on first use.
struct lib_thread_context;
lib_thread_context* lib_context();
int32_t lib_get_status();
void lib_set_status(int32_t code);
int32_t lib_get_locale_status();
int32_t lib_set_locale_status(int32_t code);
int32_t lib_context_word();

// String pools: chains of blocks from which many small texts are allocated
// and freed all at once.
struct string_pool;
string_pool* strpool_new();
// size bytes rounded up to a multiple of 4, zero-filled, from the pool the
// thread's allocation slot names; null when the slot is empty or no memory.
void* strpool_alloc(int32_t size);
void strpool_free(string_pool* pool);
string_pool* strpool_current();
int strpool_set_current(string_pool* pool);
// The thread's allocation slot (a pool only while a pooled text is copied).
string_pool* strpool_alloc_slot();
void strpool_set_alloc_slot(string_pool* pool);

// A copy of a message text without its final newline in the thread's current
// pool (made when there is none); null when the text cannot be had.
char* msg_text_alloc(int32_t number);
char* msg_text_alloc_locale(int32_t number, const char* locale_name);

// A text-slot table row: the slot (null ends the table) and its number.
struct msg_slot_row {
  const char** slot;
  int32_t number;
};
// Fills every slot; 0, or the number of the first message not to be had.
int32_t msg_load_table(const msg_slot_row* rows);
// The library's own texts (32766, 1202, 1203, 1204) and their table.
extern const char* msg_builtin_unknown_number;  // 32766
extern const char* msg_builtin_press_return;    // 1202
extern const char* msg_builtin_no_messages;     // 1203
extern const char* msg_builtin_unknown_term;    // 1204
extern const msg_slot_row msg_builtin_table[];
int32_t msg_load_builtin_texts();

// A prompt: two lines from one message text split at its first newline
// (shared with the screen library).
struct prompt_record {
  const char* line1;
  const char* line2;
  int32_t help_number;
  int32_t message_number;
};
// Fills line1 and line2 of every record of a null-ended list; 0, the number
// of a message not to be had, or -1 for a text without a newline.
int32_t msg_load_title_table(prompt_record* const* records);

// The locale start-up as the message functions need it: 0 when done or
// running, else its failure code.
int locale_ensure_init();
// The built-in English text of a locale start-up failure; null for others.
const char* msg_startup_failure_text(int32_t code);

// The program's banners: row 0 the tool, row 1 the client version text.
extern const char* const version_banner_table[];
// For a lone "-V" or "-v": writes banner and "\n" to fd 1 and exits with 0.
int version_option(int argc, const char* first_arg, const char* banner);

// --- DECIMAL numbers, number text, money ------------------------------------

// A base-100 floating decimal: 0.d1 d2 ... dn times 100 to the exponent.
struct decimal_value {
  int16_t exponent;  // -64..63; zero has -64
  int16_t sign;      // 1 positive (and zero), 0 negative, -1 null
  int16_t count;     // digits in use, 0..16
  unsigned char digits[16];
};
constexpr int DECIMAL_MAX_DIGITS = 16;
constexpr int DECIMAL_MAX_STORED = 18;  // bytes of a stored form that carry meaning
constexpr int DECIMAL_MIN_EXPONENT = -64;
constexpr int DECIMAL_MAX_EXPONENT = 63;
constexpr int DECIMAL_FLOATING_SCALE = 255;

// Status numbers of the number routines.
enum : int {
  VALUE_E_NOMEM = -406,
  DECIMAL_E_OVERFLOW = -1200,
  DECIMAL_E_UNDERFLOW = -1201,
  VALUE_E_NOFIT = -1207,
  NUMTEXT_E_BADCHAR = -1213,
  NUMTEXT_E_SHORTRANGE = -1214,
  NUMTEXT_E_LONGRANGE = -1215,
  NUMTEXT_E_BADEXPONENT = -1216,
  NUMTEXT_E_EXPRANGE = -1223,
};

void decimal_set_null(decimal_value* d);
void decimal_set_zero(decimal_value* d);
bool decimal_is_null(const decimal_value* d);
bool decimal_is_zero(const decimal_value* d);

// Builds a normalized decimal from raw base-100 digits (which may alias
// result's digits). Overflow gives a null and -1200, underflow zero and -1201.
int decimal_normalize(decimal_value* result, int sign, int exponent, const unsigned char* digits,
                      int count);

// Stored column form: (precision + (scale & 1) + 3) / 2 bytes for a column.
int decimal_stored_size(int precision_word);
// Reads n bytes (reads nothing past them); a digit byte above 99 is not a
// number: null and -1213.
int decimal_load(const unsigned char* bytes, int n, decimal_value* result);
// Writes exactly n bytes, rounding half away from zero at the last byte.
// A rounding carry past the largest exponent writes a null and gives -1200.
int decimal_store(const decimal_value* d, unsigned char* bytes, int n);

int decimal_add(const decimal_value* a, const decimal_value* b, decimal_value* result);
int decimal_sub(const decimal_value* a, const decimal_value* b, decimal_value* result);
int decimal_mul(const decimal_value* a, const decimal_value* b, decimal_value* result);
// In place; places may be negative. Rounding is half away from zero; a
// rounding overflow gives a null and -1200.
int decimal_round(decimal_value* d, int places);
void decimal_trunc(decimal_value* d, int places);
// -1, 0, 1; -2 when either is null.
int decimal_compare(const decimal_value* a, const decimal_value* b);

int decimal_prec_scale(const decimal_value* d);
int decimal_precision_word(const decimal_value* d);
// Rounds d to fit a column of the precision word: 0, or -1 when its integer
// digits do not fit (d is then left as it was).
int decimal_fit_precision(decimal_value* d, int precision_word);

int decimal_from_short(int16_t v, decimal_value* result);
int decimal_from_long(int32_t v, decimal_value* result);
int decimal_to_long(const decimal_value* d, int32_t* result);
// 16 (double) and 8 (float) significant digits; NaN and infinities give a
// null and -1200; the float null (all bytes 0xFF) gives a null and 0.
int decimal_from_double(double v, decimal_value* result);
int decimal_from_float(double v, decimal_value* result);
int decimal_to_double(const decimal_value* d, double* result);

// The float null: a double whose eight bytes are all 0xFF.
double double_null();
bool double_is_null(double v);
float float_null();
bool float_is_null(float v);

// Number text with the thread's numeric decimal separator.
int text_to_double(const char* text, double* result);
int text_to_decimal(const char* text, int length, decimal_value* result);
int text_to_short(const char* text, int32_t* result);
int text_to_long(const char* text, int32_t* result);
int text_is_blank(const char* text);

// Digit string of d in the thread's number text buffer (valid until the
// thread's next call): mode 0 gives n significant digits, mode 2 n digits
// after the point, rounded half away from zero at the last one.
constexpr int DIGITS_SIGNIFICANT = 0;
constexpr int DIGITS_PLACES = 2;
const char* decimal_digits(const decimal_value* d, int n, int* point, int* negative, int mode);

// Fill a field of `width` bytes (no terminator written).
int decimal_to_fixed_text(const decimal_value* d, char* field, int width, int places);
int decimal_to_float_text(const decimal_value* d, char* field, int width, int places);
int decimal_to_exponent_text(const decimal_value* d, char* field, int width, int point,
                             int negative);
// Display text of a double in `width` bytes, NUL-terminated; null on failure
// with the thread's last conversion status set.
char* double_to_text(double v, char* out, int width, int double_flag);
void localize_decimal_point(char* text, int size);

// --- SQL type table and typed values ---------------------------------------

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
      int16_t count;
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

// --- Locale start-up, code-set conversion of buffers and file names ---------

#include "locale/zm.h"

// The locale library's code-set conversion record.
struct zm_cv;

// Failure codes of the locale start-up and the conversions.
enum : int32_t {
  LOCALE_E_CATEGORIES = -23101,
  LOCALE_E_NOMEM = -23102,
  CS_E_BADCHAR = -23103,
  LOCALE_E_CONVERSION_FILE = -23104,
  LOCALE_E_CREATE = -23108,
  LOCALE_E_DBNLS_NAME = -23109,
  LOCALE_E_ENVIRONMENT = -23110,
  LOCALE_E_MODE = -23111,
  CS_E_ARGUMENT = -23112,
  CS_E_CONVERSION = -23113,
  LOCALE_E_CODESETS = -23115,
};

enum { LOCALE_NAME_MAX = 36, LOCALE_SPEC_MAX = 285 };

// Process-wide state made by the start-up.
extern zm_locale* client_locale;
extern zm_locale* file_locale;
extern zm_cv* conv_client_to_db;
extern zm_cv* conv_db_to_client;
extern zm_cv* conv_client_to_server;
extern zm_cv* conv_server_to_client;
// CTYPE, COLLATE, NUMERIC, MONETARY, TIME, MESSAGES; "0" for a missing name.
extern char locale_category_names[6][LOCALE_NAME_MAX + 1];
extern int locale_dbnls_mode;

// Mode 1 client, 2 fixed, 4 database: 0 or a negative code (also the
// thread's locale status).
int locale_init(int mode);
int locale_hooks_install(int mode);
// Loads a locale specification into a new object; loaded[i] tells which
// categories came from a locale file. 0, or the failure (locale status set).
int locale_load(zm_locale** out, const char* spec, int loaded[6]);
int locale_load_converters(const char* db_spec, const char* client_db_spec,
                           const char* server_spec, const char* client_server_spec);
// Maps the thread's locale status to the start-up's codes, stores and
// returns it.
int32_t locale_status_to_error();
const char* dbcodeset_to_locale(const char* name);
// A category's recorded name back to a specification (out: at least 37
// bytes); *from_pieces is 1 when it was rebuilt from a locale file name.
void locale_fname_to_spec(const char* name, char* out, int* from_pieces);

// Buffer conversions: the result is the bytes written (0 without an object)
// or -1 with the locale status set. A null length means a NUL-terminated
// text whose terminator is converted too.
int32_t cs_convert_buffer(zm_cv* cv, const char* src, const int32_t* length, char* dst,
                          int32_t dst_size, int* truncated);
int32_t cs_convert_limited(zm_cv* cv, char* buffer, const int32_t* length, int32_t capacity,
                           int* truncated);
int32_t cs_convert_dup(zm_cv* cv, const char* src, const int32_t* length, char** result);
int32_t cs_converted_length(zm_cv* cv, const char* src, const int32_t* length);
struct cs_growing_buffer {
  int32_t capacity;
  char* buffer;  // malloc'd; the caller frees it
};
int32_t cs_convert_grow(zm_cv* cv, const char* src, const int32_t* length,
                        cs_growing_buffer* grow);
// Output size for a text: the expansion factor times its length, rounded up
// (+1 for the terminator of a NUL-terminated text).
int32_t cs_output_size(zm_cv* cv, const char* src, const int32_t* length);
int cs_file_access(const char* name, int mode);
int cs_chdir(const char* directory);
// Next byte of the stream converted from the server to the client code set;
// -1 at the end or on failure.
int cs_file_getc(FILE* stream);
int32_t mb_fit_width(const char* text, int32_t columns, zm_locale* loc);
int text_has_8bit(const char* text);
uint32_t mb_next_char(zm_locale* loc, const char* text, char* out, int32_t* byte_length);
int32_t mb_char_count(zm_locale* loc, const char* text, int32_t byte_count);

// Fills the OS layer's upward entries that belong to this library.
void values_install_upcalls();
