// SQL identifiers: the check of statement names, quoting under DELIMIDENT,
// database designations, and sorted name lists.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "locale/zm.h"
#include "values/values.h"

namespace {

// Returns only the shortened length and leaves the text alone; a text of blanks alone gives 0.
std::size_t cut_trailing_blanks(const char* s, std::size_t len) {
  while (len > 0 && s[len - 1] == ' ') --len;
  return len;
}

// The class tests of identifiers take a wide character above 255 as in no
// class; a lower-case letter may be any.
bool in_class(uint32_t wc, int32_t mask) { return wc <= 0xff && client_char_is(wc, mask); }

// Since in_class turns down anything above 255, such characters fail in both modes, even letters.
bool ident_char_ok(uint32_t wc, bool delimited) {
  if (delimited) {
    return in_class(wc, ZM_CLASS_ALPHA | ZM_CLASS_DIGIT | ZM_CLASS_PUNCT) || wc == ' ';
  }
  return in_class(wc, ZM_CLASS_ALPHA | ZM_CLASS_DIGIT) || wc == '_';
}

// Position of the first byte c at a character boundary of s[0..len), or -1.
long find_char(const char* s, std::size_t len, char c) {
  std::size_t at = 0;
  while (at < len) {
    if (s[at] == c) return static_cast<long>(at);
    // Moving by whole characters keeps the second byte of a two-byte character, which may equal
    // '@' or '/', from being taken for the mark itself.
    at += static_cast<std::size_t>(client_char_step(s + at, len - at));
  }
  return -1;
}

// The wide characters of a text, at most max of them: their count, or -1 for
// invalid bytes.
int wide_chars(const char* text, uint32_t* out, int max) {
  int count = 0;
  for (const char* p = text; *p != '\0' && count < max;) {
    // The bytes are validated before they are decoded. Reaching max ends the loop without an
    // error, so callers size the array for one character per byte.
    if (client_char_len(p, CLIENT_TO_NUL) < 0) return -1;
    int len = 0;
    out[count++] = client_char_at(p, CLIENT_TO_NUL, &len);
    p += len;
  }
  return count;
}

// The multibyte text of n wide characters and a NUL into out of size bytes;
// false when it does not fit or a character has no multibyte form.
bool multibyte_text(const uint32_t* wcs, int n, char* out, std::size_t size) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    char one[8];
    int len = client_char_put(wcs[i], one);
    // The >= keeps a byte free for the NUL: a size of 4 takes at most three bytes of text. On
    // failure the output may hold an unterminated part, which the caller has to clear.
    if (len < 0 || at + static_cast<std::size_t>(len) >= size) return false;
    std::memcpy(out + at, one, static_cast<std::size_t>(len));
    at += static_cast<std::size_t>(len);
  }
  out[at] = '\0';
  return true;
}

// Copies all or nothing; a part that would leave no room for its NUL is refused before out is
// touched, so a size of 0 is never written to.
bool put_part(const char* from, std::size_t len, char* out, int size) {
  if (static_cast<long>(len) >= size) return false;
  std::memcpy(out, from, len);
  out[len] = '\0';
  return true;
}

// A name goes unquoted only if it is made of lower-case letters, underscores and digits after the
// first place, and is no keyword. So abc1 stays bare, while Abc and 1abc are quoted.
bool needs_quotes(const uint32_t* wcs, int n, const char* name) {
  for (int i = 0; i < n; ++i) {
    uint32_t wc = wcs[i];
    bool plain =
        client_char_is(wc, ZM_CLASS_LOWER) || wc == '_' || (i > 0 && in_class(wc, ZM_CLASS_DIGIT));
    if (!plain) return true;
  }
  return keyword_lookup(name, nullptr) >= 0;
}

}  // namespace

// Copies the name without trailing blanks and returns 0, or returns -1. Any non-null delimident
// selects the delimited rules; its text is not looked at. Output is untouched by the early
// refusals, but already holds the cut name when a later character is refused.
int ident_check(const char* name, const char* delimident, char* output, std::size_t size) {
  if (name == nullptr) return -1;
  // Reading stops one byte past the limit, enough to see that a name is too long. Trailing blanks
  // still count here, so they can make a name fail.
  std::size_t len = strnlen(name, IDENT_MAX_LEN + 1);
  if (len == 0 || len > IDENT_MAX_LEN || size <= len) return -1;
  const bool delimited = delimident != nullptr;
  uint32_t first = static_cast<unsigned char>(name[0]);
  // The first byte is judged by itself because the loop below would let an undelimited name begin
  // with a digit.
  if (delimited ? !ident_char_ok(first, true)
                : !(in_class(first, ZM_CLASS_ALPHA) || first == '_')) {
    return -1;
  }
  std::size_t kept = cut_trailing_blanks(name, len);
  std::memcpy(output, name, kept);
  output[kept] = '\0';
  uint32_t wcs[IDENT_MAX_LEN + 1];
  int n = wide_chars(output, wcs, IDENT_MAX_LEN + 1);
  if (n < 0) return -1;
  for (int i = 0; i < n; ++i) {
    if (!ident_char_ok(wcs[i], delimited)) return -1;
  }
  return 0;
}

// Returns 0 with the name, quoted if DELIMIDENT is set and the name needs it. VALUE_E_NOFIT leaves
// an empty output, as does a null name, while a name with invalid bytes gives -1 together with its
// cut copy.
int ident_quote(const char* name, char* output, std::size_t size) {
  if (size == 0) return VALUE_E_NOFIT;
  output[0] = '\0';
  if (name == nullptr) return -1;
  const char* delimident = qvn_getenv("DELIMIDENT");
  std::size_t len = std::strlen(name);
  std::size_t kept = cut_trailing_blanks(name, len);
  std::vector<char> cut(name, name + kept);
  cut.push_back('\0');
  std::vector<uint32_t> wcs(kept + 1);
  int n = wide_chars(cut.data(), wcs.data(), static_cast<int>(kept) + 1);
  if (n < 0) {
    // Not text of the client locale: the cut copy, refused.
    if (kept >= size) return VALUE_E_NOFIT;
    std::memcpy(output, cut.data(), kept + 1);
    return -1;
  }
  if (delimident != nullptr && needs_quotes(wcs.data(), n, name)) {
    std::vector<uint32_t> quoted;
    // The worst case is a name made only of quotes, each doubled, plus the enclosing pair.
    quoted.reserve(2 * static_cast<std::size_t>(n) + 2);
    quoted.push_back('"');
    for (int i = 0; i < n; ++i) {
      // An embedded quote is doubled, so a"b is written as "a""b".
      if (wcs[i] == '"') quoted.push_back('"');
      quoted.push_back(wcs[i]);
    }
    quoted.push_back('"');
    if (!multibyte_text(quoted.data(), static_cast<int>(quoted.size()), output, size)) {
      output[0] = '\0';
      return VALUE_E_NOFIT;
    }
    return 0;
  }
  // The unquoted form keeps its trailing blanks, so the full length has to fit, not the cut one.
  if (len >= size) return VALUE_E_NOFIT;
  std::memcpy(output, name, len + 1);
  return 0;
}

// Takes database@server, //server/path or a bare database name. On -1 both texts are empty, where
// they have room, and both flags are 0.
int dbname_split(const char* designation, char* server, int server_size, char* database,
                 int database_size, int* path_flag, int* double_slash) {
  if (server_size > 0) server[0] = '\0';
  if (database_size > 0) database[0] = '\0';
  *path_flag = 0;
  *double_slash = 0;
  if (designation == nullptr || designation[0] == '\0') return -1;
  const std::size_t len = std::strlen(designation);
  const char* db = designation;
  std::size_t db_len = len;
  std::size_t path_from = 0;  // bytes of the database part not searched for '/'
  bool ok = true;
  // The '@' is looked for first and wins over leading slashes: //a/b@c gives server c and database
  // //a/b, with double_slash left at 0.
  long at = find_char(designation, len, '@');
  if (at >= 0) {
    db_len = static_cast<std::size_t>(at);
    std::size_t server_len = len - db_len - 1;
    ok = server_len >= 1 && put_part(designation + at + 1, server_len, server, server_size);
  } else if (len >= 2 && designation[0] == '/' && designation[1] == '/') {
    *double_slash = 1;
    const char* rest = designation + 2;
    long slash = find_char(rest, len - 2, '/');
    std::size_t server_len = slash < 0 ? len - 2 : static_cast<std::size_t>(slash);
    ok = server_len >= 1 && put_part(rest, server_len, server, server_size);
    // The database keeps its leading slash: //srv/dir/db splits into srv and /dir/db. With no
    // further slash the database is empty.
    db = slash < 0 ? rest + server_len : rest + slash;
    db_len = slash < 0 ? 0 : len - 2 - server_len;
    // The slash that ends the server name does not count as a path, so //srv/db leaves path_flag
    // at 0 and //srv/dir/db sets it.
    path_from = db_len > 0 ? 1 : 0;
  }
  if (ok) ok = put_part(db, db_len, database, database_size);
  // The server may already have been copied when the database turns out not to fit, so both are
  // cleared rather than leaving half a result.
  if (!ok) {
    if (server_size > 0) server[0] = '\0';
    if (database_size > 0) database[0] = '\0';
    *path_flag = 0;
    *double_slash = 0;
    return -1;
  }
  if (db_len > path_from && find_char(db + path_from, db_len - path_from, '/') >= 0) {
    *path_flag = 1;
  }
  return 0;
}

// For qsort over an array of char*: it hands over pointers to the elements, hence the extra
// dereference.
int collate_compare(const void* a, const void* b) {
  return client_collate(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

// Compacts the pointers in place and returns how many are kept. Only neighbours are compared, so
// equal names must be adjacent: a, a, b becomes a, b. As the comparison starts from a single
// blank, a first entry of just one blank is dropped too.
int strlist_unique(char** list, int count) {
  const char* previous = " ";
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(list[i], previous) != 0) list[kept++] = list[i];
    previous = list[i];
  }
  return kept;
}

int namelist_sorted_unique(int* count, const char* suffix, char*** names, char** block,
                           const char* dirs) {
  int rc = os_list_files(count, suffix, names, block, dirs);
  if (rc != 0) return rc;
  // Sorting has to come before strlist_unique, which needs duplicates side by side. If the listing
  // fails, its code is returned and neither step runs.
  std::qsort(*names, static_cast<std::size_t>(*count), sizeof(char*), collate_compare);
  *count = strlist_unique(*names, *count);
  return 0;
}
