// The engine's SQL functions of serials, the clock and MATCHES.
#include "server/sql_functions.h"

#include <cstring>

#include "server/engine_internal.h"
#include "server/forms_decimal.h"
#include "values/values.h"

namespace {

// qv_serial(x): x when it is a positive number (the counter passes it), else
// the next serial of the table being inserted into.
void fn_serial(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* e = static_cast<qvs_engine*>(sqlite3_user_data(ctx));
  // NULL and 0 both ask for a new serial; a negative value does not, and is refused below along
  // with values above INT32_MAX.
  int64_t v = sqlite3_value_type(argv[0]) == SQLITE_NULL ? 0 : sqlite3_value_int64(argv[0]);
  if (v < 0 || v > INT32_MAX) {
    sqlite3_result_error(ctx, "qvs:-1215", -1);
    return;
  }
  if (v == 0) {
    // INT32_MAX marks a used-up counter: it is refused here, so the increment below cannot
    // overflow and the counter itself never hands that value out.
    if (e->serial_next <= 0 || e->serial_next == INT32_MAX) {
      sqlite3_result_error(ctx, "qvs:-1215", -1);
      return;
    }
    v = e->serial_next++;
  } else if (v >= e->serial_next) {
    // An explicit value at or past the counter moves it on: with the counter at 10, inserting 50
    // makes the next serial 51, while inserting 7 leaves it at 10. The sum is taken in 64 bits and
    // capped, so INT32_MAX does not wrap.
    e->serial_next = static_cast<int32_t>(std::min<int64_t>(v + 1, INT32_MAX));
  }
  // Recorded for explicit and generated values alike.
  e->serial_made = static_cast<int32_t>(v);
  sqlite3_result_int64(ctx, v);
}

void fn_today(sqlite3_context* ctx, int, sqlite3_value**) {
  int32_t day = 0;
  if (today_day_number(&day) != 0) {
    sqlite3_result_error(ctx, "qvs:-1210", -1);
    return;
  }
  sqlite3_result_int(ctx, day);
}

void fn_current(sqlite3_context* ctx, int, sqlite3_value** argv) {
  datetime_value now{};
  // The clock is read at a wide qualifier first, then datetime_extend fits it to the qualifier
  // passed as the argument.
  now.qualifier = DTQ_YEAR_TO_FRACTION5;
  if (datetime_current(&now) != 0) {
    sqlite3_result_error(ctx, "qvs:-1267", -1);
    return;
  }
  datetime_value out{};
  out.qualifier = static_cast<int16_t>(sqlite3_value_int(argv[0]));
  if (datetime_extend(&now, &out) != 0) {
    sqlite3_result_error(ctx, "qvs:-1267", -1);
    return;
  }
  qvs_fn_result_decimal(ctx, out.dec);
}

// Tests c against the class that *pattern points at. A complete class moves *pattern past its ']'
// whether or not c is in it; one without its ']' sets *ok to false and leaves *pattern alone.
bool class_match(const char** pattern, char c, char escape, bool* ok) {
  const char* p = *pattern + 1;  // after '['
  bool negate = *p == '^';
  if (negate) ++p;
  bool found = false;
  bool first = true;
  // A ']' standing first is a member, not the end: "[]a]" holds ']' and 'a'.
  while (*p != '\0' && (*p != ']' || first)) {
    first = false;
    char lo = *p;
    if (lo == escape && p[1] != '\0') lo = *++p;
    // A '-' just before the closing ']' is an ordinary member, so "[a-]" holds 'a' and '-'.
    if (p[1] == '-' && p[2] != '\0' && p[2] != ']') {
      char hi = p[2];
      if (lo <= c && c <= hi) found = true;
      p += 3;
    } else {
      if (lo == c) found = true;
      ++p;
    }
  }
  if (*p != ']') {
    *ok = false;
    return false;
  }
  *pattern = p + 1;
  // With "[^a-c]" and 'b', found and negate are both true, so the result is false; 'x' gives true.
  return found != negate;
}

void fn_matches(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  char escape = '\\';
  if (argc > 2) {
    const char* e = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    // A NULL or empty third argument turns escaping off, and of a longer one just the first byte
    // counts.
    escape = e != nullptr && e[0] != '\0' ? e[0] : '\0';
  }
  const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  sqlite3_result_int(ctx, qvs_matches(text, pattern, escape) ? 1 : 0);
}

}  // namespace

// Each element but '*' matches one character, so the last '*' met is the
// only point to go back to: time grows with text times pattern, never more.
bool qvs_matches(const char* text, const char* pattern, char escape) {
  const char* star = nullptr;       // the pattern after the last '*'
  const char* star_text = nullptr;  // where its run of text ends now
  for (;;) {
    if (*pattern == '*') {
      while (*pattern == '*') ++pattern;
      // A '*' at the end takes whatever text is left, so there is no need to scan it.
      if (*pattern == '\0') return true;
      star = pattern;
      star_text = text;
      continue;
    }
    if (*pattern == '\0' && *text == '\0') return true;
    bool matched = false;
    if (*pattern != '\0' && *text != '\0') {
      // A copy is advanced, so pattern stays on its element until the whole element has matched.
      const char* p = pattern;
      if (*p == '?') {
        matched = true;
        ++p;
      } else if (*p == '[') {
        bool ok = true;
        matched = class_match(&p, *text, escape, &ok);
        // A class without its end fails the whole test; no retry from the last '*' could mend it.
        if (!ok) return false;
      } else {
        char c = *p;
        if (c == escape && escape != '\0' && p[1] != '\0') c = *++p;
        matched = c == *text;
        ++p;
      }
      if (matched) {
        pattern = p;
        ++text;
        continue;
      }
    }
    // The last '*' takes one character more, while there is text.
    if (star == nullptr || *star_text == '\0') return false;
    // For text "aab" and pattern "*ab", the first try fails at the second 'a'; the '*' then takes
    // one character and "ab" matches the rest.
    pattern = star;
    text = ++star_text;
  }
}

bool qvs_register_engine_functions(qvs_engine* e) {
  const int flags = SQLITE_UTF8;
  // The engine is handed to qv_serial as a bare pointer with no destructor, so it must outlive the
  // function's use on this connection. Just qv_matches is marked deterministic, since the others
  // depend on the counter or the clock.
  return sqlite3_create_function_v2(e->db, "qv_serial", 1, flags, e, fn_serial, nullptr, nullptr,
                                    nullptr) == SQLITE_OK &&
         sqlite3_create_function_v2(e->db, "qv_today", 0, flags, nullptr, fn_today, nullptr,
                                    nullptr, nullptr) == SQLITE_OK &&
         sqlite3_create_function_v2(e->db, "qv_current", 1, flags, nullptr, fn_current, nullptr,
                                    nullptr, nullptr) == SQLITE_OK &&
         sqlite3_create_function_v2(e->db, "qv_matches", 2, flags | SQLITE_DETERMINISTIC,
                                    nullptr, fn_matches, nullptr, nullptr,
                                    nullptr) == SQLITE_OK &&
         sqlite3_create_function_v2(e->db, "qv_matches", 3, flags | SQLITE_DETERMINISTIC,
                                    nullptr, fn_matches, nullptr, nullptr,
                                    nullptr) == SQLITE_OK;
}
