// Setting locales category by category, the default locale, and the shared
// list of locales loaded once per file name.
#include <cstring>
#include <string>

#include "locale/zm_internal.h"

namespace {
// Also the longest specifier taken, counted without its NUL. The fixed text of a ZM_LC_ALL result
// is 57 bytes of keywords and 6 * 6 bytes of separators, so 217 of the 310 usable bytes are left
// for six names.
constexpr size_t result_size = 311;
// Indexed by category minus ZM_LC_CTYPE, so the order must follow the category numbers. ZM_LC_ALL
// has no keyword and must not reach keyword_of.
const char* const keywords[] = {"ZM_CTYPE",    "ZM_COLLATE", "ZM_NUMERIC",
                                "ZM_MONETARY", "ZM_TIME",    "ZM_MESSAGES"};

// One loaded locale and the number of loads not yet matched by an unload. The entry and its name
// are separate zm_malloc blocks, both released when the count reaches 0.
struct zm_lc_entry {
  char* name;
  zm_locale* locale;
  int32_t count;
  zm_lc_entry* next;
};
zm_lc_entry* shared_list = nullptr;

const char* keyword_of(int32_t category) { return keywords[category - ZM_LC_CTYPE]; }

// The name of one category from a specifier or the environment.
std::string choose_name(int32_t category, const char* spec) {
  if (spec[0] != '\0') {
    const char* key = strstr(spec, keyword_of(category));
    // A specifier without this category's keyword is taken whole: "a.lco" is the name for
    // whichever category is asked for.
    if (key == nullptr) return spec;
    const char* eq = strchr(key, '=');
    // The empty name is refused later by acceptable_name.
    if (eq == nullptr) return "";
    // Blanks after the equals sign are skipped and the next blank ends the name: "ZM_COLLATE =
    // a.lco ; " gives "a.lco".
    const char* p = eq + 1;
    while (*p == ' ') ++p;
    size_t n = strcspn(p, " ");
    // One more than fits, so that an over-long name is seen as such.
    return std::string(p, n < ZM_LOCALE_NAME_SIZE + 1 ? n : ZM_LOCALE_NAME_SIZE + 1);
  }
  // The first variable that is set and not empty wins, so ZM_ALL overrides the category's own
  // variable, and ZM_LANG serves only categories without one.
  for (const char* var : {"ZM_ALL", keyword_of(category), "ZM_LANG"})
    if (const char* v = zm_getenv_nonempty(var)) return v;
  return "default.lco";
}

// True when a step of the path is "..".
bool has_parent_step(const std::string& name) {
  size_t start = 0;
  // The bound includes name.size(), so the piece after a trailing separator is looked at too.
  // Whole steps are compared: "a/.." is refused, "a/..b" is not.
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// Names stay below the directories they are looked for in: no parent steps,
// and without a directory no absolute paths or directory marks either.
bool acceptable_name(const std::string& name, const char* directory) {
  if (name.empty() || has_parent_step(name)) return false;
  return directory != nullptr ||
         (!zm_is_absolute(name.c_str()) && name.find('\xff') == std::string::npos);
}

// Opens and reads one category; the name it was loaded under goes to name.
bool load_category(zm_locale* loc, int32_t category, const char* spec, std::string& name,
                   const char* directory) {
  name = choose_name(category, spec);
  // A name this long would not fit its field in the record together with the NUL. It is refused
  // rather than cut, since a cut name could denote another file.
  if (name.size() >= ZM_LOCALE_NAME_SIZE) {
    loc->error = ZM_E_BADARG;
    return false;
  }
  FILE* f = nullptr;
  // Without a directory "native" opens default.lco, but name stays "native", and that is what gets
  // stored and reported.
  if (name == "native") {
    f = directory != nullptr
            ? zm_open_marked_path(loc, (std::string(directory) + '\xff' + name).c_str())
            : zm_open_data_file(loc, "default.lco", "lc", "11");
  } else if (!acceptable_name(name, directory)) {
    loc->error = ZM_E_CUT;
    return false;
  } else if (directory != nullptr) {
    f = zm_open_marked_path(loc, (std::string(directory) + '\xff' + name).c_str());
  } else {
    f = zm_open_data_file(loc, name.c_str(), "lc", "11");
  }
  if (f == nullptr) return false;
  // The old data is dropped only once the new file is open. A name that cannot be opened leaves
  // the category as it was; a file that fails while being read does not.
  _zm_free_category(loc, category);
  _zm_make_null_category(loc, category);
  int32_t rc = zm_lco_read_category(loc, category, f);
  __zm_ext_fclose(f);
  return rc == 0;
}

void store_name(zm_locale* loc, int32_t category, const std::string& name) {
  char* field = loc->locale_name[category - ZM_LC_CTYPE];
  // Clearing the whole field removes the rest of a longer earlier name and supplies the NUL.
  memset(field, 0, ZM_LOCALE_NAME_SIZE);
  memcpy(field, name.data(),
         name.size() < ZM_LOCALE_NAME_SIZE ? name.size() : ZM_LOCALE_NAME_SIZE - 1);
}

// The ZM_LC_ALL text has the "keyword = name ; " form that choose_name takes apart, so a result
// can be passed back as a specifier.
void build_result(const zm_locale* loc, int32_t category, char* out) {
  std::string text;
  if (category == ZM_LC_ALL) {
    for (int32_t c = ZM_LC_CTYPE; c <= ZM_LC_MESSAGES; ++c)
      text += std::string(keyword_of(c)) + " = " + loc->locale_name[c - ZM_LC_CTYPE] + " ; ";
  } else {
    text = loc->locale_name[category - ZM_LC_CTYPE];
  }
  size_t n = text.size() < result_size - 1 ? text.size() : result_size - 1;
  memcpy(out, text.data(), n);
  out[n] = '\0';
}

zm_lc_entry* find_entry(const zm_locale* loc) {
  for (zm_lc_entry* e = shared_list; e != nullptr; e = e->next)
    if (e->locale == loc) return e;
  return nullptr;
}

void unlink_entry(zm_lc_entry* entry) {
  // p points at the link that leads to the entry, so the head of the list needs no case of its
  // own. Freeing the entry is left to the caller.
  for (zm_lc_entry** p = &shared_list; *p != nullptr; p = &(*p)->next)
    if (*p == entry) {
      *p = entry->next;
      return;
    }
}

FILE* open_default(const char* directory) {
  if (directory != nullptr) {
    // The directory is joined as it stands and must end in a separator. If the file does not open
    // there, the normal data file search follows.
    std::string path = zm_host_path(std::string(directory) + "default.lco");
    if (FILE* f = __zm_ext_fopen(path.c_str(), "r")) return f;
  }
  return zm_open_data_file(nullptr, "default.lco", "lc", "11");
}
}  // namespace

// Returns a new string that the caller frees, or null. Categories are loaded in order, so a
// failure leaves the earlier ones replaced and renamed. A null specifier loads nothing and just
// reports the names.
char* zm_setlocale_in(zm_locale* loc, int32_t category, const char* spec, const char* directory) {
  loc->error = ZM_E_NONE;
  // Taken before the first category is touched, so a lack of memory here leaves the loaded data
  // alone.
  auto* result = static_cast<char*>(zm_malloc(result_size));
  if (result == nullptr) {
    loc->error = ZM_E_NOMEM;
    return nullptr;
  }
  if (category < ZM_LC_ALL || category > ZM_LC_MESSAGES ||
      (spec != nullptr && strlen(spec) > result_size)) {
    zm_free(result);
    loc->error = ZM_E_BADARG;
    return nullptr;
  }
  if (spec != nullptr) {
    int32_t first = category == ZM_LC_ALL ? ZM_LC_CTYPE : category;
    int32_t last = category == ZM_LC_ALL ? ZM_LC_MESSAGES : category;
    for (int32_t c = first; c <= last; ++c) {
      std::string name;
      if (!load_category(loc, c, spec, name, directory)) {
        zm_free(result);
        // A cause already recorded is kept; the general error fills in only when there is none.
        if (loc->error == ZM_E_NONE) loc->error = ZM_E_CATEGORY;
        return nullptr;
      }
      store_name(loc, c, name);
    }
    // Runs once after the loop, when the requested categories are all in place.
    if (zm_locale_derive(loc) != 0) {
      zm_free(result);
      return nullptr;
    }
    zm_locale_names_widen(loc);
  }
  build_result(loc, category, result);
  return result;
}

void zm_test_reset_shared_locales() {
  while (shared_list != nullptr) {
    zm_lc_entry* e = shared_list;
    shared_list = e->next;
    zm_locale_free(e->locale);
    zm_free(e->name);
    zm_free(e);
  }
}

extern "C" {

char* _zm_setlocale_4(zm_locale* loc, int32_t category, const char* spec) {
  // The static error records stay as they are.
  if (loc == nullptr || zm_is_static_error_locale(loc)) return nullptr;
  return zm_setlocale_in(loc, category, spec, nullptr);
}

// On failure *out still gets a record that carries the error: the static one when no default file
// opens, otherwise the new record, which the caller has to release.
int32_t _zm_createlocale2_4(zm_locale** out, const char* directory) {
  zm_locale* loc = nullptr;
  if (_zm_create_null_locale_4(&loc) != 0) {
    *out = loc;
    return -1;
  }
  FILE* f = open_default(directory);
  if (f == nullptr) {
    zm_locale_free(loc);
    *out = zm_static_error_locale(8);
    return -1;
  }
  *out = loc;
  int32_t rc = zm_lco_read_all(f, loc);
  __zm_ext_fclose(f);
  if (rc != 0) return -1;
  for (int32_t c = ZM_LC_CTYPE; c <= ZM_LC_MESSAGES; ++c) store_name(loc, c, "default.lco");
  if (zm_locale_derive(loc) != 0) return -1;
  zm_locale_names_widen(loc);
  return 0;
}

int32_t _zm_createlocale_4(zm_locale** out) { return _zm_createlocale2_4(out, nullptr); }

int32_t _zm_lc_load(zm_locale** out, const char* spec, const char* registry,
                    const char* directory) {
  if (spec == nullptr) {
    *out = zm_static_error_locale(8);
    return -1;
  }
  char fname[512];
  int32_t ignored = 0;
  // Different spellings of a locale resolve to one file name, which is the key of the shared list.
  // A specifier that does not resolve is its own key, as a plain file name or a "keyword = name"
  // list.
  std::string name =
      _zm_lc_spec2lc_fname(&ignored, spec, fname, registry, nullptr) == 0 ? fname : spec;
  for (zm_lc_entry* e = shared_list; e != nullptr; e = e->next)
    if (name == e->name) {
      ++e->count;
      *out = e->locale;
      return 0;
    }
  zm_locale* loc = nullptr;
  if (_zm_create_null_locale_4(&loc) != 0) {
    *out = loc;
    return -1;
  }
  *out = loc;
  zm_free(zm_setlocale_in(loc, ZM_LC_ALL, name.c_str(), directory));
  // The error decides, not the returned string, because a string also comes back when the
  // categories merely disagree about the code set. A record that fails here is not listed but
  // stays in *out for the caller to unload.
  if (loc->error != ZM_E_NONE) return -1;
  auto* entry = static_cast<zm_lc_entry*>(zm_malloc(sizeof(zm_lc_entry)));
  auto* copy = static_cast<char*>(zm_malloc(name.size() + 1));
  if (entry == nullptr || copy == nullptr) {
    zm_free(entry);
    zm_free(copy);
    loc->error = ZM_E_NOMEM;
    return -1;
  }
  memcpy(copy, name.c_str(), name.size() + 1);
  *entry = {copy, loc, 1, shared_list};
  shared_list = entry;
  return 0;
}

// Each successful load needs one unload. A record that is not in the list, such as one from a
// failed load, is freed at once.
void _zm_lc_unload(zm_locale* loc) {
  if (loc == nullptr || zm_is_static_error_locale(loc)) return;
  zm_lc_entry* entry = find_entry(loc);
  if (entry == nullptr) {
    zm_locale_free(loc);
    return;
  }
  if (--entry->count > 0) return;
  // Must come before the entry is freed, since unlinking reads its next pointer.
  unlink_entry(entry);
  zm_locale_free(loc);
  zm_free(entry->name);
  zm_free(entry);
}

void _zm_free_nonshared_loc(zm_locale* loc) {
  if (loc == nullptr || zm_is_static_error_locale(loc)) return;
  zm_lc_entry* entry = find_entry(loc);
  if (entry != nullptr) {
    if (--entry->count > 0) return;
    unlink_entry(entry);
    zm_free(entry->name);
    zm_free(entry);
  }
  // Unlike zm_locale_free in _zm_lc_unload, this leaves alone the data of categories copied from
  // another record, which still belongs to that record.
  zm_locale_free_sharing(loc);
}

}  // extern "C"
