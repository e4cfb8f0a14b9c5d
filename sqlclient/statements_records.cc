// The records of a connection's statements and cursors: finding them by
// name, dropping them, forgetting and freeing their server statements; the
// login name and the kind of a statement text.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"
#include "values/identifiers.h"

namespace {

enum : size_t { FIXED_NAME_MAX = 43, LOGIN_NAME_MAX = 8 };
// The mask is the bits 0x40, 0x20 and 0x04; one of them set marks a fixed name, so plain kinds
// have to keep clear of them.
enum : int32_t { FIXED_KIND_BITS = 0x64 };

// The node of a record in the current connection's list, and the link to it.
sqli_statement_node** node_link(const sqli_statement* stmt, sqli_client_state* state) {
  // Returning the address of the pointer that leads to the node lets callers unlink the first node
  // and a later one in the same way.
  if (!state->current) return nullptr;
  for (sqli_statement_node** p = &state->current->statements; *p; p = &(*p)->next)
    if ((*p)->record == stmt) return p;
  return nullptr;
}

// Unties a record from its link; the other record keeps the description.
void unlink_records(sqli_statement* stmt) {
  // Pointers shared with the other record are nulled in stmt, so that freeing stmt leaves them to
  // the other. stmt->link itself stays set; callers clear it where it must go.
  sqli_statement* other = stmt->link;
  if (!other) return;
  if (other->link == stmt) other->link = nullptr;
  other->flags &= static_cast<uint16_t>(~SQLI_STMT_HAS_CURSOR);
  if (other->columns == stmt->columns) stmt->columns = nullptr;
  if (other->names == stmt->names) stmt->names = nullptr;
  if (other->converted_names == stmt->converted_names) stmt->converted_names = nullptr;
  // The position points into the row buffer, so it goes with it.
  if (other->row_buffer == stmt->row_buffer) {
    stmt->row_buffer = nullptr;
    stmt->position = nullptr;
  }
}

// Downshifting changes only names with an upper-case ASCII letter or a byte
// beyond ASCII, so the others skip it and the look-up of DELIMIDENT.
bool has_upper_or_high_byte(const char* name) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    if ((*p >= 'A' && *p <= 'Z') || *p >= 0x80) return true;
  return false;
}

// A name of lower-case ASCII letters and digits that begins with a letter is
// its own key whether DELIMIDENT is set or not; such names, the tool's own
// among them, skip the look-up of DELIMIDENT and the check by characters.
bool is_plain_name(const char* name, size_t n) {
  // "c1x9" passes, while "a_b" and "9ab" do not and take the longer way through ident_check.
  if (n == 0 || n > IDENT_MAX_LEN || name[0] < 'a' || name[0] > 'z') return false;
  for (size_t i = 1; i < n; ++i)
    if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9'))) return false;
  return true;
}

// Whether a fixed name is the key itself: the same bytes, without capitals
// or bytes beyond ASCII (and so without trailing blanks, which no key has).
bool is_own_key(const char* name, const char* key) {
  for (; *name == *key; ++name, ++key) {
    auto c = static_cast<unsigned char>(*name);
    if (c == 0) return true;
    // The unsigned subtraction tests both ends of the range at once: '1' is 49, and 49 - 65 wraps
    // to 240, which is above 25.
    if (static_cast<unsigned char>(c - 'A') <= 'Z' - 'A' || c >= 0x80) return false;
  }
  return false;
}

}  // namespace

const char* sqli_delimident(sqli_client_state* state) {
  // The connection's own value wins over the environment; null means that neither is set.
  if (state->current && state->current->delimident) return state->current->delimident;
  return qvn_getenv("DELIMIDENT");
}

// Returns 0 with the checked name in out, or non-zero for a refused one, without raising a code.
// Trailing blanks are cut before the length is judged, so a name padded beyond IDENT_MAX_LEN still
// passes.
int sqli_name_check(const char* name, char* out, size_t size, sqli_client_state* state) {
  if (!name) return -1;
  size_t n = rt_trimlen(name, std::strlen(name));
  char trimmed[IDENT_MAX_LEN + 2];
  // This test has to stay ahead of the copy, since it is what keeps the name and its terminator
  // within trimmed.
  if (n > IDENT_MAX_LEN) return -1;
  if (is_plain_name(name, n) && n < size) {
    std::memcpy(out, name, n);
    out[n] = 0;
    return 0;
  }
  std::memcpy(trimmed, name, n);
  trimmed[n] = 0;
  return ident_check(trimmed, sqli_delimident(state), out, size);
}

// Shared opening of calls on a record. Null means the caller returns *rc: -1 without a client
// state, otherwise the code that stands, which includes the one raised for a null stmt.
sqli_client_state* sqli_record_call(const sqli_statement* stmt, bool clear_rows, int* rc) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) {
    *rc = -1;
    return nullptr;
  }
  if (sqli_begin_request(state) == 0) {
    if (clear_rows) state->ca->errd[2] = 0;
    if (stmt) return state;
    sqli_raise(MSG_NO_STATEMENT);
  }
  *rc = *state->sqlcode;
  return nullptr;
}

// Finds the record by name and kind or creates it, and in both cases leaves it at the front of the
// list. Null does not imply a code: a null or refused name returns it with nothing raised.
sqli_statement* sqli_find_statement(const char* name, int32_t kind) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state || !name) return nullptr;
  size_t trimmed = rt_trimlen(name, std::strlen(name));
  if (sqli_begin_call(state) != 0 || sqli_ensure_connection(nullptr, state) != 0) return nullptr;
  char key[FIXED_NAME_MAX + 1];
  // A fixed name skips the check by characters and is cut to 43 bytes instead. The mark is taken
  // off kind so that it compares with the kinds stored in the nodes.
  if (kind & FIXED_KIND_BITS) {
    kind &= ~FIXED_KIND_BITS;
    size_t n = std::min<size_t>(trimmed, FIXED_NAME_MAX);
    std::memcpy(key, name, n);
    key[n] = 0;
  } else if (sqli_name_check(name, key, sizeof key, state) != 0) {
    return nullptr;
  }
  if (has_upper_or_high_byte(key) && !sqli_delimident(state)) rt_downshift(key);

  sqli_connection* conn = state->current;
  for (sqli_statement_node** p = &conn->statements; *p; p = &(*p)->next) {
    sqli_statement_node* node = *p;
    if (!node->record || !node->record->name || std::strcmp(node->record->name, key) != 0) continue;
    if (kind != SQLI_KIND_EITHER && node->kind != kind) continue;
    *p = node->next;
    // The move to the front shortens repeated look-ups, and sqli_find_statement_again depends on
    // it.
    node->next = conn->statements;
    conn->statements = node;
    return node->record;
  }
  auto* node = new (std::nothrow) sqli_statement_node{kind, nullptr, nullptr};
  auto* record = new (std::nothrow) sqli_statement{};
  char* copy = strdup(key);
  // All three allocations are tried before one check; delete and free accept the null ones.
  if (!node || !record || !copy) {
    delete node;
    delete record;
    std::free(copy);
    sqli_raise(MSG_ALLOCATION_FAILED);
    return nullptr;
  }
  // An id of -1 stands for no server statement, as 0 could be taken for an id.
  record->id = -1;
  record->name = copy;
  node->record = record;
  node->next = conn->statements;
  conn->statements = node;
  return record;
}

sqli_statement* sqli_find_statement_again(const sqli_statement* last, const char* name,
                                          int32_t kind) {
  sqli_client_state* state = sqli_client_state_get();
  const sqli_statement_node* front = state && state->current ? state->current->statements : nullptr;
  // last may point to a deleted record, so it is compared with the front record before anything is
  // read through it. When a condition fails, the full look-up runs with its name check,
  // downshifting and connection check.
  if (last && front && front->record == last && (kind & FIXED_KIND_BITS) &&
      front->kind == (kind & ~FIXED_KIND_BITS) && last->name && is_own_key(name, last->name) &&
      !state->reply_pending)
    return front->record;
  return sqli_find_statement(name, kind);
}

void sqli_statement_renew(sqli_statement* stmt) {
  if (stmt->type == 0) sqli_statement_reset(stmt);
}

void sqli_text_free(sqli_statement* stmt) {
  if (!stmt->text) return;
  for (char** piece = stmt->text; *piece; ++piece) std::free(*piece);
  std::free(stmt->text);
  stmt->text = nullptr;
}

// The result ends with a null pointer, which sqli_text_free relies on. Null pieces give an array
// holding just that terminator.
char** sqli_text_copy(const char* const* pieces) {
  size_t n = 0;
  while (pieces && pieces[n]) ++n;
  auto** copy = static_cast<char**>(std::calloc(n + 1, sizeof(char*)));
  if (!copy) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    size_t len = std::strlen(pieces[i]);
    // Only the last piece is trimmed, because blanks at the end of an earlier one separate words:
    // "select a " and "from t  " become "select a " and "from t".
    if (i + 1 == n) len = rt_trimlen(pieces[i], len);
    copy[i] = static_cast<char*>(std::malloc(len + 1));
    if (!copy[i]) {
      for (size_t j = 0; j < i; ++j) std::free(copy[j]);
      std::free(copy);
      return nullptr;
    }
    std::memcpy(copy[i], pieces[i], len);
    copy[i][len] = 0;
  }
  return copy;
}

// Keeps the text as one piece with its trailing blanks, unlike sqli_text_copy.
int sqli_text_keep(sqli_statement* stmt, const char* text) {
  auto** copy = static_cast<char**>(std::calloc(2, sizeof(char*)));
  if (copy) copy[0] = strdup(text);
  if (!copy || !copy[0]) {
    std::free(copy);
    sqli_raise(MSG_ALLOCATION_FAILED);
    return -1;
  }
  // The old text goes only after the copy has succeeded, so a failed allocation leaves the record
  // as it was.
  sqli_text_free(stmt);
  stmt->text = copy;
  return 0;
}

// Compares piece by piece, so the same text split at another place counts as different. A failed
// allocation also answers true, which makes the caller treat the text as new.
bool sqli_text_differs(const sqli_statement* stmt, const char* const* pieces) {
  char** copy = sqli_text_copy(pieces);
  if (!copy) return true;
  bool differs = !stmt->text;
  size_t i = 0;
  for (; !differs && copy[i] && stmt->text[i]; ++i)
    differs = std::strcmp(copy[i], stmt->text[i]) != 0;
  // The loop also stops when one list ends; a piece left in either one means that their counts
  // differ.
  if (!differs) differs = copy[i] || stmt->text[i];
  for (char** p = copy; *p; ++p) std::free(*p);
  std::free(copy);
  return differs;
}

void sqli_statement_release(sqli_statement* stmt) {
  // A linked record first hands the shared description over to the other one; dropping it here
  // would free memory the other still uses.
  if (stmt->link)
    unlink_records(stmt);
  else
    sqli_statement_drop_description(stmt);
  stmt->id = -1;
  stmt->columns = nullptr;
  stmt->names = nullptr;
  stmt->converted_names = nullptr;
  stmt->row_buffer = nullptr;
  stmt->position = nullptr;
  sqli_using_free(stmt->saved_values);
  stmt->saved_values = nullptr;
  std::free(stmt->saved_descriptor_name);
  stmt->saved_descriptor_name = nullptr;
}

bool sqli_statement_free_server(sqli_statement* stmt, sqli_client_state* state) {
  // A linked record sends nothing and lets go of its local state only. Otherwise id, free code and
  // reply come first, and a lost connection returns before stmt is touched.
  if (!stmt->link) {
    sqli_send_stmt_id(stmt->id, state);
    sqli_send_code(sqm_free, state);
    if (!sqli_exchange(stmt, state)) return false;
  }
  stmt->flags = 0;
  sqli_text_free(stmt);
  sqli_statement_release(stmt);
  // sqli_statement_release leaves the link set, so it is cleared here.
  if (stmt->link) {
    unlink_records(stmt);
    stmt->link = nullptr;
  }
  return true;
}

namespace {

// Empties a record as dropping does, keeping nothing of it.
void empty_record(sqli_statement* stmt) {
  sqli_text_free(stmt);
  if (stmt->link) {
    unlink_records(stmt);
    stmt->link = nullptr;
    stmt->flags = 0;
  } else {
    sqli_statement_release(stmt);
  }
}

// One record per thread that sqli_statement_drop empties in place instead of deleting, so pointers
// to it stay valid.
thread_local sqli_statement* pinned = nullptr;

}  // namespace

void sqli_statement_pin(sqli_statement* stmt) { pinned = stmt; }

void sqli_statement_make_new(sqli_statement* stmt, sqli_client_state* state) {
  empty_record(stmt);
  sqli_statement_reset(stmt);
  stmt->type = 0;
  sqli_statement_node** p = node_link(stmt, state);
  // A record outside the current connection's list is emptied all the same, but has no node to
  // move.
  if (!p) return;
  sqli_statement_node* node = *p;
  node->kind = SQLI_KIND_CURSOR;
  *p = node->next;
  node->next = state->current->statements;
  state->current->statements = node;
}

void sqli_statement_drop(sqli_statement* stmt) {
  if (!stmt) return;
  sqli_client_state* state = sqli_client_state_get();
  if (stmt == pinned && state) {
    sqli_statement_make_new(stmt, state);
    return;
  }
  empty_record(stmt);
  // A record that is not in the list, such as one the caller owns, is emptied but not deleted. One
  // that is in the list is deleted with its node, and its pointer is dead afterwards.
  sqli_statement_node** p = state ? node_link(stmt, state) : nullptr;
  // A put's reply left behind stays to be read, without its cursor.
  if (p && state->current->put_behind == stmt) state->current->put_behind = nullptr;
  sqli_statement_clear(stmt);
  if (!p) return;
  sqli_statement_node* node = *p;
  *p = node->next;
  delete node->record;
  delete node;
}

void sqli_drop_cursor(sqli_statement* cursor) {
  if (!cursor) return;
  // The link is read first, because dropping the cursor clears it and may delete the cursor.
  sqli_statement* stmt = cursor->link;
  if (cursor->name) sqli_statement_drop(cursor);
  if (stmt && stmt->name) sqli_statement_drop(stmt);
}

// dest needs room for 9 bytes, 8 of the name and the terminator. It is left untouched when -1 is
// returned.
int sqli_login_name(char* dest) {
  os_setpwent();
  const os_passwd* pw = os_getpwuid(os_getuid());
  int rc = -1;
  if (pw && pw->pw_name) {
    size_t n = strnlen(pw->pw_name, LOGIN_NAME_MAX);
    std::memcpy(dest, pw->pw_name, n);
    dest[n] = 0;
    rc = 0;
  }
  os_endpwent(0);
  return rc;
}

int16_t sqli_statement_kind(const char* text) {
  const char* p = text;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* end = p;  // a line break ends the word as a blank does
  while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
  char word[8] = {0};
  size_t n = static_cast<size_t>(end - p);
  // Seven letters and the terminator fill word, so "execute" just fits, while "selected" with
  // eight is turned away before the copy.
  if (n >= sizeof word) return -1;
  for (size_t i = 0; i < n; ++i)
    word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(p[i])));
  if (std::strcmp(word, "select") == 0) return SQLI_TYPE_SELECT;
  if (std::strcmp(word, "insert") == 0) return SQLI_TYPE_INSERT;
  if (std::strcmp(word, "execute") == 0) return SQLI_TYPE_PROCEDURE;
  return -1;
}
