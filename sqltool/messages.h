// The value library's messages, locale start-up and version banner as the
// tool uses them.
#pragma once

#include <cstddef>
#include <cstdint>

// locale_init (1): 0 when the client locale has started, else non-zero with
// the failure in tool_locale_status (the value library's locale status).
int tool_locale_start();
int32_t tool_locale_status();
// The English text of a locale start-up failure, else the message text.
const char* tool_locale_failure_text(int32_t status);
// version_option with the tool's banner: ends the process for a lone -V/-v.
void tool_version_option(int argc, const char* first_arg);
// The text of a message (with its final newline), never null.
const char* tool_msg_text(int32_t number);
// A message text used as a format with the arguments given, checked: a text
// whose directives do not take them is shown as it stands. Returns out.
char* tool_format_int(char* out, std::size_t size, const char* text, int64_t a);
char* tool_format_ints(char* out, std::size_t size, const char* text, int64_t a, int64_t b);
char* tool_format_text(char* out, std::size_t size, const char* text, const char* a);
// A table of text slots and message numbers ended by a null slot.
struct tool_text_row {
  const char** slot;
  int32_t number;
};
// The value library's own texts, then the table; 0 or the first failing number.
int32_t tool_load_builtin_texts();
int32_t tool_load_text_table(const tool_text_row* rows);
// The text of 32766 as loaded ("Unknown error message number '%d'\n").
const char* tool_unknown_number_text();
