// Indexing multibyte strings by character number.
#include "locale/zm_mb.h"

namespace {
// Position of character number i, or null: error 4 for a negative i, 1 for a
// non-character on the way, 7 when the string ends before character i.
unsigned char* nth_char(zm_locale* loc, unsigned char* s, int32_t i) {
  if (i < 0) {
    zm_set_error(loc, ZM_E_NEGATIVE);
    return nullptr;
  }
  for (int32_t k = 0; k < i; ++k) {
    if (zm_at_term(loc, s)) {
      zm_set_error(loc, ZM_E_CUT);
      return nullptr;
    }
    int32_t len = zm_char_len(loc, s, -1, nullptr);
    if (len < 0) return nullptr;
    s += len;
  }
  return s;
}
}  // namespace

extern "C" {

unsigned char* _zm_full_getmbsi(zm_locale* loc, unsigned char* s, int32_t i) {
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return nullptr;
  }
  return nth_char(loc, s, i);
}

unsigned char* _zm_full_putmbsi(zm_locale* loc, unsigned char* s, int32_t i,
                                const unsigned char* c) {
  if (s == nullptr || c == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return nullptr;
  }
  unsigned char* p = nth_char(loc, s, i);
  if (p == nullptr) return nullptr;
  // The terminator is no character to replace.
  if (zm_at_term(loc, p)) {
    zm_set_error(loc, ZM_E_CUT);
    return nullptr;
  }
  int32_t new_len = zm_char_len(loc, c, -1, nullptr);
  if (new_len < 0) return nullptr;
  if (loc->single_byte) {
    *p = *c;
    return p;
  }
  int32_t old_len = zm_char_len(loc, p, -1, nullptr);
  if (old_len < 0) return nullptr;
  int32_t rest = _zm_mbsbytes(loc, p + old_len);
  if (rest == 0) return nullptr;
  auto* tmp = static_cast<unsigned char*>(zm_malloc(static_cast<size_t>(rest) + 4));
  if (tmp == nullptr) {
    zm_set_error(loc, ZM_E_NOMEM);
    return nullptr;
  }
  memcpy(tmp, p + old_len, static_cast<size_t>(rest));
  memmove(p, c, static_cast<size_t>(new_len));
  memcpy(p + new_len, tmp, static_cast<size_t>(rest));
  zm_free(tmp);
  return p;
}

}  // extern "C"
