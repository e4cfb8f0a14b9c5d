// Readers of complete long specifiers that take the six values side by side:
// the common short form, one category's value, and file names back to a
// specifier. The input text is never written.
#include <cstring>

#include "locale/zm_locname.h"

namespace {
// Reads long texts in which all six keywords must be present, in any order. Each entry point first
// runs read_values, which locates the six values and proves that each begins with ll_TT; the later
// steps rely on that when they index up to position 5. What follows the territory is then either
// nothing, a code set tail or, for file names, a backslash and an object name. The first two entry
// points return a single short specifier, while the third probes the named files and then walks
// the text again to rebuild a long one.
enum : size_t { kShortLimit = 32, kLongLimit = 285 };

// v must have at least five readable characters, which the ll_TT check has established.
std::string lower_ll_tt(const char* v) {
  std::string s(v, 5);
  for (char& c : s) c = zm_to_lower(c);
  return s;
}

bool equal_nocase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (zm_to_lower(a[i]) != zm_to_lower(b[i])) return false;
  return true;
}

// A value's tail after ll_TT: ".codeset" and "@modifier" (either may be
// empty); -1 with error 7 when malformed or not ended by the end of the text
// or a separator.
struct value_tail {
  std::string codeset, modifier;
  // Keeps a bare "@" distinct from no modifier at all, since both leave modifier empty.
  bool has_modifier = false;
};

// Appends to *t, so the caller passes a fresh one; on failure it may be partly filled.
int32_t read_tail(void* error_slot, const char* p, value_tail* t) {
  if (*p != '.') return zm_locname_fail(error_slot);
  ++p;
  // A ';' stops the code set here, and the final check then refuses it because a separator must
  // begin with a blank.
  while (zm_is_graph(*p) && *p != '@' && *p != ';') {
    if (t->codeset.size() == 21) return zm_locname_fail(error_slot);
    t->codeset += *p++;
  }
  if (t->codeset.empty()) return zm_locname_fail(error_slot);
  if (*p == '@') {
    t->has_modifier = true;
    ++p;
    while (zm_is_alnum(*p)) {
      if (t->modifier.size() == 4) return zm_locname_fail(error_slot);
      t->modifier += *p++;
    }
  }
  return zm_locname_value_end(p) ? 0 : zm_locname_fail(error_slot);
}

// After the territory: a value ends there, or goes on with '.'; a blank must
// begin a separator.
int32_t ends_after_territory(void* error_slot, const char* v, bool* ended) {
  // Any other character leaves *ended false and is left for read_tail to judge.
  const char* p = v + 5;
  if (*p == ' ' && !zm_locname_sep(p)) return zm_locname_fail(error_slot);
  *ended = zm_locname_value_end(p);
  return 0;
}

int32_t read_values(void* error_slot, const char* text, zm_locname_values* v) {
  if (zm_locname_find_values(error_slot, text, v) != 0) return -1;
  return zm_locname_check_ll_tt(error_slot, *v);
}

// A locale object file name as written by the file-name routines:
// hhhh[modifier].lco after "ll_tt\". Nothing else (no paths) is accepted.
bool is_object_name_tail(const std::string& tail) {
  // Hex digits are taken greedily, up to four, before the modifier: 0352euro.lco splits into 0352
  // and euro, but 352ab.lco into 352a and b.
  size_t i = 0;
  while (i < tail.size() && i < 4 && zm_is_xdigit(tail[i])) ++i;
  if (i == 0) return false;
  size_t m = i;
  while (m < tail.size() && m - i < 4 && zm_is_alnum(tail[m])) ++m;
  return tail.compare(m, std::string::npos, ".lco") == 0;
}
}  // namespace

extern "C" {

int32_t _zm_lc_spec2lc_short(void* error_slot, const char* spec, char* out, const char* registry) {
  zm_locname_values v;
  if (read_values(error_slot, spec, &v) != 0) return -1;
  // All six values must name the same language and territory, ignoring case.
  for (int pos = 0; pos < 5; ++pos)
    for (const char* value : v.value)
      if (zm_to_lower(value[pos]) != zm_to_lower(v.value[0][pos]))
        return zm_locname_fail(error_slot);
  int ended_count = 0;
  for (const char* value : v.value) {
    bool ended = false;
    if (ends_after_territory(error_slot, value, &ended) != 0) return -1;
    ended_count += ended;
  }
  std::string result = lower_ll_tt(v.value[0]);
  // If all six end after the territory, the result is just ll_tt and the registry is not
  // consulted. A mixture fails, because read_tail finds no '.' in a value that has ended.
  if (ended_count < 6) {
    value_tail first;
    for (int i = 0; i < 6; ++i) {
      value_tail t;
      if (read_tail(error_slot, v.value[i] + 5, &t) != 0) return -1;
      if (i == 0) {
        first = t;
      } else if (!equal_nocase(t.codeset, first.codeset) || t.has_modifier != first.has_modifier ||
                 !equal_nocase(t.modifier, first.modifier)) {
        return zm_locname_fail(error_slot);
      }
    }
    // The number is dropped; the lookup only confirms that the code set is known.
    if (_zm_cs_name2cs_num(error_slot, first.codeset.c_str(), registry) == ZM_CS_FAILURE) return -1;
    result += '.';
    for (char c : first.codeset) result += zm_to_lower(c);
    if (first.has_modifier) {
      result += '@';
      for (char c : first.modifier) result += zm_to_lower(c);
    }
  }
  // The longest form is 5 + 1 + 21 + 1 + 4 = 32 characters, exactly kShortLimit, so out needs 33
  // bytes.
  return zm_locname_output(error_slot, result, out, kShortLimit);
}

int32_t _zm_lc_spec2category(void* error_slot, const char* spec, int32_t category, char* out,
                             const char* registry) {
  int32_t length = 0;
  // The text must open with a keyword, because the value search alone would accept other text
  // before the first entry.
  if (spec == nullptr || zm_lc_long_keyword(spec, &length) == 0) return zm_locname_fail(error_slot);
  zm_locname_values v;
  if (read_values(error_slot, spec, &v) != 0) return -1;
  bool known = category >= ZM_LC_CTYPE && category <= ZM_LC_MESSAGES;
  // Category ZM_LC_CTYPE + 2 maps to kind 5, so value[4], the ZM_NUMERIC value, is taken. An
  // unknown category gives null.
  const char* wanted = known ? v.value[zm_kinds_by_category[category - ZM_LC_CTYPE] - 1] : nullptr;
  if (wanted != nullptr) {
    bool ended = false;
    if (ends_after_territory(error_slot, wanted, &ended) != 0) return -1;
    // A wanted value without a code set is returned at once, before the tails of the other values
    // are examined.
    if (ended) return zm_locname_output(error_slot, lower_ll_tt(wanted), out, kShortLimit);
  }
  value_tail tails[6];
  int32_t common = 0;
  for (int i = 0; i < 6; ++i) {
    if (read_tail(error_slot, v.value[i] + 5, &tails[i]) != 0) return -1;
  }
  // Lookups start only after all six tails have parsed, so a malformed tail is reported ahead of
  // an unknown code set.
  for (int i = 0; i < 6; ++i) {
    int32_t number = _zm_cs_name2cs_num(error_slot, tails[i].codeset.c_str(), registry);
    if (number == ZM_CS_FAILURE) return -1;
    if (i == 0)
      common = number;
    else if (number != common)
      return zm_locname_fail(error_slot);
  }
  // For an unknown category the text is still checked in full, then the call succeeds without
  // writing out.
  if (wanted == nullptr) return 0;
  const value_tail& t = tails[zm_kinds_by_category[category - ZM_LC_CTYPE] - 1];
  // Only ll_tt is lowered; the code set and modifier keep the case of the input.
  std::string result = lower_ll_tt(wanted) + "." + t.codeset;
  if (t.has_modifier) result += "@" + t.modifier;
  return zm_locname_output(error_slot, result, out, kShortLimit);
}

int32_t _zm_lc_fname2lc_spec(void* error_slot, const char* text, char* out, const char* directory) {
  zm_locname_values v;
  if (read_values(error_slot, text, &v) != 0) return -1;
  for (const char* value : v.value)
    if (value[5] != '\\') return zm_locname_fail(error_slot);
  // Every named file must exist.
  for (const char* value : v.value) {
    std::string name;
    for (const char* p = value; zm_is_graph(*p) && *p != ';'; ++p) name += zm_to_lower(*p);
    // The name has at least six characters, since ll_TT and the backslash were checked above, so
    // substr(6) stays in range.
    if (name.size() > 39 || !is_object_name_tail(name.substr(6)))
      return zm_locname_fail(error_slot);
    // The file is opened only to prove it exists and is closed at once. Without a directory the
    // data file search is used instead.
    FILE* f = directory != nullptr && directory[0] != '\0'
                  ? zm_open_marked_path(nullptr, (zm_dir_prefix(directory) + name).c_str())
                  : zm_open_data_file(nullptr, name.c_str(), "lc", _zm_lc_version());
    if (f == nullptr) {
      zm_set_error(error_slot, ZM_E_NOFORMAT);
      return -1;
    }
    __zm_ext_fclose(f);
  }
  // Rewrite the entries in the order written.
  bool seen[7] = {};
  std::string s;
  const char* p = text;
  for (;;) {
    int32_t length = 0;
    int32_t kind = zm_lc_long_keyword(p, &length);
    // The value search accepts keywords anywhere; this walk also requires each entry to begin with
    // one and refuses repeats.
    if (kind == 0 || seen[kind]) return zm_locname_fail(error_slot);
    seen[kind] = true;
    if (zm_locname_read_entry_head(error_slot, &p, length, s) != 0) return -1;
    if (!zm_is_alpha(p[0]) || !zm_is_alpha(p[1]) || p[2] != '_' || !zm_is_alpha(p[3]) ||
        !zm_is_alpha(p[4]) || (p[5] != '\\' && p[5] != '/'))
      return zm_locname_fail(error_slot);
    s += lower_ll_tt(p) + ".";
    p += 6;
    if (!zm_is_xdigit(*p)) return zm_locname_fail(error_slot);
    // The hex digits become a decimal code set number: 0352 is 3 * 256 + 5 * 16 + 2 = 850, so
    // en_us\0352euro.lco is rewritten as en_us.850@euro.
    unsigned value = 0;
    for (int digits = 0; digits < 4 && zm_is_xdigit(*p); ++digits, ++p)
      value = value * 16 +
              static_cast<unsigned>(zm_is_digit(*p) ? *p - '0' : zm_to_lower(*p) - 'a' + 10);
    s += std::to_string(value);
    if (*p != '.') {
      s += '@';
      // Stopping at the terminator keeps p inside the text when the extension is missing; the next
      // check then fails.
      for (int n = 0; n < 4 && *p != '.' && *p != '\0'; ++n) s += *p++;
    }
    if (strncmp(p, ".lco", 4) != 0 && strncmp(p, ".LCO", 4) != 0)
      return zm_locname_fail(error_slot);
    p += 4;
    if (*p == '\0') break;
    if (!zm_locname_sep(p)) return zm_locname_fail(error_slot);
    s += " ; ";
    p += 3;
    // A trailing separator is allowed and has already been copied to the result.
    if (*p == '\0') break;
  }
  return zm_locname_output(error_slot, s, out, kLongLimit);
}

}  // extern "C"
