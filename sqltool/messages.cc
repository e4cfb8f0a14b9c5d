#include "sqltool/messages.h"

#include <cstring>
#include <vector>

#include "values/values.h"

namespace {
int32_t locale_status = 0;
const char tool_banner[] = "Dalvoq Version 7.30.TC2  ";
}  // namespace

int tool_locale_start() {
  locale_status = locale_init(1);
  return locale_status != 0;
}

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

namespace {
char* format_args(char* out, std::size_t size, const char* text, const msg_arg* args, int n) {
  if (size == 0) return out;
  if (!text) text = "";
  if (msg_format(out, size, text, args, n) < 0) {
    // A text whose directives do not match is printed literally.
    std::size_t len = std::strlen(text);
    if (len >= size) len = size - 1;
    std::memcpy(out, text, len);
    out[len] = '\0';
  }
  return out;
}
}  // namespace

char* tool_format_int(char* out, std::size_t size, const char* text, int64_t a) {
  msg_arg args[] = {msg_arg_int(a)};
  return format_args(out, size, text, args, 1);
}

char* tool_format_ints(char* out, std::size_t size, const char* text, int64_t a, int64_t b) {
  msg_arg args[] = {msg_arg_int(a), msg_arg_int(b)};
  return format_args(out, size, text, args, 2);
}

char* tool_format_text(char* out, std::size_t size, const char* text, const char* a) {
  msg_arg args[] = {msg_arg_text(a)};
  return format_args(out, size, text, args, 1);
}

namespace {
// The pool that holds the tool's loaded texts for the life of the process.
string_pool* text_pool = nullptr;

void use_text_pool() {
  if (!text_pool) text_pool = strpool_new();
  if (text_pool) strpool_set_current(text_pool);
}
}  // namespace

int32_t tool_load_builtin_texts() {
  use_text_pool();
  return msg_load_builtin_texts();
}

int32_t tool_load_text_table(const tool_text_row* rows) {
  std::vector<msg_slot_row> table;
  for (const tool_text_row* r = rows; r->slot; ++r) table.push_back({r->slot, r->number});
  table.push_back({nullptr, 0});
  use_text_pool();
  return msg_load_table(table.data());
}

const char* tool_unknown_number_text() { return msg_builtin_unknown_number; }
