// Loading a locale specifier: the text handed to the locale library, the
// "os/" retry and the canonical category names.
#include <cstring>
#include <string>

#include "values/locale_startup_internal.h"

namespace {

constexpr size_t fname_room = 64;

// The locale file name of a specifier, or false.
bool spec_file_name(const char* spec, std::string& out) {
  char buf[LOCALE_SPEC_MAX + 64];
  int32_t slot = 0;
  // The library call gets no buffer size, so this limit on the specifier is the only bound on what
  // it is given.
  if (std::strlen(spec) > LOCALE_SPEC_MAX) return false;
  if (_zm_lc_spec2lc_fname(&slot, spec, buf, nullptr, nullptr) != 0) return false;
  out = buf;
  return true;
}

// The value of a category in a long specifier: the word after the
// keyword and "=", blanks around "=" allowed, at most 36 characters.
std::string category_value(const char* spec, const char* keyword) {
  // In "ZM_CTYPE = en_US.819 ; " the keyword ZM_CTYPE gives "en_US.819". A missing keyword or "="
  // gives an empty string.
  const char* p = std::strstr(spec, keyword);
  if (p == nullptr) return "";
  p += std::strlen(keyword);
  while (*p == ' ') ++p;
  if (*p != '=') return "";
  ++p;
  while (*p == ' ') ++p;
  size_t n = 0;
  while (p[n] != '\0' && p[n] != ' ' && p[n] != ';' && n < LOCALE_NAME_MAX) ++n;
  return std::string(p, n);
}

}  // namespace

// Turns a specifier into the text for _zm_setlocale_4. loaded[i] is 1 where a locale file name was
// worked out and 0 where the "os/" form is used. retry skips the file names altogether, and
// retry_made is set once an "os/" form has been produced, so that locale_load does not try it
// twice.
std::string locale_spec_build(const char* spec, bool retry, int loaded[6], bool* retry_made) {
  std::string names;
  if (!retry && spec_file_name(spec, names)) {
    for (int i = 0; i < 6; ++i) loaded[i] = 1;
    return names;
  }
  // Without the keyword the specifier is a single name for all six categories: en_US.819 becomes
  // os/en_US.819.
  if (std::strstr(spec, "ZM_CTYPE") == nullptr) {
    for (int i = 0; i < 6; ++i) loaded[i] = 0;
    *retry_made = true;
    return std::string("os/") + spec;
  }
  std::string text;
  for (int i = 0; i < 6; ++i) {
    std::string value = category_value(spec, locale_keywords[i]);
    std::string fname;
    // Categories are decided one by one, so a single text can mix file names and "os/" names.
    if (retry || !spec_file_name(value.c_str(), fname)) {
      fname = "os/" + value;
      loaded[i] = 0;
      *retry_made = true;
    } else {
      loaded[i] = 1;
    }
    text += std::string(locale_keywords[i]) + " = " + fname + " ; ";
  }
  return text;
}

// Makes at most two attempts, each on a new locale object. On success the caller owns *out; on
// failure *out is untouched, the object is unloaded and the cause is left in the locale status.
int locale_load(zm_locale** out, const char* spec, int loaded[6]) {
  if (spec == nullptr || std::strlen(spec) > LOCALE_SPEC_MAX)
    return lib_set_locale_status(LOCALE_E_CATEGORIES);
  bool retry = false;
  bool retry_made = false;
  for (;;) {
    zm_locale* loc = nullptr;
    if (_zm_create_null_locale_4(&loc) != 0) {
      // Creation can fail with or without an object; a missing object or a zero error word is
      // reported as out of memory, so the status is never 0 here.
      int32_t error = loc ? loc->error : ZM_E_NOMEM;
      return lib_set_locale_status(error != 0 ? error : ZM_E_NOMEM);
    }
    std::string text = locale_spec_build(spec, retry, loaded, &retry_made);
    char* result = _zm_setlocale_4(loc, ZM_LC_ALL, text.c_str());
    // A returned string is not enough: with ZM_E_CODESETS set the load still counts as failed, and
    // the string must be released on both paths.
    if (result != nullptr && loc->error != ZM_E_CODESETS) {
      _zm_destroystring(result);
      *out = loc;
      return 0;
    }
    if (result != nullptr) _zm_destroystring(result);
    // Read before the unload, since the error word lives in the object.
    int32_t error = loc->error;
    lib_set_locale_status(error);
    _zm_lc_unload(loc);
    if ((error == ZM_E_NOFILE || error == ZM_E_BADARG || error == ZM_E_BADFILE) && !retry_made) {
      retry = true;
      retry_made = true;
      continue;
    }
    return -1;
  }
}

// out needs room for LOCALE_NAME_MAX + 1 bytes. A name that cannot be parsed is copied from after
// its first slash, so "os/abc" gives "abc"; without a slash it is copied whole, and null gives an
// empty string.
void locale_fname_to_spec(const char* name, char* out, int* from_pieces) {
  char ll_tt[8] = "", codeset[8] = "", modifier[8] = "";
  int32_t slot = 0;
  if (name != nullptr && _zm_lc_fname2lc_pieces(&slot, name, ll_tt, codeset, modifier) == 0 &&
      _zm_lc_pieces2lc_spec(&slot, ll_tt, codeset, modifier, out) == 0) {
    *from_pieces = 1;
    return;
  }
  *from_pieces = 0;
  const char* rest = name ? std::strchr(name, '/') : nullptr;
  const char* text = rest ? rest + 1 : (name ? name : "");
  std::strncpy(out, text, LOCALE_NAME_MAX);
  out[LOCALE_NAME_MAX] = '\0';
}

// Rewrites each name by way of its file name, for example en_US.8859-1 to en_US.819. The names
// must already be set. Categories loaded through "os/" are skipped, and a name that fails any step
// stays as it was.
void locale_canonical_names(const int loaded[6]) {
  for (int i = 0; i < 6; ++i) {
    if (!loaded[i]) continue;
    std::string fname;
    char ll_tt[8] = "", codeset[8] = "", modifier[8] = "", spec[fname_room] = "";
    int32_t slot = 0;
    if (spec_file_name(locale_category_names[i], fname) &&
        _zm_lc_fname2lc_pieces(&slot, fname.c_str(), ll_tt, codeset, modifier) == 0 &&
        _zm_lc_pieces2lc_spec(&slot, ll_tt, codeset, modifier, spec) == 0)
      locale_set_name(i, spec);
  }
}
