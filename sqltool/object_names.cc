// Names of the form database@server:owner.table.
#include <cstring>
#include <initializer_list>

#include "locale/zm.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"

namespace {
// The first (last) c of the text: as a character of the client locale (never
// inside a multibyte character), byte by byte in a single-byte locale.
const char* find_one_byte_char(const char* text, int c, bool last) {
  // A c of 0 is refused because strchr would find the closing null and report a match.
  if (!text || c == 0) return nullptr;
  zm_locale* loc = tool_multibyte_locale();
  if (!loc) return last ? std::strrchr(text, c) : std::strchr(text, c);
  const unsigned char ch[2] = {static_cast<unsigned char>(c), 0};
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  return reinterpret_cast<const char*>(last ? _zm_full_mbsrchr(loc, s, ch)
                                            : _zm_full_mbschr(loc, s, ch));
}

// The last character of the text is the one-byte character c.
bool ends_with_char(const char* text, int c) {
  // Starting at text makes an empty string give false for any c but 0. Stepping by whole
  // characters keeps the final byte of a multibyte character from being taken for c.
  const char* last = text;
  for (const char* p = text; *p; p += client_char_step(p, CLIENT_TO_NUL)) last = p;
  return last[0] == c && last[1] == '\0';
}
}  // namespace

const char* find_char(const char* text, int c) { return find_one_byte_char(text, c, false); }

const char* find_last_char(const char* text, int c) { return find_one_byte_char(text, c, true); }

// Returns 0 for a valid name, else -1. Each separator may occur once, neither first nor last.
// Quotes give no protection, so "a.b".t is refused for its two dots, while an empty name passes.
int is_valid_object_name(const char* name) {
  if (!name) return -1;
  for (char sep : {':', '@', '.'}) {
    const char* first = find_char(name, sep);
    if (!first) continue;
    if (first == name || ends_with_char(name, sep)) return -1;
    if (find_last_char(name, sep) != first) return -1;
    // The search starts at the '@', so the ':' has to follow it: db:t@s is refused.
    if (sep == '@' && !find_char(first, ':')) return -1;
  }
  return 0;
}

namespace {
void store_part(char* out, std::size_t size, const char* begin, std::size_t len) {
  if (!out || size == 0) return;
  if (len >= size) len = size - 1;
  std::memcpy(out, begin, len);
  out[len] = '\0';
}
}  // namespace

// Cuts at ':' first, then at an '@' before it, then at the last '.' of the rest. In
// sales@srv1:joe.customer the '@' is at 5 and the ':' at 10, which gives 5 bytes of database and 4
// of server. A null or invalid name empties all parts and still returns 0, so only
// is_valid_object_name tells the caller about it.
int split_object_name(const char* name, char* database, char* server, char* owner, char* table,
                      std::size_t part_size) {
  if (is_valid_object_name(name) != 0) {
    for (char* part : {database, server, owner, table}) store_part(part, part_size, "", 0);
    return 0;
  }
  const char* rest = name;
  store_part(database, part_size, "", 0);
  store_part(server, part_size, "", 0);
  if (const char* colon = find_char(name, ':')) {
    const char* at = find_char(name, '@');
    if (at && at < colon) {
      store_part(database, part_size, name, at - name);
      store_part(server, part_size, at + 1, colon - at - 1);
    } else {
      store_part(database, part_size, name, colon - name);
    }
    rest = colon + 1;
  }
  if (const char* dot = find_last_char(rest, '.')) {
    // The owner loses its quotes: in "Joe".customer the dot is at 5, so 3 bytes from offset 1 are
    // kept. A quoted table keeps its quotes.
    if (rest[0] == '"' && dot - rest >= 2)
      store_part(owner, part_size, rest + 1, dot - rest - 2);
    else
      store_part(owner, part_size, rest, dot - rest);
    rest = dot + 1;
  } else {
    store_part(owner, part_size, "", 0);
  }
  store_part(table, part_size, rest, std::strlen(rest));
  return 0;
}
