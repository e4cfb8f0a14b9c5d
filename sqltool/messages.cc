/*
 * Stands between the tool and the value library's message calls. The locale start keeps its result
 * for the later status query, and text lookups put an empty string in place of null. The three
 * loaders first make one shared string pool current, so it must be chosen before any text is
 * loaded.
 */
#include "sqltool/messages.h"

#include <cstring>

namespace {
int32_t locale_status = 0;
const char tool_banner[] = "Dalvoq Version 7.30.TC2  ";
}  // namespace

int tool_locale_start() {
  locale_status = locale_init(1);
  return locale_status != 0;
}

// Gives 0 without asking the library when the start succeeded or has not been tried.
int32_t tool_locale_status() { return locale_status ? lib_get_locale_status() : 0; }

const char* tool_locale_failure_text(int32_t status) {
  const char* text = msg_startup_failure_text(status);
  return text ? text : tool_msg_text(status);
}

void tool_version_option(int argc, const char* first_arg) {
  version_option(argc, first_arg, tool_banner);
}

const char* tool_msg_text(int32_t number) {
  const char* text = msg_text(number);
  return text ? text : "";
}

char* tool_format(char* out, std::size_t size, const char* text,
                  std::initializer_list<msg_arg> args) {
  // No room even for the closing null, so out stays untouched.
  if (size == 0) return out;
  if (!text) text = "";
  // On failure the unformatted text is copied, cut to size - 1 bytes: "abcdef" with size 4 leaves
  // "abc".
  if (msg_format(out, size, text, args.begin(), static_cast<int>(args.size())) < 0) {
    std::size_t len = std::strlen(text);
    if (len >= size) len = size - 1;
    std::memcpy(out, text, len);
    out[len] = '\0';
  }
  return out;
}

namespace {
// The pool that holds the tool's loaded texts for the life of the process.
string_pool* text_pool = nullptr;

void use_text_pool() {
  // Created once; if that fails, the current pool is left alone and the next load tries again.
  if (!text_pool) text_pool = strpool_new();
  if (text_pool) strpool_set_current(text_pool);
}
}  // namespace

int32_t tool_load_builtin_texts() {
  use_text_pool();
  return msg_load_builtin_texts();
}

int32_t tool_load_text_table(const msg_slot_row* rows) {
  use_text_pool();
  return msg_load_table(rows);
}

int32_t tool_load_prompt_table(prompt_record* const* records) {
  use_text_pool();
  return msg_load_title_table(records);
}
