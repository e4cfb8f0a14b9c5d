// The delimited data file of LOAD and UNLOAD: the delimiter rule, the field
// reader and writer, and the spill records that hold BYTE and TEXT values in
// memory up to a limit and in a temporary file beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "messages/message_numbers.h"
#include "values/blob_temp.h"

struct decimal_value;
struct money_format;
struct sqli_descriptor;

// 0 for a delimiter LOAD and UNLOAD accept, else -32404, or -34389 for a byte
// that is no character of its own in the client code set.
int32_t check_delimiter(int c);
// The memory limit of one BYTE or TEXT value from the text of DBBLOBBUF
// (kilobytes; null: unset): 10240 unless it is a number from 0 up, clamped
// to BLOB_LIMIT_MAX.
int64_t blob_buffer_limit(const char* setting);
constexpr int64_t BLOB_LIMIT_DEFAULT = 10240;
constexpr int64_t BLOB_LIMIT_MAX = int64_t{1} << 30;

// --- Spill records -----------------------------------------------------------------

// One BYTE or TEXT value: in buffer while it is small, in the column's
// temporary file (created exclusively, mode 0600, kept open) once it is not.
struct blob_spill {
  std::vector<char> buffer;  // limit bytes
  int64_t count = 0;         // bytes held in buffer
  bool in_file = false;      // the value went to the file
  int64_t file_size = 0;     // bytes of the value in the file
  int fd = -1;               // the file, open for writing
  const char* name = nullptr;
  std::vector<char> pending;  // bytes not yet written to the file ...
  std::size_t pending_count = 0;  // ... the first of them
};

// The spill records of one statement, with the locators that name them.
struct blob_spill_set {
  int64_t limit = BLOB_LIMIT_DEFAULT;
  std::vector<blob_spill> records;
  std::vector<blob_locator> locators;
  std::vector<char> names;
  blob_spill_set() = default;
  blob_spill_set(const blob_spill_set&) = delete;
  blob_spill_set& operator=(const blob_spill_set&) = delete;
  ~blob_spill_set();
};

// How a value moves to the file: LOAD spills when a byte would reach the
// limit, UNLOAD when the bytes would pass it.
enum spill_rule : int { SPILL_AT_LIMIT = 0, SPILL_PAST_LIMIT = 1 };

// count records with the limit of DBBLOBBUF and one file each: 0, -837 or
// -229 (no file could be made; the files made are removed).
int32_t spill_set_init(blob_spill_set* set, int count);
// Closes and removes every file; the set can be made again.
void spill_set_free(blob_spill_set* set);
// A new value: empty, in memory.
void spill_begin(blob_spill* r);
// 0, or -264 when the file cannot be written.
int32_t spill_append(blob_spill* r, int64_t limit, spill_rule rule, const char* data,
                     std::size_t n);
// Writes what is pending: 0, or -264.
int32_t spill_finish(blob_spill* r);
// Bytes of the value.
int64_t spill_size(const blob_spill& r);
// Calls sink with the value's bytes in order, from memory or from the file
// opened again for reading: 0, -229 (cannot be opened) or the sink's status.
using spill_sink = int32_t (*)(void* context, const char* data, std::size_t n);
int32_t spill_read_back(const blob_spill& r, spill_sink sink, void* context);

// Points the record's locator at its value for sending (LOAD): a memory
// locator over the buffer, or a named-file locator once the value is in
// the file.
void spill_bind_locator(blob_spill_set* set, int index, int16_t type, int16_t indicator);
// Makes the set's locators callback locators that write the fetched value
// into their records (UNLOAD); a callback that fails keeps its status in
// spill_callback_error (cleared by the caller before each FETCH).
void spill_bind_callbacks(blob_spill_set* set);
extern int32_t spill_callback_error;

// --- Reading -----------------------------------------------------------------------

// Buffered reading of the data file; a CR right before LF is dropped.
struct load_input {
  FILE* file = nullptr;
  std::vector<char> buffer = std::vector<char>(1 << 16);
  std::size_t pos = 0;
  std::size_t end = 0;
  bool at_end = false;
  int read_error = 0;  // errno of a failed read
  unsigned char stops[256] = {};  // the reader's table of the bytes that end a plain run ...
  int stops_for = -1;             // ... for this delimiter and code set
};

enum load_class : int { LOAD_CHARACTER = 0, LOAD_FLOAT = 1, LOAD_BLOB = 2 };
struct load_column {
  int16_t type = 0;  // the described type word
  int klass = LOAD_CHARACTER;
  int spill = -1;  // a blob column's record
};
// The classes of a described INSERT.
std::vector<load_column> load_columns_of(const sqli_descriptor* d);

struct load_field {
  std::size_t offset = 0;  // into the row text
  std::size_t length = 0;
  int16_t indicator = -1;
  double number = 0;  // a float column
};
struct load_row {
  std::string text;  // the fields, each terminated
  std::vector<load_field> fields;
  std::string error_text;  // the characters a -32405 names
};
struct load_format {
  int delimiter = '|';
  int hex_escapes = 0;
  int64_t blob_limit = BLOB_LIMIT_DEFAULT;
};

// Reads the next row: 1 with its fields, 0 at the end of the file, or a
// negative status (the row is then not complete; the rest of the file is
// not read on).
int32_t load_read_row(load_input* in, const load_format& f, const std::vector<load_column>& cols,
                      blob_spill_set* spills, load_row* row);

// --- Writing -----------------------------------------------------------------------

// Buffered writing of the output file: a block written whole when it is full.
constexpr std::size_t UNLOAD_BLOCK = 1 << 16;
struct unload_output {
  FILE* file = nullptr;
  std::unique_ptr<char[]> block{new char[UNLOAD_BLOCK]};
  std::size_t used = 0;
  bool failed = false;
  // Whether the client code set is multibyte, looked at once.
  int multibyte = -1;
  // The bytes not yet written to the file.
  std::string_view pending() const { return {block.get(), used}; }
};
void unload_flush(unload_output* out);
inline void unload_put(unload_output* out, char c) {
  if (out->used == UNLOAD_BLOCK) unload_flush(out);
  out->block[out->used++] = c;
}
void unload_put_long_run(unload_output* out, const char* data, std::size_t n);
inline void unload_put_run(unload_output* out, const char* data, std::size_t n) {
  if (n > UNLOAD_BLOCK - out->used) return unload_put_long_run(out, data, n);
  std::memcpy(out->block.get() + out->used, data, n);
  out->used += n;
}

// The text forms of one value, escaped for the file; bytes that are not a
// character of the client code set end the value.
void unload_char_field(unload_output* out, const char* text, std::size_t n, int delimiter,
                       int hex_escapes);
void unload_varchar_field(unload_output* out, const char* text, std::size_t n, int delimiter,
                          int hex_escapes);
void unload_byte_hex(unload_output* out, const char* data, std::size_t n);
int32_t unload_text_field(unload_output* out, const char* text, std::size_t n, int delimiter);

// The settings the numbers of an UNLOAD are written by, looked at once.
struct unload_numbers {
  const money_format* money;
  bool swap;  // the money point written in place of the decimal point
};
unload_numbers unload_numbers_now();
// The n bytes of a number's text, the point swapped when the settings say so.
void unload_number_text(unload_output* out, const char* text, std::size_t n,
                        const unload_numbers& numbers);
// A decimal's fixed text with places places, without the blanks about it;
// false when it has no such text.
bool unload_decimal_field(unload_output* out, const decimal_value& d, int places,
                          const unload_numbers& numbers);

// --- Interrupt -----------------------------------------------------------------------

// While it lives in a batch run, SIGINT (left to its default action by the
// tool) only sets a flag, so that LOAD and UNLOAD end their work and remove
// their files; its end then raises the signal again under the default action.
struct load_interrupt_catch {
  bool installed = false;
  load_interrupt_catch();
  ~load_interrupt_catch();
  load_interrupt_catch(const load_interrupt_catch&) = delete;
  load_interrupt_catch& operator=(const load_interrupt_catch&) = delete;
};
// An interrupt came: the caught SIGINT, the OS layer's interrupt state or the menus' one.
bool load_interrupted();

// --- Statement syntax shared by LOAD and UNLOAD ------------------------------------

const char* load_skip_blanks(const char* p);
// The statement's first word, given the text after its keyword of length
// keyword_length (the dispatcher hands over the text after the keyword).
const char* load_statement_start(const char* rest, std::size_t keyword_length);
// -809 with the error offset at p of text; returns -1.
int load_syntax_error_at(const char* text, const char* p);
// The clause both statements begin with, the keyword (a tool_keyword: FROM
// or TO) and the file name (quotes removed), given the text after LOAD or
// UNLOAD. 0 with *text at the statement, *p after the clause and *delimiter
// the session's (the first byte of DBDELIMITER, else '|'); or -1 after
// showing the error.
int load_file_clause(const char* rest, std::size_t keyword_length, int keyword,
                     const char** text, const char** p, std::string* file, int* delimiter);
