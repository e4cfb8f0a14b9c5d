// Locale start-up of the client and database locales, and code-set
// conversion of buffers and file names through its conversion objects.
#pragma once

#include <cstdint>
#include <cstdio>

#include "values/value_status.h"

// The locale library's locale record and code-set conversion record.
struct zm_locale;
struct zm_cv;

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

// The calling thread reads the settings of its values (DBDATE, DBMONEY,
// DBCENTURY, DBTIME, DBTODAY, ZM_DATE, ZM_DATETIME) from the names and values
// given, a name not among them as unset, instead of from the environment; its
// settings are read again at their next use. The clear goes back to the
// environment.
void values_thread_environment(const char* const* names, const char* const* values, int count);
void values_thread_environment_clear();

// 0 when a start-up is done or running, else runs one in the saved mode
// and returns its code.
int locale_ensure_init();
// Mode 1 client, 2 fixed, 4 database: 0 or a negative code (also the
// thread's locale status). The first call of the process installs the
// library's calls into the OS layer and the locale library.
int locale_init(int mode);
// Installs the library's functions as the locale library's OS hooks: 0, or
// -1 for a mode other than 1, 2 or 4 or a hook the locale library refuses.
int locale_hooks_install(int mode);
// Loads a locale specifier into a new object; loaded[i] tells which
// categories came from a locale file. 0, or the failure (locale status set).
int locale_load(zm_locale** out, const char* spec, int loaded[6]);
int locale_load_converters(const char* db_spec, const char* client_db_spec, const char* server_spec,
                           const char* client_server_spec);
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
int32_t cs_convert_grow(zm_cv* cv, const char* src, const int32_t* length, cs_growing_buffer* grow);
// Output size for a text: the expansion factor times its length, rounded up
// (+1 for the terminator of a NUL-terminated text).
int32_t cs_output_size(zm_cv* cv, const char* src, const int32_t* length);
int cs_file_access(const char* name, int mode);
int cs_chdir(const char* directory);
// Next byte of the stream converted from the server to the client code set;
// -1 at the end or on failure.
int cs_file_getc(FILE* stream);

// Fills the OS layer's upward entries that belong to this library: the
// locale start-up, environment and file-name conversion, the converting
// reader, and the client locale's characters, case and collation.
void values_install_upcalls();
