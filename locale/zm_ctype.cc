// Character classes: class masks by name and class tests.
#include "locale/zm_mb.h"

namespace {
struct standard_class {
  const char* name;
  int32_t mask;
};

const standard_class kStandardClasses[] = {
    {"upper", ZM_CLASS_UPPER},   {"lower", ZM_CLASS_LOWER}, {"alpha", ZM_CLASS_ALPHA},
    {"digit", ZM_CLASS_DIGIT},   {"space", ZM_CLASS_SPACE}, {"cntrl", ZM_CLASS_CNTRL},
    {"punct", ZM_CLASS_PUNCT},   {"graph", ZM_CLASS_GRAPH}, {"print", ZM_CLASS_PRINT},
    {"xdigit", ZM_CLASS_XDIGIT}, {"blank", ZM_CLASS_BLANK}, {"alnum", ZM_CLASS_ALNUM},
};
}  // namespace

extern "C" {

// Standard names are tried before the locale's own, so a locale class called upper cannot replace
// the built-in one. The comparison is exact: Upper gives 0, as do an unknown name and null.
int32_t _zm_ctype(zm_locale* loc, const char* name) {
  if (name == nullptr) return 0;
  for (const standard_class& c : kStandardClasses)
    if (strcmp(name, c.name) == 0) return c.mask;
  for (int32_t i = 0; i < loc->class_count && loc->class_names != nullptr; ++i) {
    const zm_class_name& c = loc->class_names[i];
    // The locale's own classes start above the highest standard mask, 1024: bit 0 gives 2048 and
    // bit 2 gives 8192. The unsigned cast and % 32 keep the shift count between 0 and 31.
    if (c.name != nullptr && strcmp(name, c.name) == 0)
      return static_cast<int32_t>(2048u << (static_cast<uint32_t>(c.bit) % 32));
  }
  return 0;
}

int32_t __zm_im_iswctype(zm_locale* loc, zm_wchar wc, int32_t mask) {
  uint16_t m = 0;
  return zm_wc_mask(loc, wc, &m) ? (m & mask) : 0;
}

int32_t __zm_im_ismctype(zm_locale* loc, const unsigned char* s, int32_t mask) {
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0;
  }
  uint16_t m = 0;
  return zm_char_len(loc, s, -1, &m) < 0 ? 0 : (m & mask);
}

int32_t __qvn_zm_im_ismctype(zm_locale* loc, const unsigned char* s, int32_t n, int32_t mask) {
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0;
  }
  // __zm_im_ismctype passes -1 to zm_char_len when there is no count, so a negative n must not get
  // that far.
  if (n <= 0) {
    zm_set_error(loc, ZM_E_CUT);
    return 0;
  }
  uint16_t m = 0;
  return zm_char_len(loc, s, n, &m) < 0 ? 0 : (m & mask);
}

}  // extern "C"
