// Locale object files: the header, the CTYPE, NUMERIC, MONETARY and MESSAGES
// sections, and the whole-file and single-category readers.
#include <charconv>
#include <cstring>
#include <vector>

#include "locale/zm_internal.h"

namespace {
// Titles stand in category order, so category - ZM_LC_CTYPE is the index. Each keeps its newline
// because find_title compares it with a line as read, newline included.
const char* const section_titles[] = {
    "### LC_CTYPE\n",    "### LC_COLLATE\n", "### LC_NUMERIC\n",
    "### LC_MONETARY\n", "### LC_TIME\n",    "### LC_MESSAGES\n",
};
// The first two words are empty because read_section returns for CTYPE and COLLATE before it looks
// up a word.
const char* const category_words[] = {"", "", "numeric", "monetary", "time", "messages"};

const char* title_of(int32_t category) { return section_titles[category - ZM_LC_CTYPE]; }

// Drops the last character of a line read with its newline.
bool line_is(char* line, const char* expected) {
  size_t n = strlen(line);
  if (n > 0) line[n - 1] = '\0';
  return strcmp(line, expected) == 0;
}

// Reads lines in pieces of size - 1 characters until one is the title.
bool find_title(FILE* f, const char* title, int size) {
  // size must not exceed these 128 bytes; the callers pass 32 and 128. On success the stream
  // stands just after the title, at the first token of the section.
  char line[128];
  while (zm_read_line(f, line, size))
    if (strcmp(line, title) == 0) return true;
  return false;
}

// Frees the strings as well as the entries. It is for failure paths only: once the entries are
// copied into the locale's array, the strings belong to the locale.
void free_class_names(std::vector<zm_class_name>& names) {
  for (auto& n : names) zm_free(n.name);
  names.clear();
}

char* copy_text(const char* s) {
  size_t n = strlen(s) + 1;
  auto* copy = static_cast<char*>(zm_malloc(n));
  if (copy != nullptr) memcpy(copy, s, n);
  return copy;
}

// Reads a count, then a number and a name for each class. Nothing is sized from the count: entries
// gather in a vector, and a count larger than the file ends with ZM_E_BADFILE when the stream runs
// out. A count of zero or less succeeds and leaves class_names and class_count as they were.
bool read_class_names(FILE* f, zm_locale* loc) {
  long count = zm_read_int(f);
  std::vector<zm_class_name> names;
  for (long i = 0; i < count; ++i) {
    int32_t bit = static_cast<int32_t>(zm_read_int(f));
    zm_skip_white(f);
    char token[71];
    zm_read_token(token, sizeof token, f);
    if (token[0] == '\0' && zm_stream_ended(f)) {
      free_class_names(names);
      loc->error = ZM_E_BADFILE;
      return false;
    }
    char* name = copy_text(token);
    if (name == nullptr) {
      free_class_names(names);
      loc->error = ZM_E_NOMEM;
      return false;
    }
    names.push_back({bit, name});
  }
  if (names.empty()) return true;
  auto* array = static_cast<zm_class_name*>(zm_malloc(names.size() * sizeof(zm_class_name)));
  if (array == nullptr) {
    free_class_names(names);
    loc->error = ZM_E_NOMEM;
    return false;
  }
  // This copies the name pointers, not the text. The vector then drops only its own storage, and
  // the array owns the names.
  memcpy(array, names.data(), names.size() * sizeof(zm_class_name));
  loc->class_names = array;
  loc->class_count = static_cast<int32_t>(names.size());
  return true;
}

// Needs loc->case_table to be read already, since the table's indexes are checked against the pair
// count. The locale is given the array only after every check has passed.
bool read_case_pairs(FILE* f, zm_locale* loc) {
  long count = zm_read_int(f);
  if (count < 0 || count > 0xFFFF) {
    loc->error = ZM_E_BADFILE;
    return false;
  }
  // Slot 0 holds a filler pair, so the file's pairs start at index 1. With "1 00000041 00000061"
  // the array has two entries, case_pairs[1] is 0x41/0x61, and a table index of 1 is still within
  // the count of 1.
  std::vector<zm_case_pair> pairs(1, zm_case_pair{0, 0});
  for (long i = 0; i < count; ++i) {
    zm_wchar upper = zm_read_hex32(f);
    zm_wchar lower = zm_read_hex32(f);
    if (zm_stream_ended(f)) {
      loc->error = ZM_E_BADFILE;
      return false;
    }
    pairs.push_back({upper, lower});
  }
  // Every index of the case table must name a pair.
  if (!zm_table_elements_within(loc->case_table, static_cast<uint32_t>(count))) {
    loc->error = ZM_E_BADFILE;
    return false;
  }
  auto* array = static_cast<zm_case_pair*>(zm_malloc(pairs.size() * sizeof(zm_case_pair)));
  if (array == nullptr) {
    loc->error = ZM_E_NOMEM;
    return false;
  }
  memcpy(array, pairs.data(), pairs.size() * sizeof(zm_case_pair));
  loc->case_pairs = array;
  return true;
}

// Reads what is left of the line that holds the last pair. A bare newline, an empty rest or the
// end of the file gives 4.0, while " 1.5\n" gives 1.5.
void read_case_expansion(FILE* f, zm_locale* loc) {
  char rest[128];
  if (!zm_read_line(f, rest, sizeof rest) || strcmp(rest, "\n") == 0 || rest[0] == '\0') {
    loc->case_expansion = 4.0;
    return;
  }
  // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over by
  // hand.
  const char* p = rest;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+') ++p;
  double v = 0.0;
  std::from_chars(p, rest + strlen(rest), v);
  loc->case_expansion = v;
}

bool read_table(FILE* f, zm_locale* loc, zm_table* t) {
  if (t == nullptr) {
    loc->error = ZM_E_NOMEM;
    return false;
  }
  if (zm_table_read(f, t, 4, &zm_read_hex16) != 0) {
    loc->error = zm_table_error(t);
    return false;
  }
  return true;
}

// Returns nonzero for success, the reverse of the section readers, which return 0. CTYPE and
// COLLATE are finished once read; the other four also need a post-load step, which relies on the
// CTYPE table.
int32_t read_section(FILE* f, zm_locale* loc, int32_t category) {
  int32_t reason = 0;
  int32_t rc;
  switch (category) {
    case ZM_LC_CTYPE:
      return zm_lco_read_ctype(f, loc) == 0;
    case ZM_LC_COLLATE:
      return zm_lco_read_collate(f, loc) == 0;
    case ZM_LC_NUMERIC:
      rc = zm_numeric_read(f, loc, &reason);
      break;
    case ZM_LC_MONETARY:
      rc = zm_monetary_read(f, loc, &reason);
      break;
    case ZM_LC_TIME:
      rc = zm_time_read(f, loc, &reason);
      break;
    default:
      rc = zm_messages_read(f, loc, &reason);
      break;
  }
  const char* word = category_words[category - ZM_LC_CTYPE];
  if (rc != 0) {
    loc->error = reason;
    zm_log_printf("Failed to read %s information\n", word);
    return false;
  }
  int32_t post;
  switch (category) {
    case ZM_LC_NUMERIC:
      post = zm_numeric_post_load(loc);
      break;
    case ZM_LC_MONETARY:
      post = zm_monetary_post_load(loc);
      break;
    case ZM_LC_TIME:
      post = zm_time_post_load(loc);
      break;
    default:
      post = zm_messages_post_load(loc);
      break;
  }
  // Post-load steps return 1 for success, so both 0 and -1 fail here. Only a read failure copies
  // reason; after a failed post-load, loc->error is whatever the step left there.
  if (post != 1) {
    zm_log_printf("Failed to initialize %s information\n", word);
    return false;
  }
  return true;
}

int32_t codeset_number(const char* name) {
  int32_t ignored = 0;
  return _zm_cs_name2cs_num(&ignored, name, nullptr);
}
}  // namespace

// Returns 1 for success and 0 for failure, with the cause in reason. The first two lines must
// match exactly, so even a blank before the newline is refused.
int32_t zm_lco_read_header(FILE* f, char codeset[ZM_CODESET_NAME_SIZE], int32_t* reason) {
  char line[128];
  if (!zm_read_line(f, line, sizeof line) || !line_is(line, "FILE_TYPE=locale_object")) {
    *reason = ZM_E_BADFILE;
    return 0;
  }
  if (!zm_read_line(f, line, sizeof line) || !line_is(line, "COMPILER_VERSION=11")) {
    *reason = ZM_E_VERSION;
    return 0;
  }
  // The name before '=' is not checked. Without '=' or a number, n stays 0 and the header is
  // refused.
  const char* eq = zm_read_line(f, line, sizeof line) ? strchr(line, '=') : nullptr;
  long n = 0;
  if (eq != nullptr) std::from_chars(eq + 1 + strspn(eq + 1, " \t"), line + strlen(line), n);
  if (n < 3) {
    *reason = ZM_E_BADFILE;
    return 0;
  }
  // The count includes the three lines already read: 3 skips nothing and 5 skips two lines.
  for (long i = 3; i < n; ++i) {
    // A long skipped line is read to its end.
    do {
      if (!zm_read_line(f, line, sizeof line)) {
        *reason = ZM_E_BADFILE;
        return 0;
      }
    } while (strchr(line, '\n') == nullptr);
  }
  zm_skip_white(f);
  // The name goes through a local buffer, so the caller's codeset is untouched when this read
  // fails.
  char name[ZM_CODESET_NAME_SIZE];
  if (!zm_read_line(f, name, sizeof name)) {
    *reason = ZM_E_BADFILE;
    return 0;
  }
  size_t len = strlen(name);
  if (len > 0) name[len - 1] = '\0';
  memcpy(codeset, name, sizeof name);
  return 1;
}

int32_t zm_lco_read_ctype(FILE* f, zm_locale* loc) {
  if (!read_table(f, loc, loc->ctype_table)) return -1;
  if (!read_class_names(f, loc)) return -1;
  if (!read_table(f, loc, loc->case_table)) return -1;
  if (!read_case_pairs(f, loc)) return -1;
  read_case_expansion(f, loc);
  return 0;
}

// Old pointers are overwritten, not freed, so the caller must have released them. Clearing them
// first means that a read stopped halfway by && leaves the later strings null.
int32_t zm_numeric_read(FILE* f, zm_locale* loc, int32_t* reason) {
  loc->decimal_point = loc->thousands_sep = nullptr;
  loc->num_positive_sign = loc->num_negative_sign = nullptr;
  bool ok = zm_read_string(f, &loc->decimal_point, reason) &&
            zm_read_string(f, &loc->thousands_sep, reason) &&
            zm_read_grouping(f, loc->grouping, reason) &&
            zm_read_string(f, &loc->num_positive_sign, reason) &&
            zm_read_string(f, &loc->num_negative_sign, reason);
  return ok ? 0 : -1;
}

int32_t zm_monetary_read(FILE* f, zm_locale* loc, int32_t* reason) {
  bool ok = zm_read_string(f, &loc->int_curr_symbol, reason) &&
            zm_read_string(f, &loc->currency_symbol, reason) &&
            zm_read_string(f, &loc->mon_decimal_point, reason) &&
            zm_read_string(f, &loc->mon_thousands_sep, reason) &&
            zm_read_grouping(f, loc->mon_grouping, reason) &&
            zm_read_string(f, &loc->positive_sign, reason) &&
            zm_read_string(f, &loc->negative_sign, reason);
  if (!ok) return -1;
  // The order here is the order in the file. The numbers 2 2 1 0 1 0 1 1 give 2 for both digit
  // counts, 1 for p_cs_precedes and 0 for p_sep_by_space.
  int32_t* numbers[] = {&loc->int_frac_digits, &loc->frac_digits,   &loc->p_cs_precedes,
                        &loc->p_sep_by_space,  &loc->n_cs_precedes, &loc->n_sep_by_space,
                        &loc->p_sign_posn,     &loc->n_sign_posn};
  for (int32_t* n : numbers) {
    *n = static_cast<int32_t>(zm_read_int(f));
    zm_skip_white(f);
  }
  return 0;
}

int32_t zm_messages_read(FILE* f, zm_locale* loc, int32_t* reason) {
  // All strings are cleared before the first read, so a failure at the third leaves the third and
  // fourth null.
  for (auto& s : loc->msg_str) s = nullptr;
  for (auto& s : loc->msg_str)
    if (!zm_read_string(f, &s, reason)) return -1;
  return 0;
}

int32_t zm_lco_read_all(FILE* f, zm_locale* loc) {
  char codeset[ZM_CODESET_NAME_SIZE];
  int32_t reason = 0;
  if (!zm_lco_read_header(f, codeset, &reason)) {
    loc->error = reason;
    return 1;
  }
  for (auto& name : loc->codeset_name) memcpy(name, codeset, sizeof codeset);
  for (int32_t c = ZM_LC_CTYPE; c <= ZM_LC_MESSAGES; ++c) {
    // The search only moves forward, so sections must come in category order. If NUMERIC stands
    // before COLLATE, finding COLLATE has already passed it, and the search for NUMERIC reaches
    // the end of the file.
    if (!find_title(f, title_of(c), 32)) {
      loc->error = ZM_E_BADFILE;
      return 1;
    }
    if (!read_section(f, loc, c)) return 1;
  }
  return 0;
}

// category indexes codeset_name and the titles, so it must lie between ZM_LC_CTYPE and
// ZM_LC_MESSAGES. The header writes its code set name straight into the locale's slot for that
// category.
int32_t zm_lco_read_category(zm_locale* loc, int32_t category, FILE* f) {
  char* codeset = loc->codeset_name[category - ZM_LC_CTYPE];
  int32_t reason = 0;
  if (!zm_lco_read_header(f, codeset, &reason)) {
    loc->error = reason;
    return 1;
  }
  // Numbers are compared instead of spellings, so two names with the same code set number agree.
  // On a mismatch the slot is cleared again, so it does not keep the refused name.
  if (codeset_number(codeset) != codeset_number(loc->codeset_name[0])) {
    memset(codeset, 0, ZM_CODESET_NAME_SIZE);
    loc->error = ZM_E_FILE_CODESET;
    return 1;
  }
  if (!find_title(f, title_of(category), 128)) {
    loc->error = ZM_E_BADFILE;
    return 1;
  }
  return read_section(f, loc, category) ? 0 : 1;
}
