// Small functions shared by the client library.
#include <cstdlib>
#include <cstring>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/reserved_words.h"
#include "sqlclient/sqlclient.h"
#include "values/values.h"

void* sqli_buffer_renew(void* old, size_t size) {
  std::free(old);
  return std::malloc(size);
}

int sqli_check_terminated(const char* buffer, int32_t n) {
  if (n < 1 || std::memchr(buffer, 0, static_cast<size_t>(n))) return 0;
  sqli_raise(MSG_HOST_TEXT_NOT_TERMINATED);
  return -1;
}

// Counts the '?' outside quotes and comments, character by character of the
// client locale. A '{' or "--" opens a comment wherever it stands and sets
// the comment's closer anew; quotes inside a comment do not count.
int sqli_count_placeholders(const char* text) {
  int count = 0;
  char closer = 0;  // '}' or '\n' inside a comment
  char quote = 0;
  for (const char* p = text; *p;) {
    int len = client_char_step(p, CLIENT_TO_NUL);
    char c = len == 1 ? *p : 0;  // a multibyte character is none of the marks
    if (c == '{') {
      closer = '}';
    } else if (c == '-' && p[1] == '-') {
      closer = '\n';
      ++p;
    } else if (closer) {
      if (c == closer) closer = 0;
    } else if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      ++count;
    }
    p += len;
  }
  return count;
}

int sqli_count_placeholders_all(const char* const* pieces) {
  int count = 0;
  for (; pieces && *pieces; ++pieces) count += sqli_count_placeholders(*pieces);
  return count;
}

void* sqli_find_descriptor(const char* name, sqli_client_state* state) {
  return sqli_hash_lookup(state->descriptors, name);
}
