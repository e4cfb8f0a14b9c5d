// The tool's character tests and case over the client locale's characters.
#include "locale/zm.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"
#include "values/values.h"

namespace {
enum : int32_t { CODESET_UTF8 = 57372 };
}  // namespace

zm_locale* tool_multibyte_locale() {
  zm_locale* loc = client_locale;
  return loc && !loc->single_byte ? loc : nullptr;
}

int tool_byte_order_mark() {
  zm_locale* loc = tool_multibyte_locale();
  int32_t error = 0;
  if (!loc || _zm_cs_name2cs_num(&error, loc->codeset_name[0], nullptr) != CODESET_UTF8) return -1;
  int len = 0;
  uint32_t wc = client_char_at("\xEF\xBB\xBF", 3, &len);
  return len == 3 ? static_cast<int>(wc) : -1;
}

bool tool_is_space(int wc) {
  // A character of four bytes has the top bit set: it is negative here.
  return wc != -1 && client_char_is(static_cast<uint32_t>(wc), ZM_CLASS_SPACE);
}

bool tool_is_space_at(const char* text) {
  if (client_char_len(text, CLIENT_TO_NUL) <= 0) return false;  // invalid bytes are no space
  int len = 0;
  return client_char_is(client_char_at(text, CLIENT_TO_NUL, &len), ZM_CLASS_SPACE);
}

int tool_lower_at(const char* text, int* len) {
  uint32_t wc = client_char_at(text, CLIENT_TO_NUL, len);
  if (client_char_is(wc, ZM_CLASS_UPPER)) wc = client_char_lower(wc);
  return static_cast<int>(wc);
}
