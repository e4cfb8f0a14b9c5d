// Pieces of locale file names, normal forms, the short-to-long conversion and
// validation of long specifiers.
#include <cstdio>
#include <cstring>

#include "locale/zm_locname.h"

namespace {
// The longest short form _zm_lc_short2lc_long builds has 5 + 1 + 21 + 1 + 4 = 32 characters. Six
// of those with keywords, six " = " and five " ; " come to 192 + 57 + 18 + 15 = 282, within 285.
enum : size_t { kShortLimit = 32, kLongLimit = 285 };

const char* const kLongOrder[6] = {"ZM_CTYPE",    "ZM_COLLATE", "ZM_NUMERIC",
                                   "ZM_MONETARY", "ZM_TIME",    "ZM_MESSAGES"};

// Tests a prefix only; callers check what follows. It stops at the first mismatch, so a shorter
// string is not read past its NUL as long as zm_is_alpha refuses NUL.
bool is_ll_tt(const char* p) {
  return zm_is_alpha(p[0]) && zm_is_alpha(p[1]) && p[2] == '_' && zm_is_alpha(p[3]) &&
         zm_is_alpha(p[4]);
}

// A short normal form from a locale object file name: -1 on failure.
int32_t fname_to_norm(void* error_slot, const char* fname, std::string& out) {
  char ll_tt[6], codeset[6], modifier[5];
  if (_zm_lc_fname2lc_pieces(error_slot, fname, ll_tt, codeset, modifier) != 0) return -1;
  char spec[20];
  if (_zm_lc_pieces2lc_spec(error_slot, ll_tt, codeset, modifier, spec) != 0) return -1;
  out += spec;
  return 0;
}
}  // namespace

extern "C" {

// Joins the pieces without changing case and cuts overlong ones: EN_us, 57350 and abcdef give
// EN_us.57350@abcd. That is 16 characters, the longest result and the limit passed below. A NULL
// or empty modifier leaves out the '@' as well.
int32_t _zm_lc_pieces2lc_spec(void* error_slot, const char* ll_tt, const char* codeset,
                              const char* modifier, char* out) {
  if (ll_tt == nullptr || !is_ll_tt(ll_tt)) return zm_locname_fail(error_slot);
  if (codeset == nullptr || codeset[0] == '\0') return zm_locname_fail(error_slot);
  std::string s(ll_tt, 5);
  s += '.';
  for (size_t i = 0; i < 5 && codeset[i] != '\0'; ++i) {
    if (!zm_is_xdigit(codeset[i])) return zm_locname_fail(error_slot);
    s += codeset[i];
  }
  if (modifier != nullptr && modifier[0] != '\0') {
    s += '@';
    s.append(modifier, strnlen(modifier, 4));
  }
  return zm_locname_output(error_slot, s, out, 16);
}

int32_t _zm_lc_fname2lc_pieces(void* error_slot, const char* fname, char* ll_tt_out,
                               char* codeset_out, char* modifier_out) {
  if (fname == nullptr || !is_ll_tt(fname)) return zm_locname_fail(error_slot);
  // Stores no error. A long specifier such as "ZM_CTYPE = ..." passes the ll_TT test with "ZM_CT"
  // and stops at the 'Y', so the short attempt in _zm_lc_spec2lc_norm can fail on it quietly
  // before the six entries are read.
  if (fname[5] != '\\' && fname[5] != '/') return -1;
  const char* p = fname + 6;
  if (!zm_is_xdigit(*p)) return zm_locname_fail(error_slot);
  unsigned value = 0;
  int digits = 0;
  // Takes up to four hex digits: e006 gives 57350 and leaves p on the modifier. In 333x.lco the
  // run ends after three, the x is skipped below and the modifier comes out empty.
  for (; digits < 4 && zm_is_xdigit(*p); ++digits, ++p)
    value =
        value * 16 + static_cast<unsigned>(zm_is_digit(*p) ? *p - '0' : zm_to_lower(*p) - 'a' + 10);
  if (digits < 4 && *p != '\0') ++p;  // the character that ended a short run
  ll_tt_out[0] = zm_to_lower(fname[0]);
  ll_tt_out[1] = zm_to_lower(fname[1]);
  ll_tt_out[2] = '_';
  ll_tt_out[3] = zm_to_upper(fname[3]);
  ll_tt_out[4] = zm_to_upper(fname[4]);
  ll_tt_out[5] = '\0';
  snprintf(codeset_out, 6, "%u", value);
  size_t n = 0;
  while (n < 4 && p[n] != '\0' && p[n] != '.') {
    modifier_out[n] = p[n];
    ++n;
  }
  modifier_out[n] = '\0';
  return 0;
}

// Goes through the file name, so aliases meet: with 8859-1 registered as 819, en_us.8859-1 becomes
// en_us\0333.lco and reads back as en_US.819.
int32_t __zm_lc_short_spec2lc_short_norm(void* error_slot, const char* spec, char* out,
                                         const char* registry) {
  char fname[300];
  if (_zm_lc_spec2lc_fname(error_slot, spec, fname, registry, nullptr) != 0) return -1;
  std::string norm;
  if (fname_to_norm(error_slot, fname, norm) != 0) return -1;
  return zm_locname_output(error_slot, norm, out, kShortLimit);
}

// When the short form fails, reads exactly six entries, each followed by " ; ", and ignores what
// comes after the sixth. Keywords need only be known; order and repeats are not checked. A failed
// short attempt may already have stored an error, which stays in the slot even when this returns
// 0.
int32_t _zm_lc_spec2lc_norm(void* error_slot, const char* spec, char* out, const char* registry) {
  if (__zm_lc_short_spec2lc_short_norm(error_slot, spec, out, registry) == 0) return 0;
  if (spec == nullptr) return zm_locname_fail(error_slot);
  const char* p = spec;
  std::string s;
  int32_t common = 0;
  for (int entry = 0; entry < 6; ++entry) {
    int32_t length = 0;
    if (zm_lc_long_keyword(p, &length) == 0) return zm_locname_fail(error_slot);
    if (zm_locname_read_entry_head(error_slot, &p, length, s) != 0) return -1;
    std::string scratch;
    int32_t number = 0;
    if (zm_locname_read_short(error_slot, &p, scratch, &number, registry) != 0) return -1;
    // Entries must agree on the code-set number, not on its spelling: 8859-1 and 819 go together
    // when the registry gives 819 for the name.
    if (entry == 0)
      common = number;
    else if (number != common)
      return zm_locname_fail(error_slot);
    if (fname_to_norm(error_slot, scratch.c_str(), s) != 0) return -1;
    if (!zm_locname_sep(p)) return -1;
    s += " ; ";
    p += 3;
  }
  return zm_locname_output(error_slot, s, out, kLongLimit);
}

// Keeps the code-set name, lowercased, and asks the registry only whether it resolves. Without a
// code set the registry is not consulted.
int32_t _zm_lc_short2lc_long(void* error_slot, const char* spec, char* out, const char* registry) {
  if (spec == nullptr || spec[0] == '\0' || !is_ll_tt(spec)) return zm_locname_fail(error_slot);
  std::string short_form(spec, 5);
  for (char& c : short_form) c = zm_to_lower(c);
  const char* p = spec + 5;
  if (*p != '\0') {
    if (*p != '.') return zm_locname_fail(error_slot);
    ++p;
    if (*p == ';' || *p == '#' || *p == ' ' || *p == '\0') return zm_locname_fail(error_slot);
    std::string codeset;
    while (zm_is_graph(*p) && *p != '@' && *p != ';') {
      if (codeset.size() == 21) return zm_locname_fail(error_slot);
      codeset += *p++;
    }
    short_form += '.';
    for (char c : codeset) short_form += zm_to_lower(c);
    if (*p == ';') return zm_locname_fail(error_slot);
    if (*p == ' ') {
      if (!zm_locname_sep(p)) return zm_locname_fail(error_slot);  // the rest is ignored
    } else if (*p == '@') {
      ++p;
      short_form += '@';
      // A fifth character is refused. A stop at anything but ';' or a space ends the modifier
      // without an error, so @eu-x yields @eu.
      for (int count = 0; zm_is_alnum(*p); ++count) {
        if (count == 4) return zm_locname_fail(error_slot);
        short_form += zm_to_lower(*p++);
      }
      if (*p == ';') return zm_locname_fail(error_slot);
      if (*p == ' ' && !zm_locname_sep(p)) return zm_locname_fail(error_slot);
    } else if (*p != '\0') {
      return zm_locname_fail(error_slot);
    }
    if (_zm_cs_name2cs_num(error_slot, codeset.c_str(), registry) == ZM_CS_FAILURE) return -1;
  }
  if (out == nullptr) return zm_locname_fail(error_slot);
  std::string s;
  // No separator follows the sixth entry, so _zm_lc_spec2lc_norm, which wants one, refuses this
  // output.
  for (int i = 0; i < 6; ++i) {
    if (i > 0) s += " ; ";
    s += std::string(kLongOrder[i]) + " = " + short_form;
  }
  return zm_locname_output(error_slot, s, out, kLongLimit);
}

// Checks syntax alone: one or more distinct categories in any order, with no limit on name lengths
// and no registry lookup. A trailing " ; " is accepted but not required.
int32_t _zm_is_lc_spec(void* error_slot, const char* spec) {
  if (spec == nullptr) return zm_locname_fail(error_slot);
  bool seen[7] = {};
  int32_t length = 0;
  int32_t kind = zm_lc_long_keyword(spec, &length);
  if (kind == 0) return zm_locname_fail(error_slot);
  const char* p = spec;
  for (;;) {
    if (seen[kind]) return zm_locname_fail(error_slot);
    seen[kind] = true;
    p += length;
    if (!zm_locname_eq(p)) return zm_locname_fail(error_slot);
    p += 3;
    for (int pos = 0; pos < 5; ++pos) {
      if (pos == 2) {
        if (p[pos] != '_') return zm_locname_fail(error_slot);
      } else if (!zm_is_alpha(p[pos])) {
        return -1;
      }
    }
    p += 5;
    if (*p == ';' || *p == '#') return zm_locname_fail(error_slot);
    if (*p == '.') {
      ++p;
      while (zm_is_graph(*p) && *p != '@' && *p != ';') ++p;
      if (*p == ';') return zm_locname_fail(error_slot);
      if (*p == '@') {
        ++p;
        while (zm_is_alnum(*p)) ++p;
        if (*p == ';') return zm_locname_fail(error_slot);
      }
    } else if (*p != ' ' && *p != '\0') {
      return zm_locname_fail(error_slot);
    }
    if (*p == '\0') return 0;
    if (!zm_locname_sep(p)) return zm_locname_fail(error_slot);
    p += 3;
    if (*p == '\0') return 0;
    kind = zm_lc_long_keyword(p, &length);
    if (kind == 0) return zm_locname_fail(error_slot);
  }
}

}  // extern "C"
