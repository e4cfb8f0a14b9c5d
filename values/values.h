// Value and message library: message files and lookup, locale start-up, the
// SQL type table, DECIMAL, MONEY, DATE, DATETIME and INTERVAL values with their
// text forms and conversions, identifiers, code-set conversion of buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oslib/oslib.h"
#include "values/sorted_words.h"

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
// failure text in the buffer (-1 when that text, 32765 or 32766, is itself the
// one that failed). *length_out (may be null) is the index length.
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

// --- Money and number settings and money text --------------------------------

// The thread's separators and currency symbols, filled once per thread on
// first use from DBMONEY or from the client locale, and never refreshed.
struct money_format {
  char back_symbol[65];
  char front_symbol[65];
  int8_t state;  // 0 not read yet, 1 from DBMONEY, 2 from the locale
  char decimal_sep[5];  // numeric decimal separator, one character
  int32_t decimal_sep_len;
  int32_t decimal_sep_width;
  char thousands_sep[5];  // possibly empty
  int32_t thousands_sep_len;
  char currency_symbol[65];  // the locale's
  char mon_decimal_sep[5];
  int32_t mon_decimal_sep_len;
  int32_t mon_decimal_sep_width;
  char mon_thousands_sep[5];
  int32_t mon_thousands_sep_len;
  int8_t frac_digits;
  int8_t symbol_precedes;
};

// Fills the calling thread's record unless it is read already.
void money_settings_init();
// The calling thread's record, read on first use.
const money_format& money_settings();
// Copies the client locale's numeric and monetary settings into m.
void money_locale_settings(money_format* m);
int money_prefix_len();
int money_suffix_len();
// The locale's fraction digits of money, at most 32.
int money_frac_digits();
// Front symbol + number with each numeric decimal separator replaced by the
// monetary one + back symbol into out (size bytes with the terminator): 0, or
// -1207 when it does not fit (out is then empty).
int money_text_decorate(const char* number, char* out, size_t size);
// The plain number text of a money text of length bytes: 0, or -1207.
int money_text_strip(const char* text, int length, char* out, size_t size);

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

// The locale library's locale record and code-set conversion record.
struct zm_locale;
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
// Loads a locale specifier into a new object; loaded[i] tells which
// categories came from a locale file. 0, or the failure (locale status set).
int locale_load(zm_locale** out, const char* spec, int loaded[6]);
int locale_load_converters(const char* db_spec, const char* client_db_spec,
                           const char* server_spec, const char* client_server_spec);
// Maps the thread's locale status to the start-up's codes, stores and
// returns it.
int32_t locale_status_to_error();
const char* dbcodeset_to_locale(const char* name);
// A category's recorded name back to a specifier (out: at least 37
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

// --- DATE, DATETIME and INTERVAL --------------------------------------------

// Status numbers of the date and time routines.
enum : int32_t {
  DATE_E_YEAR = -1204,
  DATE_E_MONTH = -1205,
  DATE_E_DAY = -1206,
  DATE_E_DAYNUM = -1210,
  DATE_E_NOMEM = -1211,
  DATE_E_DBDATE = -1212,
  DATE_E_BADTEXT = -1218,
  DATE_E_ERA_NAME = -1236,
  DATE_E_NO_ERA = -1237,
  DT_E_BLOB = -608,
  DT_E_CONVERSION = -1260,
  DT_E_WIDTH = -1261,
  DT_E_NODIGIT = -1262,
  DT_E_RANGE = -1263,
  DT_E_EXTRA = -1264,
  DT_E_FIRST_UNIT = -1265,
  DT_E_CLASS = -1266,
  DT_E_NO_RESULT = -1267,
  DT_E_QUALIFIER = -1268,
  DT_E_NO_POINT = -1271,
  DT_E_NULL_ARG = -1272,
  DT_E_OUTPUT = -1273,
  DT_E_FORMAT_PREFIX = -1275,
  DT_E_FORMAT_END = -1276,
  DT_E_FORMAT_FIELD = -1277,
  LOCALE_E_STARTUP = -23108,
};

// A DATE: the day number of the proleptic Gregorian calendar, 1899-12-31 is
// day 0. The null DATE is INT32_MIN.
using date_value = int32_t;
constexpr int32_t DATE_NULL = INT32_MIN;
constexpr int32_t DATE_FIRST_DAY = -693594;  // 0001-01-01
constexpr int32_t DATE_LAST_DAY = 2958464;   // 9999-12-31

// Month 1..12, day 1..31, year 1..9999; all three 0 is the null date.
struct mdy_date {
  int16_t month;
  int16_t day;
  int16_t year;
};

bool leap_year(int year);
// 0 (Sunday) to 6; the null DATE gives 0.
int weekday_of(int32_t day);
int day_number_to_mdy(int32_t day, mdy_date* result);
int mdy_to_day_number(const mdy_date* date, int32_t* day);
// Today's local date (the DBTODAY clock when set); 0, or -406 without a
// thread context (nothing stored then).
int today_day_number(int32_t* day);

// The library's clock: seconds since 1970. Tests install a fixed source; null
// restores the system clock.
using date_clock_fn = int64_t (*)();
void date_clock_set(date_clock_fn fn);
int64_t date_clock_now();

// Process-wide date settings made by the locale start-up.
struct dbdate_format {
  char* format;  // time-format language, e.g. "%m/%d/%iY"
  int32_t format_set;
  int32_t positions[3];  // in text order: 1 day, 2 month, 3 year, 0 none
  int32_t kind;          // 0 plain, 1 J/N era style, 2 C style, 3 E/G style
  int32_t positions_known;
};
constexpr int DBDATE_FORMAT_SIZE = 18;

int date_formats_init();
int dbdate_init();
// Parses a DBDATE text; format receives at most 17 bytes and a NUL (capacity
// at least DBDATE_FORMAT_SIZE).
int dbdate_parse(const char* text, char* format, int capacity, int32_t* kind, int32_t* positions);
int date_format_get(const char** format, int32_t* positions, int32_t* kind);
// Releases the settings and the name tries (tests and the end of the process).
void date_formats_release();
// 1 when the client locale's calendar is Gregorian.
int date_calendar_gregorian();

struct name_trie_node {
  unsigned char byte;
  int32_t number;
  name_trie_node* child;
  name_trie_node* sibling;
};
// A trie is its root pointer (null for an empty trie).
int name_trie_insert(name_trie_node** trie, const char* name, int32_t number);
void name_trie_free(name_trie_node** trie);
// The number of the shortest name of the trie that begins text, compared
// character by character in lower case; its length in bytes of text in
// *length. 0 when none does.
int32_t name_trie_match(name_trie_node* const* trie, const char* text, int* length);
enum date_name_list { DATE_NAMES_MONTH, DATE_NAMES_ABMONTH, DATE_NAMES_ERA_G, DATE_NAMES_ERA_C };
name_trie_node* const* date_name_trie(date_name_list list);

// Date text by the date settings. The output holds size bytes (at most 1024
// are used).
int date_to_text(int32_t day, char* out, int size);
int text_to_date(const char* text, int32_t* day);
int text_to_date_mask(int32_t* day, const char* mask, const char* text);

// DATETIME and INTERVAL: a qualifier (digits << 8 | start << 4 | end) and
// the digits of the units in a decimal.
enum : int {
  DT_YEAR = 0,
  DT_MONTH = 2,
  DT_DAY = 4,
  DT_HOUR = 6,
  DT_MINUTE = 8,
  DT_SECOND = 10,
  DT_FRACTION = 12,  // as a start unit; FRACTION(n) ends at 10 + n
};
constexpr int16_t dt_qualifier(int digits, int start, int end) {
  return static_cast<int16_t>((digits << 8) | (start << 4) | end);
}
constexpr int dt_qual_digits(int q) { return (q >> 8) & 0xff; }
constexpr int dt_qual_start(int q) { return (q >> 4) & 0xf; }
constexpr int dt_qual_end(int q) { return q & 0xf; }
constexpr int16_t DTQ_YEAR_TO_DAY = 0x0804;
constexpr int16_t DTQ_YEAR_TO_SECOND = 0x0E0A;
constexpr int16_t DTQ_YEAR_TO_FRACTION3 = 0x110D;
constexpr int16_t DTQ_YEAR_TO_FRACTION5 = 0x130F;
constexpr int16_t DTQ_DAY9_TO_SECOND = 0x0F4A;

struct datetime_value {
  int16_t qualifier;
  decimal_value dec;
};
struct interval_value {
  int16_t qualifier;
  decimal_value dec;
};
static_assert(sizeof(datetime_value) == 24);

int qualifier_check(int interval, int qualifier);
// The qualifier's text (no NUL) for type 10 or 14 into out of size bytes;
// its length, or 0 when nothing is written.
int qualifier_to_text(int sql_type, int qualifier, char* out, int size);
int datetime_parse(const char* text, decimal_value* result, int qualifier);
int interval_parse(const char* text, decimal_value* result, int qualifier);
int datetime_from_text(const char* text, datetime_value* value);
int interval_from_text(const char* text, interval_value* value);
// Text and NUL into out of size bytes; -1207 when it does not fit (out is then
// emptied).
int datetime_to_text(const decimal_value* d, int qualifier, char* out, int size);
int interval_to_text(const decimal_value* d, int qualifier, char* out, int size);
// The moment in another qualifier; a result that is no valid DATETIME (April
// 31) is null with -1263.
int datetime_extend_value(const decimal_value* d, int qualifier, decimal_value* result,
                          int result_qualifier);
int datetime_extend(const datetime_value* source, datetime_value* result);
// Outcome in the status word: 0, -1265, -1266 or -1268.
void interval_convert(const decimal_value* d, int qualifier, decimal_value* result,
                      int result_qualifier);
int datetime_to_day_number(const decimal_value* d, int qualifier, int32_t* day);
void date_to_datetime(int32_t day, decimal_value* result, int qualifier);
// Outcome in the status word.
void value_to_datetime(const value_record* source, datetime_value* result, int qualifier);
void value_to_interval(const value_record* source, interval_value* result, int qualifier);

// Arithmetic.
int qualifier_result(int first, int second);
int datetime_subtract(const decimal_value* a, int qa, const decimal_value* b, int qb,
                      decimal_value* result, int result_qualifier);
int datetime_difference(const datetime_value* a, const datetime_value* b, interval_value* result);
int datetime_add_interval(const decimal_value* dt, int qd, const decimal_value* iv, int qi,
                          decimal_value* result);

// Formatted DATETIME text, DBTIME, DBCENTURY and the current time.
struct zm_tm;
// At most n bytes and a NUL into out (n + 1 bytes).
int datetime_format(const datetime_value* value, char* out, int n, const char* format);
// A malloc'd format the caller frees.
int datetime_format_choose(const char* format, char** result);
int dbtime_format_convert(const char* format, char** result);
int format_qualifier(const char* format);
void datetime_to_tm(const decimal_value* d, int qualifier, zm_tm* result);
void dbcentury_read();
int year_expand_century(int month, int day, int year);
void datetime_now(decimal_value* result);
int datetime_current(datetime_value* value);
void dbtoday_read();
void dbtoday_date();
// Forgets the thread's DBCENTURY letter and DBTODAY state (tests).
void date_thread_reset();

// --- Identifiers, keywords, database names, BYTE and TEXT temporary files ---

// One row of the keyword table: a lower-case word and 1 when it is reserved.
struct keyword_row {
  const char* word;
  int32_t reserved;
};
// The 289 keywords in byte order of their words, ended by a null word.
extern const keyword_row keyword_table[];
constexpr std::size_t KEYWORD_MAX_LEN = 18;
constexpr std::size_t IDENT_MAX_LEN = 18;

// Counts the rows of the table into the thread's count and returns it.
int32_t keyword_count();
// The row of a word (any case), its reserved flag in *reserved; -1 and flag 0
// when not found. A word of 19 bytes or more is -1 with the flag untouched.
int keyword_lookup(const char* word, int32_t* reserved);
// 0 when name is a valid statement or cursor identifier (delimident: the
// value of DELIMIDENT, null when unset), else -1. On success output (size
// bytes) holds the name without trailing blanks.
int ident_check(const char* name, const char* delimident, char* output, std::size_t size);
// The name as it must stand in SQL text: with DELIMIDENT set, a name that is
// not a plain lower-case identifier, or is a keyword, comes in double quotes
// with every double quote inside doubled; else the name as given. Every SQL
// text built from a name goes through here. 0; -1207 when it does not fit
// size bytes (output empty); -1 for a name that is no text of the client
// locale (output holds it without trailing blanks, unquoted).
int ident_quote(const char* name, char* output, std::size_t size);
// Splits "db@server", "//server/db" or "db": 0, or -1 for a missing or empty
// designation or a part that does not fit (sizes count the terminator).
int dbname_split(const char* designation, char* server, int server_size, char* database,
                 int database_size, int* path_flag, int* double_slash);
// Base names of the files ending in suffix along dirs (as os_list_files),
// sorted by collate_compare, duplicates removed.
int namelist_sorted_unique(int* count, const char* suffix, char*** names, char** block,
                           const char* dirs);
// qsort comparison of two text pointers by the client locale's collation.
int collate_compare(const void* a, const void* b);
// Drops adjacent duplicates (and a leading entry of one blank); the new count.
int strlist_unique(char** list, int count);

// The client's large-object locator as a named-file locator.
struct blob_locator {
  int16_t kind;         // BLOB_LOC_FILE: a named file
  char* file_name;      // into the caller's name area
  int32_t file_handle;  // the open temporary file, -1 when none
  int32_t indicator;    // 0 not null, -1 null
  int32_t column_type;
  int32_t size;
  int32_t open_flags;
  unsigned char reserved[24];  // the client's other fields of its 64 bytes
};
static_assert(sizeof(blob_locator) == 64);
constexpr int16_t BLOB_LOC_FILE = 2;
constexpr int32_t BLOB_OPEN_FLAGS = 3;
constexpr std::size_t BLOB_NAME_SLOT = 129;  // bytes per locator in a name area

// Sets the next of count locators for each BYTE or TEXT entry of a value
// descriptor area: entries entries of entry_size bytes, each beginning with
// its 16-bit type word at first_type. Returns the locators set.
int blob_locators_setup(blob_locator* locators, int count, const int16_t* first_type, int entries,
                        std::size_t entry_size);
// Creates one empty file per locator under DBTEMP ("/tmp" when unset) named
// in the locator's BLOB_NAME_SLOT bytes of name_area, exclusively and with
// mode 0600; the locator keeps its open descriptor. 0, or -1 when DBTEMP is
// longer than 116 bytes or a file cannot be made (earlier ones stay).
int blob_temp_create(blob_locator* locators, int count, char* name_area);
// Closes the descriptors and removes the files of count locators.
void blob_temp_remove(int count, blob_locator* locators);

// --- Conversion and display text of typed values ----------------------------

enum : int {
  NUMTEXT_E_SMALLFLOAT = -1222,
  VALUE_E_NOTNULL = -1225,
  DECIMAL_E_PRECISION = -1226,
};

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
