// Time names: era records, the joined era and digit strings, the name tries
// and the wide copies made after the TIME section is read.
#include <cstring>
#include <string>
#include <vector>

#include "locale/zm_internal.h"

namespace {
// Decodes the character at s: its wide value and byte length (0 at the end).
bool decode(zm_locale* loc, const unsigned char* s, zm_wchar* wc, int32_t* length) {
  if (loc->single_byte) {
    *wc = s[0];
    *length = s[0] == 0 ? 0 : 1;
    return true;
  }
  int32_t n = 0;
  if (zm_table_lookup_mbn_len(s, loc->ctype_table, 4, &n, loc) == nullptr) return false;
  zm_wchar v = 0;
  // The first byte ends up highest, so 81 42 gives 0x8142. A character made only of zero bytes has
  // value 0 and is reported as the end, whatever its width.
  for (int32_t i = 0; i < n; ++i) v = (v << 8) | s[i];
  *wc = v;
  *length = v == 0 ? 0 : n;
  return true;
}

// Appends the multibyte form of a wide value; false when it has none.
bool encode(zm_locale* loc, zm_wchar wc, std::string& out) {
  if (loc->single_byte) {
    out.push_back(static_cast<char>(wc & 0xFF));
    return true;
  }
  unsigned char bytes[4];
  int32_t n = zm_table_wc_bytes(loc->ctype_table, wc, bytes);
  if (n == 0) return false;
  out.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(n));
  return true;
}

// Maps an upper-case character to its lower case. Names are folded when inserted and input when
// matched, so a match ignores case. The locale's byte map is used first, then the case pairs; with
// neither, c comes back unchanged.
zm_wchar fold(zm_locale* loc, zm_wchar c) {
  if (loc->sb_lower != nullptr) {
    // sb_lower is indexed by a byte value; a larger character records an error and comes back
    // unfolded.
    if (c > 255) {
      zm_set_error(loc, ZM_E_ILSEQ);
      return c;
    }
    return loc->sb_lower[c];
  }
  if (loc->case_table == nullptr || loc->case_pairs == nullptr) return c;
  const void* e = zm_table_lookup_wc(nullptr, c, loc->case_table);
  if (e == nullptr) return c;
  uint16_t index;
  memcpy(&index, e, sizeof index);
  const zm_case_pair& p = loc->case_pairs[index];
  // Index 0 means no pair, and a character that is not the pair's upper member stays as it is.
  return index != 0 && p.upper == c && p.lower != 0 ? p.lower : c;
}

zm_trie_node* new_node(zm_locale* loc, zm_wchar c) {
  auto* node = static_cast<zm_trie_node*>(zm_calloc(sizeof(zm_trie_node)));
  if (node == nullptr) {
    loc->error = ZM_E_NOMEM;
    return nullptr;
  }
  node->ch = c;
  return node;
}

// Era string parsing over wide characters.
struct era_cursor {
  const std::vector<zm_wchar>& w;
  size_t at;
  // Gives 0 past the end, so take() and number() stop there without a check of their own.
  zm_wchar peek() const { return at < w.size() ? w[at] : 0; }
  bool take(zm_wchar c) {
    if (peek() != c) return false;
    ++at;
    return true;
  }
  int32_t number() {
    bool negative = take('-');
    long v = 0;
    while (peek() >= '0' && peek() <= '9') {
      // Once v reaches 100000000, further digits are read but dropped, so the result stays below
      // 1000000000 and fits int32_t: 12345678901 gives 123456789.
      if (v < 100000000) v = v * 10 + (peek() - '0');
      ++at;
    }
    return static_cast<int32_t>(negative ? -v : v);
  }
};

bool parse_date(era_cursor& c, int32_t* year, int32_t* month, int32_t* day) {
  *year = c.number();
  if (!c.take('/')) return false;
  *month = c.number();
  if (!c.take('/')) return false;
  *day = c.number();
  return true;
}

// The characters up to a ':' (or the end when to_end) as a multibyte copy.
unsigned char* era_field(zm_locale* loc, era_cursor& c, bool to_end, int32_t* error) {
  std::string out;
  // With to_end set, a ':' is ordinary text, which lets the last field contain one; otherwise the
  // ':' must follow the field and is consumed. The caller owns the copy.
  while (c.at < c.w.size() && (to_end || c.peek() != ':')) {
    if (!encode(loc, c.peek(), out)) {
      *error = ZM_E_ILSEQ;
      return nullptr;
    }
    ++c.at;
  }
  if (!to_end && !c.take(':')) {
    *error = ZM_E_ERA_TEXT;
    return nullptr;
  }
  unsigned char* s = zm_mbs4_from(out);
  if (s == nullptr) *error = ZM_E_NOMEM;
  return s;
}

void clear_era(zm_era* era) {
  zm_free(era->era_name);
  zm_free(era->era_name2);
  zm_free(era->era_format);
  zm_free(era->w_era_format);
  // Zeroing leaves no freed pointer behind in a record that may be part of loc->eras.
  memset(era, 0, sizeof *era);
}

bool to_wide(zm_locale* loc, const unsigned char* s, std::vector<zm_wchar>& out) {
  while (true) {
    zm_wchar wc;
    int32_t n;
    if (!decode(loc, s, &wc, &n)) return false;
    if (n == 0) return true;
    out.push_back(wc);
    s += n;
  }
}

// The strings joined by the locale's newline, ending in four zero bytes.
unsigned char* join(zm_locale* loc, unsigned char** strings, int32_t count) {
  std::string newline, out;
  encode(loc, '\n', newline);
  // A count of 0 gives an empty string, not null, so a null result is taken to mean that memory
  // ran out.
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) out += newline;
    out.append(reinterpret_cast<char*>(strings[i]), static_cast<size_t>(zm_mbs4_len(strings[i])));
  }
  unsigned char* s = zm_mbs4_from(out);
  if (s == nullptr) loc->error = ZM_E_NOMEM;
  return s;
}

bool build_trie(zm_locale* loc, zm_trie_node** field, unsigned char* const* names, int32_t count) {
  // The new trie is built aside and replaces the old one only when the names are all in, so a
  // failure leaves *field as it was. A null name is skipped but keeps its number: the index stored
  // is the position in names.
  zm_trie_node* trie = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (names[i] == nullptr) continue;
    if (zm_trie_insert(loc, &trie, names[i], i) != 0) {
      zm_trie_free(loc, trie);
      return false;
    }
  }
  zm_trie_free(loc, *field);
  *field = trie;
  return true;
}

bool widen_list(zm_locale* loc, unsigned char** list, zm_wchar*** wides, int32_t count) {
  // count must also be the number of entries the old list was made with, as it bounds the frees.
  if (*wides != nullptr) {
    for (int32_t i = 0; i < count; ++i) zm_free((*wides)[i]);
    zm_free(*wides);
    *wides = nullptr;
  }
  if (count <= 0 || list == nullptr) return true;
  *wides = static_cast<zm_wchar**>(zm_calloc(static_cast<size_t>(count) * sizeof(zm_wchar*)));
  if (*wides == nullptr) {
    loc->error = ZM_E_NOMEM;
    return false;
  }
  for (int32_t i = 0; i < count; ++i)
    if (!zm_rewiden(loc, list[i], &(*wides)[i])) return false;
  return true;
}

bool build_eras(zm_locale* loc) {
  zm_eras_free(loc->eras, loc->era_count);
  loc->eras = static_cast<zm_era*>(zm_calloc(static_cast<size_t>(loc->era_count) * sizeof(zm_era)));
  if (loc->eras == nullptr) {
    loc->error = ZM_E_NOMEM;
    return false;
  }
  // A failure leaves the records parsed so far in loc->eras; the failed one and those after it are
  // zeroed.
  for (int32_t i = 0; i < loc->era_count; ++i)
    if (zm_era_parse(loc, loc->era_strings[i], &loc->eras[i]) != 0) return false;
  zm_free(loc->era_joined);
  zm_free(loc->alt_digits_joined);
  // Both old strings were freed above, so both pointers are replaced before either result is
  // tested.
  loc->era_joined = join(loc, loc->era_strings, loc->era_count);
  loc->alt_digits_joined = join(loc, loc->alt_digits, loc->alt_digit_count);
  return loc->era_joined != nullptr && loc->alt_digits_joined != nullptr;
}

bool build_tries(zm_locale* loc) {
  std::vector<unsigned char*> era_names, era_names2;
  for (int32_t i = 0; i < loc->era_count && loc->eras != nullptr; ++i) {
    era_names.push_back(loc->eras[i].era_name);
    era_names2.push_back(loc->eras[i].era_name2);
  }
  // The order fixes the index a match returns: 0 for am_str, 1 for pm_str.
  unsigned char* ampm[] = {loc->am_str, loc->pm_str};
  int32_t eras = static_cast<int32_t>(era_names.size());
  return build_trie(loc, &loc->era_name_trie, era_names.data(), eras) &&
         build_trie(loc, &loc->era_name2_trie, era_names2.data(), eras) &&
         build_trie(loc, &loc->mon_trie, loc->mon, loc->mon_count) &&
         build_trie(loc, &loc->abmon_trie, loc->abmon, loc->abmon_count) &&
         build_trie(loc, &loc->day_trie, loc->day, 7) &&
         build_trie(loc, &loc->abday_trie, loc->abday, 7) &&
         build_trie(loc, &loc->alt_digit_trie, loc->alt_digits, loc->alt_digit_count) &&
         build_trie(loc, &loc->ampm_trie, ampm, 2);
}

bool build_wide_copies(zm_locale* loc) {
  bool ok = zm_rewiden(loc, loc->d_fmt, &loc->w_d_fmt) &&
            zm_rewiden(loc, loc->d_t_fmt, &loc->w_d_t_fmt) &&
            zm_rewiden(loc, loc->t_fmt, &loc->w_t_fmt) &&
            zm_rewiden(loc, loc->t_fmt_ampm, &loc->w_t_fmt_ampm) &&
            zm_rewiden(loc, loc->era_d_fmt, &loc->w_era_d_fmt) &&
            zm_rewiden(loc, loc->era_d_t_fmt, &loc->w_era_d_t_fmt) &&
            zm_rewiden(loc, loc->era_t_fmt, &loc->w_era_t_fmt);
  for (int32_t i = 0; ok && loc->eras != nullptr && i < loc->era_count; ++i)
    ok = zm_rewiden(loc, loc->eras[i].era_format, &loc->eras[i].w_era_format);
  ok = ok && widen_list(loc, loc->alt_digits, &loc->w_alt_digits, loc->alt_digit_count);
  if (ok && loc->mon_count > 0)
    ok = widen_list(loc, loc->mon, &loc->w_mon, loc->mon_count) &&
         widen_list(loc, loc->abmon, &loc->w_abmon, loc->abmon_count);
  for (int i = 0; ok && i < 7; ++i)
    ok = zm_rewiden(loc, loc->day[i], &loc->w_day[i]) &&
         zm_rewiden(loc, loc->abday[i], &loc->w_abday[i]);
  return ok && zm_rewiden(loc, loc->am_str, &loc->w_am_str) &&
         zm_rewiden(loc, loc->pm_str, &loc->w_pm_str) &&
         zm_rewiden(loc, loc->era_joined, &loc->w_era_joined) &&
         zm_rewiden(loc, loc->alt_digits_joined, &loc->w_alt_digits_joined);
}
}  // namespace

int32_t zm_era_parse(zm_locale* loc, const unsigned char* text, zm_era* era) {
  // The old contents are dropped without being freed, so the record must not own strings on entry.
  memset(era, 0, sizeof *era);
  std::vector<zm_wchar> w;
  if (text == nullptr || !to_wide(loc, text, w)) return -1;
  era_cursor c{w, 0};
  int32_t error = ZM_E_ERA_TEXT;
  bool ok = false;
  // Runs once; a break leads to the common cleanup below. A text starting +:2:1990/01/01:+*: gives
  // direction 1, offset 2, start 1990/1/1 and an open end, so zm_era_year gives 5 + 2 = 7 for a
  // date in 1995.
  do {
    if (c.take('+'))
      era->direction = 1;
    else if (c.take('-'))
      era->direction = -1;
    else
      break;
    if (!c.take(':')) break;
    era->offset = c.number();
    if (!c.take(':')) break;
    if (!parse_date(c, &era->start_year, &era->start_month, &era->start_day)) break;
    if (!c.take(':')) break;
    // A sign here must be followed by '*' and stands in place of an end date. end_kind holds the
    // sign, and zm_era_contains treats the era as open when it equals direction.
    if (c.peek() == '+' || c.peek() == '-') {
      era->end_kind = c.peek() == '+' ? 1 : -1;
      ++c.at;
      if (!c.take('*')) break;
    } else if (!parse_date(c, &era->end_year, &era->end_month, &era->end_day)) {
      break;
    }
    if (!c.take(':')) break;
    if ((era->era_name = era_field(loc, c, false, &error)) == nullptr) break;
    if ((era->era_name2 = era_field(loc, c, false, &error)) == nullptr) break;
    if ((era->era_format = era_field(loc, c, true, &error)) == nullptr) break;
    ok = true;
  } while (false);
  if (ok) return 0;
  clear_era(era);
  loc->error = error;
  return -1;
}

int32_t zm_trie_insert(zm_locale* loc, zm_trie_node** trie, const unsigned char* name,
                       int32_t index) {
  if (name == nullptr) return -1;
  zm_wchar c;
  int32_t n;
  // An empty name gives c = 0 and n = 0 and ends up as a terminal node on the top level;
  // zm_trie_match looks there for a node with ch 0 when no other name fits.
  if (!decode(loc, name, &c, &n)) return -1;
  name += n;
  if (*trie == nullptr && (*trie = new_node(loc, fold(loc, c))) == nullptr) return -1;
  zm_trie_node* node = *trie;
  while (true) {
    zm_wchar folded = fold(loc, c);
    while (node->ch != folded) {
      // A character not yet on this level goes to the end of the sibling list: ma, then mb, gives
      // m with child a, whose sibling is b.
      if (node->sibling == nullptr && (node->sibling = new_node(loc, folded)) == nullptr) return -1;
      node = node->sibling;
    }
    // Looks one character ahead, since only the end of the name tells whether this node is
    // terminal. A name inserted twice keeps the later index.
    if (!decode(loc, name, &c, &n)) return -1;
    if (n == 0) {
      node->index = index;
      node->terminal = 1;
      return 0;
    }
    name += n;
    if (node->child == nullptr && (node->child = new_node(loc, fold(loc, c))) == nullptr) return -1;
    node = node->child;
  }
}

int32_t zm_trie_match(zm_locale* loc, const zm_trie_node* trie, const zm_wchar* s, int32_t* length,
                      int32_t* index) {
  if (trie == nullptr || s == nullptr) return -1;
  // The longest name completed along the input wins.
  const zm_trie_node* best = nullptr;
  int32_t best_length = 0;
  const zm_trie_node* level = trie;
  for (int32_t i = 0; s[i] != 0 && level != nullptr; ++i) {
    zm_wchar c = fold(loc, s[i]);
    const zm_trie_node* node = level;
    while (node != nullptr && node->ch != c) node = node->sibling;
    if (node == nullptr) break;
    // The walk goes on after a complete name, in case a longer one follows. With jun and june
    // stored, juneau is recorded at length 3, then at 4, where june has no child and the walk
    // ends.
    if (node->terminal) {
      best = node;
      best_length = i + 1;
    }
    level = node->child;
  }
  if (best == nullptr) {
    for (const zm_trie_node* node = trie; node != nullptr; node = node->sibling)
      if (node->ch == 0 && node->terminal) {
        best = node;
        break;
      }
  }
  if (best == nullptr) return -1;
  *length = best_length;
  *index = best->index;
  return 0;
}

int32_t zm_time_post_load(zm_locale* loc) {
  int32_t start = zm_post_load_start(loc);
  if (start != 1) return start;
  // Eras come first, because the tries take the era names from the parsed records and the wide
  // copies read the era formats and the joined strings.
  if (loc->era_count > 0 && !build_eras(loc)) return -1;
  if (!build_tries(loc) || !build_wide_copies(loc)) return -1;
  return 1;
}
