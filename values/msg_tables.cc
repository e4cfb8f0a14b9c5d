// Message texts copied into the thread's string pool, tables of text slots
// filled from the message files, and prompt titles split into two lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "locale/zm.h"
#include "values/lib_context.h"
#include "values/values.h"

namespace {

enum : int32_t { initial_text_size = 512 };

const char fallback_locale[] = "en_US.8859-1";

// The first newline of text, walked a character of the client locale at a
// time.
char* first_newline(char* text) {
  // Only the first byte of each character is compared. Each step has to be positive, or the loop
  // would not end.
  for (char* p = text; *p; p += client_char_step(p, CLIENT_TO_NUL))
    if (*p == '\n') return p;
  return nullptr;
}

// Restores the thread's allocation slot on every way out.
struct alloc_slot_scope {
  string_pool* saved;
  explicit alloc_slot_scope(string_pool* pool) : saved(strpool_alloc_slot()) {
    strpool_set_alloc_slot(pool);
  }
  ~alloc_slot_scope() { strpool_set_alloc_slot(saved); }
};

// If realloc fails, the old buffer and its recorded size stay valid for the next call.
bool grow_text_buffer(lib_thread_context* c, int32_t size) {
  char* p = static_cast<char*>(std::realloc(c->pooled_text, static_cast<size_t>(size)));
  if (!p) return false;
  c->pooled_text = p;
  c->pooled_text_size = size;
  return true;
}

// Looks the text up into the thread's reusable buffer, grows that once if the text is cut, and
// copies the text without its newline into the current pool. A pool made here stays current for
// later calls. Returns null on failure.
char* pooled_text(int32_t number, const char* locale_name) {
  lib_thread_context* c = lib_context();
  if (!c) return nullptr;
  if (!c->pooled_text && !grow_text_buffer(c, initial_text_size)) return nullptr;
  if (!c->current_pool) {
    string_pool* pool = strpool_new();
    if (!pool) return nullptr;
    c->current_pool = pool;
  }
  alloc_slot_scope scope(c->current_pool);
  int16_t length = 0;
  // The buffer can reach 32768 bytes, a size that would turn into -32768 in 16 bits.
  int16_t size =
      static_cast<int16_t>(c->pooled_text_size > INT16_MAX ? INT16_MAX : c->pooled_text_size);
  int rc = msg_lookup_locale(number, c->pooled_text, size, &length, locale_name);
  bool newline_cut = false;
  if (rc == MSG_TRUNCATED) {
    // length now holds the full text length: 2000 letters and a newline give 2001, so the buffer
    // becomes 2002 bytes with the NUL.
    if (!grow_text_buffer(c, length + 1)) return nullptr;
    // Sizes are 16-bit: a text of 32767 bytes comes back without its newline.
    int16_t grown = static_cast<int16_t>(length < INT16_MAX ? length + 1 : INT16_MAX);
    rc = msg_lookup_locale(number, c->pooled_text, grown, &length, locale_name);
    if (rc == MSG_TRUNCATED && length == INT16_MAX) {
      rc = 0;
      newline_cut = true;
    }
  }
  if (rc != 0) return nullptr;
  size_t n = std::strlen(c->pooled_text);
  // When a text of 32767 bytes was cut to 32766, the newline is already gone, and taking one more
  // byte would lose a letter.
  if (n > 0 && !newline_cut) --n;  // the newline that ends every text
  char* out = static_cast<char*>(strpool_alloc(static_cast<int32_t>(n + 1)));
  if (!out) return nullptr;
  std::memcpy(out, c->pooled_text, n);
  out[n] = '\0';
  return out;
}

}  // namespace

char* msg_text_alloc(int32_t number) { return pooled_text(number, nullptr); }

char* msg_text_alloc_locale(int32_t number, const char* locale_name) {
  return pooled_text(number, locale_name);
}

// Rows end at a null slot. Returns 0, or the first number that could not be loaded; slots before
// it stay filled, and those from it on keep their old text.
int32_t msg_load_table(const msg_slot_row* rows) {
  for (const msg_slot_row* r = rows; r->slot; ++r) {
    char* text = msg_text_alloc(r->number);
    if (!text) {
      const char* lang = qvn_getenv("DBLANG");
      if (lang && std::strcmp(lang, fallback_locale) == 0) return r->number;
      text = msg_text_alloc_locale(r->number, fallback_locale);
      if (!text) return r->number;
    }
    *r->slot = text;
  }
  return 0;
}

// These are both the default texts and the slots of the table below. A load points them into the
// loading thread's pool.
const char* msg_builtin_unknown_number = "Unknown error message number '%d'\n";
const char* msg_builtin_press_return = "Press RETURN to continue.";
const char* msg_builtin_no_messages = "Cannot open message file.  Check QUORVANEDIR and DBLANG.";
const char* msg_builtin_unknown_term = "The type of your terminal is unknown to the system.";

const msg_slot_row msg_builtin_table[] = {
    {&msg_builtin_unknown_number, 32766},
    {&msg_builtin_press_return, 1202},
    {&msg_builtin_no_messages, 1203},
    {&msg_builtin_unknown_term, 1204},
    {nullptr, 0},
};

int32_t msg_load_builtin_texts() { return msg_load_table(msg_builtin_table); }

// Returns the number of a missing text, or -1 for a text without a newline, whose record then has
// line1 set and line2 unchanged. Both lines share one pool text: "A\nB\nC" splits into "A" and
// "B\nC".
int32_t msg_load_title_table(prompt_record* const* records) {
  for (prompt_record* const* r = records; *r; ++r) {
    prompt_record* p = *r;
    char* text = msg_text_alloc(p->message_number);
    if (!text) return p->message_number;
    p->line1 = text;
    char* nl = first_newline(text);
    if (!nl) return -1;
    *nl = '\0';
    p->line2 = nl + 1;
  }
  return 0;
}
