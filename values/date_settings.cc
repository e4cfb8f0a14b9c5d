// The process-wide date settings: the date format from DBDATE, ZM_DATE or the
// locale (a thread given settings of its own has its own format), the
// calendar flag and the name tries of the date parser.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "values/date_internal.h"
#include "values/settings_source.h"
#include "values/time_locale.h"
#include "values/values_testing.h"

namespace {

dbdate_format settings{};
int calendar_gregorian = 0;
name_trie_node* tries[4] = {};

const char* const kDefaultFormat = "%m/%d/%iY";

// Room for a character lower-cased (a character has at most four bytes).
constexpr int kFoldMax = 8;

// The character at text lower-cased in the client locale into out, its bytes
// in *out_length; returns the bytes of text it stands for, 0 at the end.
// Invalid bytes stay as they are.
int fold_char(const char* text, char* out, int* out_length) {
  *out_length = 0;
  if (text[0] == '\0') return 0;
  std::size_t n = 0;
  int used = client_case_convert(RT_CASE_LOWER, text, CLIENT_TO_NUL, out, kFoldMax, &n);
  if (used <= 0) {
    out[0] = text[0];
    *out_length = 1;
    return 1;
  }
  *out_length = static_cast<int>(n);
  return used;
}

// A date format of the thread's own settings (values_thread_environment),
// read at its first use.
struct thread_format {
  bool given = false;
  bool read = false;
  dbdate_format format{};
  ~thread_format() { std::free(format.format); }
};
thread_local thread_format thread_own;

void clear_format(dbdate_format* s) {
  std::free(s->format);
  *s = {};
}

void clear_settings() { clear_format(&settings); }

int set_format(dbdate_format* s, const char* text) {
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  if (!copy) return DATE_E_NOMEM;
  std::strcpy(copy, text);
  std::free(s->format);
  s->format = copy;
  s->format_set = 1;
  s->digit_form_known = date_digit_form_make(copy, &s->digit_form);
  return 0;
}

int set_default_format(dbdate_format* s) {
  if (int rc = set_format(s, kDefaultFormat)) return rc;
  s->positions[0] = 2;
  s->positions[1] = 1;
  s->positions[2] = 3;
  s->kind = 0;
  s->positions_known = 1;
  return 0;
}

// The format of DBDATE, else ZM_DATE, else the locale's, else the default.
int dbdate_read(dbdate_format* s) {
  if (const char* dbdate = value_setting("DBDATE")) {
    char format[DBDATE_FORMAT_SIZE];
    int32_t kind = 0, pos[3];
    if (int rc = dbdate_parse(dbdate, format, sizeof format, &kind, pos)) return rc;
    if (int rc = set_format(s, format)) return rc;
    std::memcpy(s->positions, pos, sizeof pos);
    s->kind = kind;
    s->positions_known = 1;
    return 0;
  }
  if (const char* zm_date = value_format_setting("ZM_DATE")) return set_format(s, zm_date);
  const char* name = time_category_name();
  if (name && std::strncmp(name, "en_us", 5) == 0) return set_default_format(s);
  const char* locale_format = time_date_format();
  if (locale_format && *locale_format) return set_format(s, locale_format);
  return set_default_format(s);
}

// The thread's format when it has settings of its own, else the process's.
const dbdate_format& current_format() {
  if (!thread_own.given) return settings;
  if (!thread_own.read) {
    clear_format(&thread_own.format);
    thread_own.read = true;
    // A DBDATE that cannot be read leaves no format: dates then fail with
    // its error.
    if (dbdate_read(&thread_own.format) != 0) clear_format(&thread_own.format);
  }
  return thread_own.format;
}

// Builds a trie from a list of names, lower-cased character by character.
int build_trie(name_trie_node** trie, const char* const* names, int count, int first_number) {
  for (int i = 0; i < count; ++i) {
    std::string lower;
    char folded[kFoldMax];
    int n = 0;
    for (const char* p = names[i]; *p;) {
      p += fold_char(p, folded, &n);
      lower.append(folded, static_cast<size_t>(n));
    }
    if (int rc = name_trie_insert(trie, lower.c_str(), first_number + i)) return rc;
  }
  return 0;
}

}  // namespace

int dbdate_parse(const char* text, char* format, int capacity, int32_t* kind, int32_t* positions) {
  if (!format || !kind || !positions) return DATE_E_BADTEXT;
  if (!text || !*text) return DATE_E_DBDATE;
  if (capacity < DBDATE_FORMAT_SIZE) return VALUE_E_NOFIT;
  int32_t pos[3] = {0, 0, 0};
  int year_digits = 0;
  char era = 0;  // 'C' for the %EC style, 'g' for %Eg
  int k = 0;
  const char* p = text;
  int fields = 0;
  while (fields < 3 && *p) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    if (c == 'D' || c == 'M') {
      pos[fields++] = c == 'D' ? 1 : 2;
      ++p;
    } else if (c == 'Y') {
      ++p;
      if (*p == '4')
        year_digits = 4;
      else if (*p == '2' || *p == 'Y' || *p == 'y')
        year_digits = 2;
      else
        return DATE_E_DBDATE;
      ++p;
      pos[fields++] = 3;
    } else if (c == 'E' || c == 'G' || c == 'N') {
      if (p[1] != 'Y') return DATE_E_DBDATE;
      era = c == 'E' ? 'C' : 'g';
      k = c == 'N' ? 1 : 3;
      p += 2;
      year_digits = 2;
      if (*p == '4')
        year_digits = 4, ++p;
      else if (*p == '2' || *p == 'Y' || *p == 'y')
        ++p;
      pos[fields++] = 3;
    } else if (fields > 0 && std::strchr(",-./0", *p)) {
      break;  // fewer fields, then the separator
    } else {
      return DATE_E_DBDATE;
    }
  }
  char sep = '/';
  if (*p && std::strchr(",-./0", *p)) {
    sep = *p++;
    if (*p) {
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
      if (c != 'C' && c != 'J') return DATE_E_DBDATE;
      if (p[1] != '1' && p[1] != '2') return DATE_E_DBDATE;
      if (p[2]) return DATE_E_DBDATE;
      k = c == 'C' ? 2 : 1;
      era = p[1] == '1' ? 'g' : 'C';
    }
  }
  // Room for three era years and two separators; a longer format than the
  // result holds is a bad DBDATE.
  char out[3 * sizeof "%EC%04.4Ey" + 2] = "";
  // A separator follows the first and the second field, given or not.
  for (int i = 0; i < 3; ++i) {
    if (pos[i] == 0)
      ;
    else if (pos[i] == 1)
      std::strcat(out, "%d");
    else if (pos[i] == 2)
      std::strcat(out, "%m");
    else if (era)
      std::strcat(out, era == 'C' ? (year_digits == 4 ? "%EC%04.4Ey" : "%EC%02.2Ey")
                                  : (year_digits == 4 ? "%Eg%04.4Ey" : "%Eg%02.2Ey"));
    else
      std::strcat(out, year_digits == 4 ? "%iY" : "%iy");
    if (i < 2 && pos[i] != 0 && sep != '0') std::strncat(out, &sep, 1);
  }
  if (std::strlen(out) >= DBDATE_FORMAT_SIZE) return DATE_E_DBDATE;
  std::strcpy(format, out);
  *kind = k;
  for (int i = 0; i < 3; ++i) positions[i] = pos[i];
  return 0;
}

int dbdate_init() { return dbdate_read(&settings); }

int date_formats_init() {
  clear_settings();
  if (int rc = dbdate_init()) {
    lib_set_locale_status(rc);
    return rc;
  }
  const char* calendar = time_calendar();
  calendar_gregorian = calendar && std::strncmp(calendar, "gregorian", 9) == 0;
  static const char* const kEnglish[12] = {"january",   "february", "march",    "april",
                                           "may",       "june",     "july",     "august",
                                           "september", "october",  "november", "december"};
  static const char* const kEnglishAb[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int list = 0; list < 4; ++list) {
    name_trie_free(&tries[list]);
    int count = 0;
    const char* const* names = list < 2 ? time_month_names(list, &count)
                                        : time_era_names(list == DATE_NAMES_ERA_C, &count);
    if (count > 0 && !names) return 0;
    if (count > 0 && build_trie(&tries[list], names, count, 1) != 0) return 0;
    if (calendar_gregorian && list < 2)
      build_trie(&tries[list], list ? kEnglishAb : kEnglish, 12, 1);
  }
  return 0;
}

void values_test_release_date_formats() {
  clear_settings();
  for (auto& t : tries) name_trie_free(&t);
  calendar_gregorian = 0;
}

void date_thread_format_forget(bool given) {
  clear_format(&thread_own.format);
  thread_own.given = given;
  thread_own.read = false;
}

const dbdate_format* date_settings_now() {
  const dbdate_format& settings = current_format();
  return settings.format_set ? &settings : nullptr;
}

int date_format_get(const char** format, int32_t* positions, int32_t* kind) {
  const dbdate_format& settings = current_format();
  if (!settings.format_set) return DATE_E_DBDATE;
  if (format) *format = settings.format;
  if (settings.positions_known) {
    if (positions) std::memcpy(positions, settings.positions, sizeof settings.positions);
    if (kind) *kind = settings.kind;
  } else if (positions) {
    positions[0] = positions[1] = positions[2] = 0;
  }
  return 0;
}

int date_calendar_gregorian() { return calendar_gregorian; }

name_trie_node* const* date_name_trie(date_name_list list) { return &tries[list]; }

int name_trie_insert(name_trie_node** trie, const char* name, int32_t number) {
  if (!trie || !name || !*name) return -1;
  name_trie_node** at = trie;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name);; ++p) {
    name_trie_node* node = *at;
    while (node && node->byte != *p) node = node->sibling;
    if (!node) {
      node = static_cast<name_trie_node*>(std::calloc(1, sizeof(name_trie_node)));
      if (!node) return -1;
      node->byte = *p;
      node->sibling = *at;
      *at = node;
    }
    if (!p[1]) {
      node->number = number;
      return 0;
    }
    at = &node->child;
  }
}

void name_trie_free(name_trie_node** trie) {
  if (!trie) return;
  name_trie_node* node = *trie;
  while (node) {
    name_trie_node* next = node->sibling;
    name_trie_free(&node->child);
    std::free(node);
    node = next;
  }
  *trie = nullptr;
}

// The text's characters are lower-cased as the names were; a name counts
// only where it ends with a character of the text.
int32_t name_trie_match(name_trie_node* const* trie, const char* text, int* length) {
  if (!trie) return 0;
  name_trie_node* level = *trie;
  char folded[kFoldMax];
  int n = 0;
  for (int used = 0, step; (step = fold_char(text + used, folded, &n)) > 0;) {
    name_trie_node* node = nullptr;
    for (int k = 0; k < n; ++k) {
      node = k == 0 ? level : node->child;
      while (node && node->byte != static_cast<unsigned char>(folded[k])) node = node->sibling;
      if (!node) return 0;
    }
    used += step;
    if (node->number) {
      *length = used;
      return node->number;
    }
    level = node->child;
  }
  return 0;
}
