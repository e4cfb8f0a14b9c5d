// The value library's messages, locale start-up and version banner as the
// tool uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "values/values.h"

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
// A message text formatted with the arguments by msg_format; a text whose
// directives do not take them is shown as it stands. Returns out.
char* tool_format(char* out, std::size_t size, const char* text,
                  std::initializer_list<msg_arg> args);
// Fills the slots of the table (msg_load_table) from the pool of the tool's
// texts, which lives as long as the process: first the value library's own
// texts (tool_load_builtin_texts). 0, or the first number not to be had.
int32_t tool_load_builtin_texts();
int32_t tool_load_text_table(const msg_slot_row* rows);
// Fills the two lines of each prompt record (msg_load_title_table) from the
// same pool.
int32_t tool_load_prompt_table(prompt_record* const* records);
