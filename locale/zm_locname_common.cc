// Shared pieces of the locale-specifier routines: keywords, one short
// specifier to its file name, the lockstep readers' value search.
#include <cstdio>
#include <cstring>

#include "locale/zm_locname.h"

// Holds the parsing and output steps that the other locale-specifier routines build on. A keyword
// match gives a kind from 1 to 6, and one ll_TT.codeset value with an optional @modifier becomes a
// file name. The readers that take a cursor through in move it past the accepted text only on
// success, so a caller can go on from there to the next separator. The lockstep pair must run in
// order: the values are found first, then their ll_TT parts are checked.
const zm_keyword zm_keywords[6] = {
    {"ZM_CTYPE", 8, ZM_LC_CTYPE},      {"ZM_COLLATE", 10, ZM_LC_COLLATE},
    {"ZM_TIME", 7, ZM_LC_TIME},        {"ZM_MONETARY", 11, ZM_LC_MONETARY},
    {"ZM_NUMERIC", 10, ZM_LC_NUMERIC}, {"ZM_MESSAGES", 11, ZM_LC_MESSAGES},
};

// Indexed by category minus ZM_LC_CTYPE. Index 2 gives kind 5 (ZM_NUMERIC) and index 4 gives kind
// 3 (ZM_TIME), so a category cannot be used as a kind directly.
const int32_t zm_kinds_by_category[6] = {1, 2, 5, 4, 3, 6};

// Returns the kind, or 0 with *length left unwritten. Only a prefix is compared, so the caller
// still has to check for " = " after it.
int32_t zm_lc_long_keyword(const char* text, int32_t* length) {
  for (int32_t i = 0; i < 6; ++i) {
    if (strncmp(text, zm_keywords[i].text, zm_keywords[i].length) == 0) {
      *length = zm_keywords[i].length;
      return i + 1;
    }
  }
  return 0;
}

std::string zm_dir_prefix(const char* directory) {
  if (directory == nullptr || directory[0] == '\0') return "";
  return std::string(directory) + '\xff';
}

std::string zm_hex4(int32_t number) {
  char buf[8];
  // The mask keeps the result to four digits: 850 gives 0352, and -1 gives ffff.
  snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(number) & 0xFFFFu);
  return buf;
}

int32_t zm_locname_fail(void* error_slot) {
  zm_set_error(error_slot, ZM_E_CUT);
  return -1;
}

int32_t zm_locname_output(void* error_slot, const std::string& s, char* out, size_t limit) {
  if (out == nullptr) return zm_locname_fail(error_slot);
  // The limit excludes the terminator, so out needs limit + 1 bytes.
  if (s.size() > limit) {
    zm_set_error(error_slot, ZM_E_BADARG);
    return -1;
  }
  memcpy(out, s.c_str(), s.size() + 1);
  return 0;
}

zm_short_result zm_lc_spec2lc_fname_one(void* error_slot, const char** in, std::string& out,
                                        int32_t* number, const char* registry) {
  const char* p = *in;
  // The tests run left to right and stop at the first mismatch, so a short text is not read past
  // its terminator.
  if (!zm_is_alpha(p[0]) || !zm_is_alpha(p[1]) || p[2] != '_' || !zm_is_alpha(p[3]) ||
      !zm_is_alpha(p[4]) || p[5] != '.')
    return ZM_SHORT_SYNTAX;
  std::string name(p, 5);
  for (char& c : name) c = zm_to_lower(c);
  name += '\\';
  const char* q = p + 6;
  if (!zm_is_graph(*q) || *q == '#') return ZM_SHORT_SYNTAX;
  std::string codeset;
  while (zm_is_graph(*q) && *q != '@') {
    if (codeset.size() == 21) return ZM_SHORT_SYNTAX;
    codeset += *q++;
  }
  int32_t n = _zm_cs_name2cs_num(error_slot, codeset.c_str(), registry);
  if (n == ZM_CS_FAILURE) return ZM_SHORT_CODESET;
  name += zm_hex4(n);
  if (*q == '@') {
    ++q;
    for (int count = 0; zm_is_alnum(*q); ++count) {
      if (count == 4) return ZM_SHORT_SYNTAX;
      name += *q++;
    }
  }
  // The outputs change only here, after every check. With code set number 850, En_US.850@euro
  // appends en_us\0352euro.lco; the modifier keeps its case.
  out += name + ".lco";
  *number = n;
  *in = q;
  return ZM_SHORT_OK;
}

int32_t zm_locname_read_short(void* error_slot, const char** in, std::string& out, int32_t* number,
                              const char* registry) {
  switch (zm_lc_spec2lc_fname_one(error_slot, in, out, number, registry)) {
    case ZM_SHORT_OK:
      return 0;
    case ZM_SHORT_SYNTAX:
      return zm_locname_fail(error_slot);
    case ZM_SHORT_CODESET:
      break;
  }
  return -1;
}

int32_t zm_locname_read_entry_head(void* error_slot, const char** in, int32_t length,
                                   std::string& out) {
  const char* p = *in;
  out.append(p, length);
  p += length;
  if (!zm_locname_eq(p)) return zm_locname_fail(error_slot);
  out += " = ";
  *in = p + 3;
  return 0;
}

int32_t zm_locname_find_values(void* error_slot, const char* text, zm_locname_values* v) {
  if (text == nullptr) return zm_locname_fail(error_slot);
  for (int32_t i = 0; i < 6; ++i) {
    // Only the first occurrence of a keyword counts. The stored pointers point into text, which
    // must outlive v.
    const char* k = strstr(text, zm_keywords[i].text);
    if (k == nullptr || !zm_locname_eq(k + zm_keywords[i].length))
      return zm_locname_fail(error_slot);
    v->value[i] = k + zm_keywords[i].length + 3;
  }
  return 0;
}

// Goes column by column across all six values, so the leftmost bad column decides whether an error
// number is stored.
int32_t zm_locname_check_ll_tt(void* error_slot, const zm_locname_values& v) {
  for (int pos = 0; pos < 5; ++pos) {
    for (const char* value : v.value) {
      // Positions are read only while every value is long enough.
      if (pos == 2 ? value[pos] != '_' : !zm_is_alpha(value[pos]))
        return pos == 2 ? zm_locname_fail(error_slot) : -1;
    }
  }
  return 0;
}
