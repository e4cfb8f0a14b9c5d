// Message files and lookup by number, checked formatting of message texts,
// message and prompt tables, string pools, the per-thread library context and
// the version option.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "values/value_status.h"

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

// The built-in English text of a locale start-up failure; null for others.
const char* msg_startup_failure_text(int32_t code);

// The program's banners: row 0 the tool, row 1 the client version text.
extern const char* const version_banner_table[];
// For a lone "-V" or "-v": writes banner and "\n" to fd 1 and exits with 0.
int version_option(int argc, const char* first_arg, const char* banner);
