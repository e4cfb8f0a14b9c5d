// The check of a name typed for a command file or an object.
#include <cstring>

#include "locale/zm.h"
#include "messages/message_numbers.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"

// Accepts a letter of the client code set or '_' first, then also digits and '@'. An empty name is
// refused after the loop, which it never enters.
int check_name(const char* name, int limit) {
  bool first = true;
  for (const char* p = name; *p;) {
    int len = 0;
    uint32_t wc = client_char_at(p, CLIENT_TO_NUL, &len);
    bool letter = client_char_len(p, CLIENT_TO_NUL) > 0 && client_char_is(wc, ZM_CLASS_ALPHA);
    bool ok = letter || *p == '_' || (!first && (*p == '@' || client_char_is(wc, ZM_CLASS_DIGIT)));
    if (!ok) return show_error(MSG_BAD_NAME), -1;
    first = false;
    p += len > 0 ? len : 1;
  }
  if (name[0] == '\0') return show_error(MSG_BAD_NAME), -1;
  // The limit counts bytes, so letters of several bytes use up more of it.
  if (std::strlen(name) > static_cast<std::size_t>(limit)) {
    show_error(MSG_NAME_TOO_LONG);
    scr_bell();
    return -1;
  }
  return 0;
}
