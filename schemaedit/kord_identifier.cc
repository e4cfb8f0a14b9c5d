// Whether a name the user typed is an identifier of the client locale.
#include <cstring>
#include <string>

#include "locale/zm.h"
#include "schemaedit/kord_names.h"
#include "schemaedit/kord_sql.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"

// Walks names by characters of the client locale, not by bytes, so a multibyte letter counts once.
// kord_check_identifier adds the message for a refused name, and kord_lower_name rewrites a name
// in place or leaves it untouched on failure.
bool kord_is_identifier(const char* name) {
  bool ok = name[0] != '\0';
  int count = 0;
  for (const char* p = name; ok && *p; ++count) {
    int len = 0;
    uint32_t wc = client_char_at(p, CLIENT_TO_NUL, &len);
    // Characters are counted from 0, so 256 pass and the 257th is refused.
    if (len <= 0 || count >= 256 || client_char_len(p, CLIENT_TO_NUL) < 0) {
      ok = false;
      break;
    }
    bool letter = wc == '_' || client_char_is(wc, ZM_CLASS_ALPHA);
    // A digit may stand anywhere but first: a1 passes, 1a fails.
    ok = letter || (p != name && client_char_is(wc, ZM_CLASS_DIGIT));
    p += len;
  }
  return ok;
}

int32_t kord_check_identifier(const char* name) {
  if (kord_is_identifier(name)) return 0;
  show_message(kord_message(47018).c_str(), 1);
  return -1;
}

int32_t kord_lower_name(char* name, size_t size) {
  std::string out;
  for (const char* p = name; *p;) {
    int len = 0;
    int wc = tool_lower_at(p, &len);
    char bytes[4];
    int n = len > 0 ? client_char_put(static_cast<uint32_t>(wc), bytes) : -1;
    if (n <= 0) return -1;
    out.append(bytes, static_cast<size_t>(n));
    p += len;
  }
  // Lower-casing can change the byte length; a size of 19 takes at most 18 bytes plus the NUL.
  if (out.size() >= size) return -1;
  std::memcpy(name, out.c_str(), out.size() + 1);
  return 0;
}
