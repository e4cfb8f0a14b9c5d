// Request messages that carry text: statement text (1 and 2), the cursor
// name (3) and the database name (36), each converted on its way out. Text
// is made ready whole before anything is written, so a failure writes
// nothing.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "locale/zm.h"
#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/text_maps.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

enum : size_t { TEXT_MAX = 65535 };

bool converting() { return conv_client_to_db && !sqli_apicode_active(); }

// Stores the value library's locale status as the SQL code; false.
bool locale_failure() {
  sqli_raise(lib_get_locale_status());
  return false;
}

// The text of n bytes in the database code set.
bool converted(const char* text, size_t n, std::string* out) {
  if (n == 0) {
    out->clear();
    return true;
  }
  std::string source(text, n);
  char* result = nullptr;
  int32_t r = cs_convert_dup(conv_client_to_db, source.c_str(), nullptr, &result);
  if (r < 0) return locale_failure();
  out->assign(result, r > 0 ? static_cast<size_t>(r - 1) : std::strlen(result));
  std::free(result);
  return true;
}

// The text of n bytes through the sent-text map.
bool mapped(const char* text, size_t n, std::string* out) {
  out->assign(n + 1, '\0');
  if (sqli_apicode_map_out(text, out->data(), static_cast<int32_t>(n)) != 0) return false;
  out->resize(n);
  return true;
}

// Statement text as it goes out.
bool outgoing_statement(const char* text, size_t n, std::string* out) {
  if (sqli_apicode_active()) return mapped(text, n, out);
  if (converting()) return converted(text, n, out);
  out->assign(text, n);
  return true;
}

// A name as it goes out: never mapped.
bool outgoing_name(const char* text, std::string* out) {
  if (converting()) return converted(text, std::strlen(text), out);
  out->assign(text);
  return true;
}

bool too_long(size_t n) {
  if (n <= TEXT_MAX) return false;
  sqli_raise(MSG_STATEMENT_TOO_LONG);
  return true;
}

// Counts every '?' of the text by characters of the client locale; -1 for
// bytes that are no character.
int32_t count_question_marks(const char* text) {
  zm_locale* loc = client_locale;
  bool multibyte = loc && !loc->single_byte;
  int32_t max = multibyte ? std::max<int32_t>(_zm_mb_loc_max(loc), 1) : 1;
  int32_t count = 0;
  for (const char* p = text; *p;) {
    if (!multibyte) {
      count += *p++ == '?';
      continue;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    int32_t n = static_cast<int32_t>(strnlen(p, static_cast<size_t>(max)));
    const unsigned char* next = __qvn_zm_full_mbsnext(loc, s, n);
    if (!next || next <= s) return -1;
    count += next - s == 1 && *p == '?';
    p = reinterpret_cast<const char*>(next);
  }
  return count;
}

void put_counted(const std::string& text, sqli_stream* s) {
  sqli_put_counted_bytes(text.data(), static_cast<int32_t>(text.size()), s);
}

}  // namespace

int sqli_send_text(const char* const* pieces, int16_t count, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return *state->sqlcode;
  std::vector<std::string> out;
  size_t sum = 0;
  for (const char* const* p = pieces; p && *p; ++p) {
    size_t n = std::strlen(*p);
    if (too_long(n)) return *state->sqlcode;
    out.emplace_back();
    if (!outgoing_statement(*p, n, &out.back())) return *state->sqlcode;
    sum += out.back().size();
    if (too_long(out.back().size()) || too_long(sum)) return *state->sqlcode;
  }
  sqli_put_short(sqm_text, s);
  sqli_put_short(count, s);
  sqli_put_ushort(static_cast<uint16_t>(sum), s);
  for (const std::string& piece : out)
    sqli_put_bytes(piece.data(), static_cast<int32_t>(piece.size()), s);
  if (sum & 1) sqli_put_pad(s);
  return *state->sqlcode;
}

int sqli_send_prepare(const char* text, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return -1;
  int32_t marks = count_question_marks(text);
  if (marks < 0) {
    sqli_raise(MSG_ILLEGAL_CHARACTER);
    return -1;
  }
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  std::string out;
  if (too_long(n) || !outgoing_statement(text, n, &out) || too_long(out.size())) return -1;
  sqli_put_short(sqm_prepare, s);
  sqli_put_short(static_cast<int16_t>(marks), s);
  put_counted(out, s);
  return 0;
}

void sqli_send_cursor_name(const sqli_statement* stmt, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  std::string name;
  if (!s || !outgoing_name(stmt->name ? stmt->name : "", &name) || too_long(name.size())) return;
  sqli_put_short(sqm_cursor_name, s);
  put_counted(name, s);
}

void sqli_send_database(const char* name, int16_t mode, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  std::string out;
  if (!s || !outgoing_name(name, &out) || too_long(out.size())) return;
  sqli_put_short(sqm_database, s);
  put_counted(out, s);
  sqli_put_short(mode, s);
}
