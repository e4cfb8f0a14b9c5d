// The code-set registry: names to 16-bit code-set numbers from the registry
// file, its process-wide cache, or the built-in table that stands in when the
// file cannot be cached.
#include <cstring>

#include "locale/zm_internal.h"
#include "platform/platform.h"

namespace {
// Names are compared by strcmp with a key already lower-cased and cut to 21 characters, so a row
// name must be lower case and no longer than that to be reachable.
struct builtin_row {
  const char* name;
  int32_t number;
};

// In a fixed order, ended by a row with no name.
const builtin_row builtin_registry[] = {
    {"ascii", 364},
    {"c", 819},
    {"posix", 819},
    {"8859-1", 819},
    {"latin-1", 819},
    {"unitedstates", 437},
    {"cp437", 437},
    {"korhstextsbcs", 833},
    {"ccsid833", 833},
    {"korhstdbcs", 834},
    {"ccsid834", 834},
    {"tchhstdbcs", 835},
    {"ccsid835", 835},
    {"schhstextsbcs", 836},
    {"ccsid836", 836},
    {"schhstdbcs", 837},
    {"ccsid837", 837},
    {"pc-latin-1", 850},
    {"pc-latin-2", 852},
    {"pc-data-hebrew", 856},
    {"pc-hebrew-saa", 856},
    {"pc-cyrillic", 866},
    {"cis-1", 866},
    {"pc866", 866},
    {"8859-2", 912},
    {"latin-2", 912},
    {"cyrillic-8bit", 915},
    {"8859-5", 915},
    {"latin-cyrillic", 915},
    {"ccsid932", 932},
    {"sjis-s", 932},
    {"pc-sjis", 932},
    {"korhstmxexsbcs", 933},
    {"csid933", 933},
    {"schmxexsbcs", 935},
    {"ccsid935", 935},
    {"tchhstmxexsbcs", 937},
    {"ccsid937", 937},
    {"tchhstexsbcs", 28709},
    {"ccsid28709", 29709},
    {"8859-3", 57346},
    {"latin-3", 57346},
    {"8859-4", 57347},
    {"latin-4", 57347},
    {"8859-6", 1089},
    {"latin-arabic", 1089},
    {"8859-7", 813},
    {"latin-greek", 813},
    {"8859-8", 916},
    {"latin-hebrew", 916},
    {"8859-9", 920},
    {"latin-5", 920},
    {"iso-7-german", 1011},
    {"646de", 1011},
    {"iso-7-danish", 1017},
    {"pc1046", 1046},
    {"arabic-pc", 1046},
    {"unicode", 57349},
    {"east-europe", 1250},
    {"cp1250", 1250},
    {"pc-slavic", 1251},
    {"cp1251", 1251},
    {"west-europe", 1252},
    {"cp1252", 1252},
    {"pc-greek", 1253},
    {"cp1253", 1253},
    {"pc-latin5", 1254},
    {"cp1254", 1254},
    {"pc-turkish", 1254},
    {"pc-hebrew", 1255},
    {"cp1255", 1255},
    {"pc-arabic", 1256},
    {"cp1256", 1256},
    {"sjis", 57350},
    {"shift-jis", 57350},
    {"ujis", 57351},
    {"eucjp", 5050},
    {"big5", 57352},
    {"big-5", 57352},
    {"sbig5", 57353},
    {"shift-big-5", 57353},
    {"ccdc", 57354},
    {"cccii", 57355},
    {"greek", 737},
    {"greek", 737},
    {"ksc", 57356},
    {"ks5601", 57356},
    {"cp949", 57356},
    {"gb", 57357},
    {"gb2312-80", 57357},
    {"guobiao2312", 57357},
    {"ebcdic", 37},
    {"ebcdic-us", 37},
    {"chngcase", 57358},
    {"banga", 57359},
    {"shift1", 57360},
    {"rot13", 57361},
    {"swap0to9", 57362},
    {"pcwin", 57363},
    {"qacvtest", 57365},
    {"swap09-nl", 57366},
    {"qa-unix-client", 57367},
    {"qa-unix-server", 57368},
    {"qa-win-client", 57369},
    {"mik", 57370},
    {"utf8", 57372},
    {"thai", 57373},
    {"thai620", 57373},
    {"sopstw", 57374},
    {"euctw", 57375},
    {"cns", 57375},
    {"cns-extended", 57378},
    {"eucxtw", 57378},
    {"tst", 57376},
    {"qa-win-950", 57377},
    {"qa-win-932", 57379},
    {"koi-8", 57382},
    {"csk", 57383},
    {"mazovia", 57384},
    {"maz", 57384},
    {"roman8", 57385},
    {"qa-win-unicode", 57386},
    {"qa-unix-big5", 57387},
    {nullptr, 0},
};

// Room for 21 characters and the terminator. The word buffer, the lookup key and the cached copy
// share this size, which lets the cache copy a whole buffer at once.
enum : size_t { kNameSize = 22 };

struct zm_cs_registry_entry {
  char* name;  // kNameSize bytes
  int32_t number;
  zm_cs_registry_entry* next;
};

// Set only after a file was read without error. At most one of cache_head and fallback is
// non-null; with both null, lookups go to the file.
zm_cs_registry_entry* cache_head = nullptr;
const builtin_row* fallback = nullptr;

bool is_word_char(int c) { return c > ' ' && c < 0x7f; }
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Skips to the end of the line; false when the file ends first.
bool skip_line(FILE* f) {
  int c;
  while ((c = getc(f)) != EOF)
    if (c == '\n') return true;
  return false;
}

// The next name word, lower-cased; false when there is none.
bool read_name(FILE* f, char* buf, size_t size) {
  int c;
  for (;;) {
    do {
      c = getc(f);
    } while (pw_is_white(c));
    // A comment is recognised only where a name would start; inside a word '#' is an ordinary
    // character.
    if (c != '#') break;
    if (!skip_line(f)) return false;
  }
  size_t n = 0;
  while (is_word_char(c)) {
    // The 22nd character of a word ends the reading. Callers cannot tell this false from the end
    // of the file, so records after an overlong name are ignored.
    if (n + 1 >= size) return false;
    buf[n++] = lower(c);
    c = getc(f);
  }
  if (n == 0 || c == EOF) return false;
  buf[n] = '\0';
  // The delimiter goes back because it may be the newline; were it swallowed, the caller's
  // skip_line would drop the next record as well.
  ungetc(c, f);
  return true;
}

// The number word after a name, or 0xE000 with error 11.
int32_t read_number(void* error_slot, FILE* f) {
  int c;
  do {
    c = getc(f);
  } while (pw_is_white(c));
  if (c < '0' || c > '9') {
    zm_set_error(error_slot, ZM_E_BADFILE);
    return ZM_CS_FAILURE;
  }
  int32_t v = 0;
  bool too_big = false;
  while (c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    // Clamping keeps v * 10 + 9 at 655359 or less however many digits follow, while too_big
    // remembers the overflow. For 70000 the fifth digit triggers it.
    if (v > 0xFFFF) {
      too_big = true;
      v = 0xFFFF;
    }
    c = getc(f);
  }
  // Digits need some character after them, if only a blank. 57344 is refused as well, since it
  // equals ZM_CS_FAILURE and callers could not tell it from an error.
  if (c == EOF || too_big || v == ZM_CS_FAILURE) {
    zm_set_error(error_slot, ZM_E_BADFILE);
    return ZM_CS_FAILURE;
  }
  ungetc(c, f);
  return v;
}

bool all_digits(const char* s) {
  if (*s == '\0') return false;
  for (; *s != '\0'; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

FILE* open_registry(const char* registry) {
  if (registry != nullptr) return fopen(zm_host_path(registry).c_str(), "r");
  return zm_open_data_file_crt(nullptr, "registry", "cm", _zm_cm_version());
}

void free_list(zm_cs_registry_entry* e) {
  while (e != nullptr) {
    zm_cs_registry_entry* next = e->next;
    zm_free(e->name);
    zm_free(e);
    e = next;
  }
}

int32_t digit_rule(void* error_slot, const char* name) {
  if (all_digits(name)) {
    int32_t v = 0;
    // The bound is tested before each multiplication, so v cannot overflow: 70000 leaves the loop
    // above 0xFFFF and fails, 0819 gives 819.
    for (const char* p = name; *p != '\0' && v <= 0xFFFF; ++p) v = v * 10 + (*p - '0');
    if (v <= 0xFFFF) return v;
  }
  zm_set_error(error_slot, ZM_E_CUT);
  return ZM_CS_FAILURE;
}

// Direct lookup in the file, record by record. found is set when the lookup
// came to a result of its own (a number, or a failure with its error).
int32_t lookup_in_file(void* error_slot, const char* name, const char* registry, bool* found) {
  *found = true;
  FILE* f = open_registry(registry);
  // found stays true here, so a name made of digits fails too when the file does not open.
  if (f == nullptr) {
    zm_set_error(error_slot, ZM_E_NOFORMAT);
    return ZM_CS_FAILURE;
  }
  char word[kNameSize];
  while (read_name(f, word, sizeof word)) {
    if (strcmp(word, name) == 0) {
      int32_t v = read_number(error_slot, f);
      fclose(f);
      return v;
    }
    // A record passed over must end in a newline. With "b 2 " as the last line, b is found but a
    // search for zz ends here.
    if (!skip_line(f)) {
      fclose(f);
      zm_set_error(error_slot, ZM_E_BADFILE);
      return ZM_CS_FAILURE;
    }
  }
  // No record matched. The error slot is left alone, so that digit_rule can still accept the name
  // as a number.
  fclose(f);
  *found = false;
  return ZM_CS_FAILURE;
}
}  // namespace

extern "C" {

int32_t _zm_cs_name2cs_num(void* error_slot, const char* name, const char* registry) {
  if (name == nullptr) {
    zm_set_error(error_slot, ZM_E_NULL);
    return ZM_CS_FAILURE;
  }
  char key[kNameSize];
  size_t n = 0;
  for (; n + 1 < kNameSize && name[n] != '\0'; ++n)
    key[n] = lower(static_cast<unsigned char>(name[n]));
  key[n] = '\0';
  // The registry argument counts only in the last branch; a cache or the fallback answers whatever
  // path is passed.
  if (cache_head != nullptr) {
    for (const zm_cs_registry_entry* e = cache_head; e != nullptr; e = e->next)
      if (strcmp(e->name, key) == 0) return e->number;
  } else if (fallback != nullptr) {
    for (const builtin_row* r = fallback; r->name != nullptr; ++r)
      if (strcmp(r->name, key) == 0) return r->number;
  } else {
    bool found = false;
    int32_t v = lookup_in_file(error_slot, key, registry, &found);
    if (found) return v;
  }
  return digit_rule(error_slot, key);
}

int32_t _zm_cache_registry(void* error_slot, const char* registry) {
  // Old state goes first, so a failed reload answers from the built-in table and not from the
  // previous file.
  _zm_free_registry_cache();
  FILE* f = open_registry(registry);
  if (f == nullptr) {
    zm_set_error(error_slot, ZM_E_NOFORMAT);
    fallback = builtin_registry;
    return -1;
  }
  zm_cs_registry_entry* head = nullptr;
  // tail addresses the pointer to fill next, which keeps file order without a special case for the
  // first entry. Of two records with one name the earlier wins, as in a direct lookup.
  zm_cs_registry_entry** tail = &head;
  char word[kNameSize];
  int32_t error = ZM_E_NONE;
  while (read_name(f, word, sizeof word)) {
    auto* e = static_cast<zm_cs_registry_entry*>(zm_calloc(sizeof(zm_cs_registry_entry)));
    char* copy = static_cast<char*>(zm_malloc(kNameSize));
    // Neither block is linked yet, so free_list(head) below would miss them.
    if (e == nullptr || copy == nullptr) {
      zm_free(e);
      zm_free(copy);
      error = ZM_E_NOMEM;
      break;
    }
    memcpy(copy, word, kNameSize);
    e->name = copy;
    e->number = read_number(error_slot, f);
    if (e->number == ZM_CS_FAILURE) {
      free_list(e);
      error = ZM_E_BADFILE;
      break;
    }
    *tail = e;
    tail = &e->next;
    // A last line without a newline is accepted here once its number was read, unlike in
    // lookup_in_file.
    if (!skip_line(f)) break;
  }
  fclose(f);
  if (error != ZM_E_NONE) {
    free_list(head);
    zm_set_error(error_slot, error);
    fallback = builtin_registry;
    return -1;
  }
  // A file without records leaves head null and still returns 0; later lookups then read the file
  // directly.
  cache_head = head;
  return 0;
}

int32_t _zm_free_registry_cache(void) {
  free_list(cache_head);
  cache_head = nullptr;
  fallback = nullptr;
  return 0;
}

}  // extern "C"

// i is not range-checked: a caller must count up from 0 and stop at the null name, where number is
// left unchanged.
const char* zm_builtin_registry_row(int32_t i, int32_t* number) {
  const builtin_row& r = builtin_registry[i];
  if (r.name != nullptr) *number = r.number;
  return r.name;
}
