// The COLLATE section: weights, contractions and expansions, and the tables
// and lists derived from them at load time.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "locale/zm_internal.h"

namespace {
// These repeat ZM_W_IGNORE, ZM_W_EXPANDS and ZM_W_TIE from zm_coll_internal.h, which is not
// included here. Both sets must change together.
constexpr uint16_t weight_ignore = 1;
constexpr uint16_t weight_expands = 0x4000;
constexpr uint16_t weight_tie = 0x8000;

// The tie bit rules out an expansion: 0x4003 refers to expansion 3, while 0xC003 does not count as
// one here.
bool expands(uint16_t w) { return (w & weight_expands) != 0 && (w & weight_tie) == 0; }

// Returns false so that a caller can record the error and leave in one statement.
bool fail(zm_locale* loc, int32_t error) {
  loc->error = error;
  return false;
}

// Contraction or expansion entry while reading.
struct entry {
  std::vector<zm_wchar> chars;
  int32_t weight_index = 0;
};

// An entry is a one-digit character count, a four-digit weight index for contractions only, and
// then the characters in hex. For expansions weight_index stays 0, so the range check below
// passes.
bool read_entries(FILE* f, zm_locale* loc, long count, bool contraction, std::vector<entry>& out) {
  for (long i = 0; i < count; ++i) {
    zm_skip_white(f);
    entry e;
    int32_t n = static_cast<int32_t>(zm_read_hexdigits(f, 1));
    if (contraction) e.weight_index = static_cast<int32_t>(zm_read_hexdigits(f, 4));
    for (int32_t k = 0; k < n; ++k) e.chars.push_back(zm_read_hex32(f));
    // Testing the stream after each entry stops a truncated file at once, however large its
    // declared count is.
    if (zm_stream_ended(f) || e.weight_index > loc->coll_max_index) return fail(loc, ZM_E_BADFILE);
    // Keeps the longest character count seen over both contractions and expansions.
    if (n > loc->coll_expansion) loc->coll_expansion = n;
    out.push_back(std::move(e));
  }
  return true;
}

// Null is returned both for an empty list and for a failed allocation; the caller tells them apart
// by the count.
zm_wchar* copy_chars(const std::vector<zm_wchar>& chars) {
  if (chars.empty()) return nullptr;
  auto* w = static_cast<zm_wchar*>(zm_malloc(chars.size() * sizeof(zm_wchar)));
  if (w != nullptr) memcpy(w, chars.data(), chars.size() * sizeof(zm_wchar));
  return w;
}

// Stores the entries in a new array; the count is set with the array, so a
// failure part way leaves only what the category's freeing releases.
template <typename record>
bool store_entries(zm_locale* loc, const std::vector<entry>& entries, record** array,
                   int32_t* count) {
  if (entries.empty()) return true;
  *array = static_cast<record*>(zm_calloc(entries.size() * sizeof(record)));
  if (*array == nullptr) return fail(loc, ZM_E_NOMEM);
  *count = static_cast<int32_t>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    record& r = (*array)[i];
    r.count = static_cast<int32_t>(entries[i].chars.size());
    // Only a record type that has a weight_index member receives one, which lets one template
    // store both contractions and expansions.
    if constexpr (requires { r.weight_index; }) r.weight_index = entries[i].weight_index;
    r.chars = copy_chars(entries[i].chars);
    if (r.chars == nullptr && r.count > 0) return fail(loc, ZM_E_NOMEM);
  }
  return true;
}

// Working lists of the grouping of equal and ignorable indexes.
struct grouping {
  std::vector<int32_t> ignorable;
  std::map<int32_t, bool> is_ignorable;
  std::vector<std::vector<std::string>> group_strings;
  std::map<int32_t, size_t> group_of_index;  // first group holding the index
  std::map<int32_t, size_t> group_by_first;  // group whose first index is k
  std::map<std::vector<uint16_t>, int32_t> first_with_weights;
  std::vector<std::pair<int32_t, int32_t>> pure_expansions;  // {expansion, index}
  std::map<int32_t, bool> expansion_recorded;
  std::vector<std::string> ignorable_strings;
};

// emplace leaves an existing group_of_index entry alone, so an index stays in the first group it
// was put in.
size_t new_group(grouping& g, int32_t first) {
  g.group_strings.emplace_back();
  size_t id = g.group_strings.size() - 1;
  g.group_by_first[first] = id;
  g.group_of_index.emplace(first, id);
  return id;
}

// Sorts one index into the lists, reading its weights back from coll_weights; all its levels must
// be stored before the call.
void group_index(zm_locale* loc, grouping& g, int32_t i) {
  std::vector<uint16_t> w(static_cast<size_t>(loc->coll_levels));
  bool ignorable = true, tie = false, pure = loc->coll_levels > 0;
  for (int32_t l = 0; l < loc->coll_levels; ++l) {
    w[l] = loc->coll_weights[l][i];
    if (w[l] != weight_ignore) ignorable = false;
    if (w[l] & weight_tie) tie = true;
    // An index is pure when every level refers to the same expansion, which makes it equal to that
    // expansion's characters.
    if (!expands(w[l]) || w[l] != w[0]) pure = false;
  }
  if (ignorable) {
    g.ignorable.push_back(i);
    g.is_ignorable[i] = true;
  } else if (!tie) {
    // A group is created only when a second index with the same weights appears. If 3, 7 and 9
    // share weights, 3 is just remembered, 7 opens the group of 3 and joins it, and 9 joins as
    // well.
    auto [it, fresh] = g.first_with_weights.emplace(w, i);
    if (!fresh) {
      int32_t k = it->second;
      auto found = g.group_by_first.find(k);
      size_t id = found != g.group_by_first.end() ? found->second : new_group(g, k);
      g.group_of_index.emplace(i, id);
    }
  }
  if (pure) {
    int32_t number = w[0] & 0x3FFF;
    // Only the first index of each expansion number is recorded, so the expansion's string is
    // entered once.
    if (g.expansion_recorded.emplace(number, true).second) g.pure_expansions.push_back({number, i});
    // The group is needed even for a single index, since build_lists will add the expansion's own
    // string to it.
    if (g.group_of_index.find(i) == g.group_of_index.end()) new_group(g, i);
  }
}

// An index that is neither ignorable nor in a group leaves its string unused.
void enter_string(grouping& g, int32_t index, const std::string& s) {
  if (g.is_ignorable.count(index)) g.ignorable_strings.push_back(s);
  auto it = g.group_of_index.find(index);
  if (it != g.group_of_index.end()) g.group_strings[it->second].push_back(s);
}

// Fails on the first character that has no multibyte form; __zm_sl_wctomb has then already
// recorded the error.
bool chars_to_mb(zm_locale* loc, const zm_wchar* chars, int32_t count, std::string& out) {
  for (int32_t k = 0; k < count; ++k) {
    unsigned char bytes[4];
    int32_t n = __zm_sl_wctomb(loc, bytes, chars[k]);
    if (n < 0) return false;
    out.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(n));
  }
  return true;
}

struct char_walk {
  grouping* g;
};

// Table walk callback. The element starts with the weight index, and the character's bytes become
// the string entered under it.
bool enter_character(const unsigned char* bytes, int32_t length, const void* element,
                     void* context) {
  uint16_t index;
  memcpy(&index, element, sizeof index);
  enter_string(*static_cast<char_walk*>(context)->g, index,
               std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
  return true;
}

// Strings are entered in a fixed order: contractions, pure expansions, then single characters. The
// last string of a group becomes its representative, so a group holding any single character is
// represented by one.
bool build_lists(zm_locale* loc, grouping& g) {
  if (g.ignorable.empty() && g.group_strings.empty()) return true;
  for (int32_t c = 0; c < loc->coll_contraction_count; ++c) {
    const zm_coll_contraction& e = loc->coll_contractions[c];
    std::string s;
    if (!chars_to_mb(loc, e.chars, e.count, s)) return false;
    enter_string(g, e.weight_index, s);
  }
  for (auto [number, index] : g.pure_expansions) {
    const zm_coll_expansion& e = loc->coll_expansions[number];
    std::string s;
    if (!chars_to_mb(loc, e.chars, e.count, s)) return false;
    enter_string(g, index, s);
  }
  char_walk walk{&g};
  zm_table_walk(loc->coll_table, &enter_character, &walk);

  if (!g.ignorable_strings.empty()) {
    // One element more than needed leaves a null pointer after the last string.
    auto* list = static_cast<unsigned char**>(
        zm_calloc((g.ignorable_strings.size() + 1) * sizeof(unsigned char*)));
    if (list == nullptr) return fail(loc, ZM_E_NOMEM);
    // The list is attached to the locale before it is filled, so a failure part way does not lose
    // the strings already made.
    loc->coll_ignorables = list;
    for (size_t i = 0; i < g.ignorable_strings.size(); ++i)
      if ((list[i] = zm_mbs4_from(g.ignorable_strings[i])) == nullptr) return fail(loc, ZM_E_NOMEM);
  }
  size_t pairs = 0;
  for (auto& strings : g.group_strings)
    if (strings.size() >= 2) pairs += strings.size() - 1;
  if (pairs == 0) return true;
  auto* list =
      static_cast<zm_coll_equivalent*>(zm_calloc((pairs + 1) * sizeof(zm_coll_equivalent)));
  if (list == nullptr) return fail(loc, ZM_E_NOMEM);
  loc->coll_equivalents = list;
  size_t at = 0;
  for (auto& strings : g.group_strings) {
    if (strings.size() < 2) continue;
    unsigned char* representative = zm_mbs4_from(strings.back());
    if (representative == nullptr) return fail(loc, ZM_E_NOMEM);
    for (size_t j = 0; j + 1 < strings.size(); ++j) {
      // All pairs of a group hold the same representative pointer, so whoever releases the list
      // must free it once per group.
      list[at].representative = representative;
      if ((list[at].member = zm_mbs4_from(strings[j])) == nullptr) {
        // For the first member no stored pair owns the representative yet, so it is freed here.
        // Later failures leave it to the earlier pairs.
        if (j == 0) zm_free(representative);
        list[at].representative = nullptr;
        return fail(loc, ZM_E_NOMEM);
      }
      ++at;
    }
  }
  return true;
}

// Builds direct lookups for character values below 256. It needs the weights, contractions and
// expansions to be stored already.
bool build_sb_tables(zm_locale* loc) {
  for (int32_t l = 0; l < loc->coll_levels; ++l) {
    auto* table = static_cast<zm_coll_expansion**>(zm_calloc(256 * sizeof(zm_coll_expansion*)));
    if (table == nullptr) return fail(loc, ZM_E_NOMEM);
    loc->coll_sb_expansions[l] = table;
  }
  for (int b = 0; b < 256; ++b) {
    const void* e = zm_table_lookup_wc(nullptr, static_cast<zm_wchar>(b), loc->coll_table);
    if (e == nullptr) continue;
    uint16_t index;
    memcpy(&index, e, sizeof index);
    for (int32_t l = 0; l < loc->coll_levels; ++l) {
      uint16_t w = loc->coll_weights[l][index];
      // The pointers refer into coll_expansions and own nothing. read_weights has already checked
      // the expansion number against the count.
      if (expands(w)) loc->coll_sb_expansions[l][b] = &loc->coll_expansions[w & 0x3FFF];
    }
  }
  if (loc->coll_contraction_count > 0) {
    auto* starts = static_cast<int32_t*>(zm_calloc(256 * sizeof(int32_t)));
    if (starts == nullptr) return fail(loc, ZM_E_NOMEM);
    loc->coll_contraction_starts = starts;
    for (int32_t c = 0; c < loc->coll_contraction_count; ++c) {
      const zm_coll_contraction& e = loc->coll_contractions[c];
      // Marks each value that begins some contraction, so a 0 rules out a contraction starting
      // there.
      if (e.count > 0 && e.chars[0] < 256) starts[e.chars[0]] = 1;
    }
  }
  return true;
}

// The file lists all levels of index 0, then all levels of index 1, and so on, while memory holds
// one array per level.
bool read_weights(FILE* f, zm_locale* loc, grouping& g) {
  bool derive = loc->coll_code_point != 1;
  for (int32_t i = 0; i <= loc->coll_max_index; ++i) {
    for (int32_t l = 0; l < loc->coll_levels; ++l) {
      zm_skip_white(f);
      uint16_t w;
      zm_read_hex16(f, &w, sizeof w);
      // With three expansions, 0x4000 to 0x4002 are accepted and 0x4003 is rejected.
      // coll_expansion_count must therefore be set before the weights are read.
      if (expands(w) && (w & 0x3FFF) >= loc->coll_expansion_count) return fail(loc, ZM_E_BADFILE);
      loc->coll_weights[l][i] = w;
    }
    if (zm_stream_ended(f)) return fail(loc, ZM_E_BADFILE);
    if (derive) group_index(loc, g, i);
  }
  return true;
}

// Reads the parts in file order: index table, six numbers, level flags, contractions, expansions
// and weights. Each step relies on limits set by the ones before it.
bool read_section(FILE* f, zm_locale* loc) {
  if (loc->coll_table == nullptr) return fail(loc, ZM_E_NOMEM);
  if (zm_table_read(f, loc->coll_table, 4, &zm_read_hex16) != 0)
    return fail(loc, zm_table_error(loc->coll_table));
  long code_point = zm_read_int(f);
  long max_index = zm_read_int(f);
  long levels = zm_read_int(f);
  long contractions = zm_read_int(f);
  long expansions = zm_read_int(f);
  long max_weight = zm_read_int(f);
  // Weight indexes and expansion numbers are 16 and 14 bits wide.
  if (max_index < 0 || max_index > 0xFFFF || levels < 0 || levels > ZM_COLL_LEVELS ||
      contractions < 0 || expansions < 0 || expansions > 0x4000 || zm_stream_ended(f))
    return fail(loc, ZM_E_BADFILE);
  loc->coll_code_point = static_cast<int32_t>(code_point);
  loc->coll_max_index = static_cast<int32_t>(max_index);
  loc->coll_max_weight = static_cast<int32_t>(max_weight);
  // Every index in the table must have a weight, because build_sb_tables subscripts the weight
  // arrays without checking again.
  if (!zm_table_elements_within(loc->coll_table, static_cast<uint32_t>(max_index)))
    return fail(loc, ZM_E_BADFILE);

  zm_skip_white(f);
  loc->coll_levels = static_cast<int32_t>(levels);
  for (int32_t l = 0; l < loc->coll_levels; ++l) {
    loc->coll_level_flags[l] = static_cast<int32_t>(zm_read_hexdigits(f, 4));
    // Indexes run from 0 to max_index inclusive, hence the extra element.
    loc->coll_weights[l] =
        static_cast<uint16_t*>(zm_calloc(static_cast<size_t>(max_index + 1) * sizeof(uint16_t)));
    if (loc->coll_weights[l] == nullptr) return fail(loc, ZM_E_NOMEM);
  }
  std::vector<entry> contraction_list, expansion_list;
  if (!read_entries(f, loc, contractions, true, contraction_list)) return false;
  if (!read_entries(f, loc, expansions, false, expansion_list)) return false;
  // store_entries leaves the count untouched for an empty list, so both start at zero.
  loc->coll_contraction_count = loc->coll_expansion_count = 0;
  if (!store_entries(loc, contraction_list, &loc->coll_contractions,
                     &loc->coll_contraction_count) ||
      !store_entries(loc, expansion_list, &loc->coll_expansions, &loc->coll_expansion_count))
    return false;

  grouping g;
  if (!read_weights(f, loc, g)) return false;
  if (loc->coll_code_point != 1 && !build_lists(loc, g)) return false;
  zm_skip_white(f);
  if (!build_sb_tables(loc)) return false;
  loc->error = ZM_E_NONE;
  return true;
}
}  // namespace

// The first line selects the kind. The newline is part of the comparison, so a name without one is
// not recognised, and a failed read falls through to the unknown case as an empty line.
int32_t zm_lco_read_collate(FILE* f, zm_locale* loc) {
  char line[128];
  if (!zm_read_line(f, line, sizeof line)) line[0] = '\0';
  if (strcmp(line, "thai_smo\n") == 0) {
    // This kind needs nothing more from the file; the comparison and transform routines branch on
    // the value 2.
    loc->coll_kind = 2;
    return 0;
  }
  if (strcmp(line, "as_specified\n") != 0) {
    loc->coll_kind = 0;
    return -1;
  }
  loc->coll_kind = 1;
  return read_section(f, loc) ? 0 : -1;
}

// A character counts as valid only if it has a byte form and an entry in ctype_table, which is not
// the collation table. On failure out is left unchanged; on success it receives up to 4 bytes.
extern "C" int32_t __zm_sl_wctomb(zm_locale* loc, unsigned char* out, zm_wchar wc) {
  unsigned char bytes[4];
  int32_t n = zm_table_wc_bytes(loc->ctype_table, wc, bytes);
  if (n == 0 || zm_table_lookup_wc(nullptr, wc, loc->ctype_table) == nullptr) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return -1;
  }
  memcpy(out, bytes, static_cast<size_t>(n));
  return n;
}
