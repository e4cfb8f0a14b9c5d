// The en_US UTF-8 locale of the build's installation tree: loading, every
// character of its tables, display widths, classes, case and code-point order.
#include <cstring>
#include <string>
#include <vector>

#include "locale/zm_charsets_testing.h"

namespace {
using zmfix::utf8;

// The locale's wide value is built from the UTF-8 bytes, not the code point; the two agree only
// for ASCII.
zm_wchar wide(uint32_t cp) { return zmfix::wide_of(utf8(cp)); }

// The pointer borrows from s. A temporary such as U(utf8(cp)) lives until the end of the full
// expression, so pass the result straight to a call and do not store it.
const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.c_str());
}

// Calls visit(bytes, length) for every byte sequence that a table takes as
// a character, depth first in increasing byte order.
template <typename Visit>
void each_character(const zm_table_node* node, unsigned char* bytes, int depth, Visit& visit) {
  // A missing node ends the branch, and the depth limit keeps writes inside the callers' four-byte
  // buffers.
  if (node == nullptr || node->kinds == nullptr || depth >= 4) return;
  for (int b = 0; b < 256; ++b) {
    // Bytes of the outer levels stay in place during the recursion, so visit sees the whole
    // sequence from its lead byte.
    bytes[depth] = static_cast<unsigned char>(b);
    if (node->kinds[b] == ZM_KIND_END)
      visit(bytes, depth + 1);
    else if (node->kinds[b] == ZM_KIND_DESCEND)
      each_character(node->children[node->child_index[b]], bytes, depth + 1, visit);
  }
}

// One locale is loaded for the whole suite and shared by its tests through static members. Tests
// must leave it as they found it, apart from error, which those that check it reset first.
class Utf8LocaleTest : public zmtest::locale_test {
 protected:
  static void SetUpTestSuite() {
    zm_test_reset_hooks();
    // An early return leaves loaded false, which SetUp then turns into a failure of each test.
    if (_zm_createlocale_4(&loc) != 0) return;
    char* name = _zm_setlocale_4(loc, ZM_LC_ALL, "en_us\\e01c.lco");
    loaded = name != nullptr;
    // Copied so that SetUp can print the reason for a failed load.
    load_error = loc->error;
    _zm_destroystring(name);
  }
  static void TearDownTestSuite() {
    zm_locale_free(loc);
    loc = nullptr;
    _zm_free_registry_cache();
  }
  // A fatal failure in SetUp keeps the test body from running, so no test touches a locale that
  // did not load.
  void SetUp() override { ASSERT_TRUE(loaded) << "en_us\\e01c.lco does not load: " << load_error; }
  void TearDown() override {}

  static inline zm_locale* loc = nullptr;
  static inline bool loaded = false;
  static inline int32_t load_error = 0;
};

TEST_F(Utf8LocaleTest, LoadsAsTheUtf8CodeSet) {
  EXPECT_STREQ(loc->locale_name[0], "en_us\\e01c.lco");
  EXPECT_STREQ(loc->codeset_name[0], "utf8");
  EXPECT_EQ(loc->single_byte, 0);
  EXPECT_EQ(_zm_mb_loc_max(loc), 4);
  EXPECT_EQ(_zm_mb_loc_min(loc), 1);
  EXPECT_EQ(loc->code_point_coll, 1);
  EXPECT_DOUBLE_EQ(loc->case_expansion, 1.5);  // U+023A (2 bytes) and U+2C65 (3 bytes)
  // 2048 is 1 << 11, a single class bit that the width functions test against a character's mask.
  EXPECT_EQ(_zm_ctype(loc, "full_width"), 2048);
  EXPECT_STREQ(reinterpret_cast<const char*>(loc->decimal_point), ".");
  EXPECT_STREQ(reinterpret_cast<const char*>(loc->currency_symbol), "$");
  EXPECT_STREQ(reinterpret_cast<const char*>(loc->day[0]), "Sunday");
  EXPECT_STREQ(reinterpret_cast<const char*>(loc->msg_str[2]), "yes");
}

TEST_F(Utf8LocaleTest, LoadsThroughTheSharedList) {
  zm_locale* shared = nullptr;
  // This name must lead to the same locale as the file name used in SetUpTestSuite, here through a
  // separate handle that is unloaded at the end.
  ASSERT_EQ(_zm_lc_load(&shared, "en_US.UTF8", nullptr, nullptr), 0) << shared->error;
  EXPECT_STREQ(shared->locale_name[0], "en_us\\e01c.lco");
  EXPECT_EQ(_zm_mb_loc_max(shared), 4);
  EXPECT_STREQ(shared->codeset_name[0], "utf8");
  _zm_lc_unload(shared);
}

// The three tables hold exactly the UTF-8 characters of every point but the
// surrogates, and each goes to its wide value and back.
TEST_F(Utf8LocaleTest, EveryCharacterRoundTrips) {
  for (const zm_table* table : {loc->ctype_table, loc->case_table, loc->coll_table}) {
    uint32_t cp = 0;
    size_t count = 0;
    int64_t first_wrong = -1;
    // Relies on the walk's byte order: UTF-8 sequences in increasing byte order are also in
    // increasing code-point order, so a running cp predicts the next character.
    auto expect_next = [&](const unsigned char* bytes, int n) {
      // After U+D7FF the next valid point is U+E000; the surrogates between them have no UTF-8
      // form.
      if (cp == 0xD800) cp = 0xE000;
      const std::string e = utf8(cp);
      // Only the first mismatch is kept, because one missing character shifts all later
      // comparisons.
      if (first_wrong < 0 && (e.size() != size_t(n) || memcmp(e.data(), bytes, n) != 0))
        first_wrong = cp;
      ++cp;
      ++count;
    };
    unsigned char bytes[4];
    each_character(table->root, bytes, 0, expect_next);
    // 0x110000 points less 0x800 surrogates: 1114112 - 2048 = 1112064. The count also catches a
    // table that ends too early, which the order check alone would not notice.
    EXPECT_EQ(count, 1112064u);
    EXPECT_EQ(first_wrong, -1) << std::hex << first_wrong;
  }
  int64_t first_wrong = -1;
  auto round_trip = [&](const unsigned char* bytes, int n) {
    // Zeroed buffers let the memcmp over all 8 bytes also reveal a nonzero byte written past the
    // character's length.
    unsigned char s[8] = {}, back[8] = {};
    memcpy(s, bytes, n);
    zm_wchar wc = 0, expect = 0;
    // The expected wide value packs the bytes with the first one highest: U+00E9 is C3 A9 and
    // becomes 0xC3A9.
    for (int i = 0; i < n; ++i) expect = (expect << 8) | s[i];
    const int32_t length = _zm_full_mbtowc(loc, &wc, s, n);
    // Going to wide, NUL reports length 0, but going back it must still report its one byte, hence
    // the two different length checks.
    if (first_wrong < 0 && (length != (s[0] == 0 ? 0 : n) || wc != expect ||
                            _zm_full_wctomb(loc, back, wc) != n || memcmp(back, s, 8) != 0))
      first_wrong = expect;
  };
  unsigned char bytes[4];
  each_character(loc->ctype_table->root, bytes, 0, round_trip);
  EXPECT_EQ(first_wrong, -1) << std::hex << first_wrong;  // NUL counts 0 bytes
}

TEST_F(Utf8LocaleTest, SequencesOutsideUtf8AreNoCharacters) {
  // In order: a lone continuation byte, overlong forms (C0 80, C1 BF, E0 80 80), the surrogates
  // U+D800 and U+DFFF, an overlong four-byte form, U+110000, lead bytes that UTF-8 never uses, and
  // a lead byte followed by a non-continuation.
  const std::string bad[] = {
      "\x80",         "\xC0\x80",         "\xC1\xBF",         "\xE0\x80\x80",     "\xED\xA0\x80",
      "\xED\xBF\xBF", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",
      "\xC3\x28"};
  for (const std::string& s : bad) {
    loc->error = 0;
    zm_wchar wc = 0;
    EXPECT_EQ(_zm_full_mbtowc(loc, &wc, U(s), static_cast<int32_t>(s.size())), -1) << s.size();
    EXPECT_EQ(loc->error, 1);
  }
  unsigned char out[8];
  // The same kinds of sequence in packed wide form: U+D800, overlong NUL and U+110000 must be
  // refused on the way back too.
  for (zm_wchar wc : {zm_wchar{0xEDA080}, zm_wchar{0xC080}, zm_wchar{0xF4908080}}) {
    loc->error = 0;
    EXPECT_EQ(_zm_full_wctomb(loc, out, wc), -1) << std::hex << wc;
    EXPECT_EQ(loc->error, 1);
  }
}

TEST_F(Utf8LocaleTest, EastAsianWideCharactersTakeTwoColumns) {
  struct {
    uint32_t cp;
    int32_t width;
  } const cases[] = {
      {0x1100, 2}, {0x2E80, 2},  {0x3000, 2},  {0x3041, 2},  {0x4E00, 2},  {0xAC00, 2},
      {0xFF21, 2}, {0x1F300, 2}, {0x1F600, 2}, {0x20000, 2}, {0x30000, 2}, {'A', 1},
      {0xE9, 1},   {0x416, 1},   {0x20AC, 1},  {0xFF61, 1},  {0xE000, 1},
  };
  // Each point is measured in both wide and multibyte form. U+FF21 and U+FF61 lie in the same
  // block, yet only the first, a fullwidth letter, takes two columns.
  for (const auto& c : cases) {
    loc->error = 0;
    EXPECT_EQ(_zm_wcwidth(loc, wide(c.cp)), c.width) << std::hex << c.cp;
    EXPECT_EQ(_zm_mbwidth(loc, U(utf8(c.cp))), c.width) << std::hex << c.cp;
    EXPECT_EQ(loc->error, 0);
  }
  const std::string mixed = "a" + utf8(0x4E00) + utf8(0x1F600) + utf8(0xE9);
  // 1 + 2 + 2 + 1 = 6. The limit of 10 counts characters, not bytes or columns, and the terminator
  // ends the walk after four.
  EXPECT_EQ(_zm_mbswidth(loc, U(mixed), 10), 6);
  EXPECT_EQ(_zm_wcwidth(loc, 0), 0);
  // Characters without the print class have no width: the result is -1 with an error, unlike NUL,
  // which gives 0.
  for (uint32_t cp : {0x07u, 0x85u, 0x2028u, 0x10FFFFu}) {
    loc->error = 0;
    EXPECT_EQ(_zm_wcwidth(loc, wide(cp)), -1) << std::hex << cp;
    EXPECT_EQ(loc->error, 7);
  }
}

TEST_F(Utf8LocaleTest, ClassesOfSampleCharacters) {
  // Some rows go against intuition: U+0663, an Arabic digit, is alpha and not digit; U+00A0 is
  // punct and not space; U+0085 is cntrl but not space.
  struct {
    uint32_t cp;
    const char* in;
    const char* out;
  } const cases[] = {
      {'A', "upper alpha xdigit graph print", "lower digit space punct"},
      {0xC9, "upper alpha graph print", "lower xdigit"},
      {0x416, "upper alpha", "lower punct"},
      {0x436, "lower alpha", "upper"},
      {0x3B1, "lower alpha", "upper"},
      {0xDF, "lower alpha", "upper"},
      {0x1E9E, "upper alpha", "lower"},
      {0x4E00, "alpha graph print full_width", "upper lower punct"},
      {0x663, "alpha", "digit"},
      {'0', "digit xdigit alnum", "alpha"},
      {0x3000, "space blank print full_width", "graph cntrl"},
      {0x2028, "space cntrl", "print blank"},
      {0xA0, "punct print", "space blank"},
      {'\t', "space blank cntrl", "print"},
      {0x1F600, "punct graph full_width", "alpha"},
      {0x20AC, "punct graph", "full_width alpha"},
      {0x85, "cntrl", "print space"},
      {0x10FFFF, "", "print graph cntrl alpha"},
  };
  auto words = [](const char* list) {
    std::vector<std::string> out;
    for (const char* p = list; *p != '\0';) {
      const char* end = strchr(p, ' ');
      if (end == nullptr) end = p + strlen(p);
      out.emplace_back(p, end);
      // Steps over the space, but stays on the terminator so that the loop ends there. An empty
      // list yields no words.
      p = *end ? end + 1 : end;
    }
    return out;
  };
  for (const auto& c : cases) {
    for (const std::string& name : words(c.in)) {
      EXPECT_NE(__zm_im_iswctype(loc, wide(c.cp), _zm_ctype(loc, name.c_str())), 0)
          << std::hex << c.cp << " " << name;
      EXPECT_NE(__zm_im_ismctype(loc, U(utf8(c.cp)), _zm_ctype(loc, name.c_str())), 0)
          << std::hex << c.cp << " " << name;
    }
    for (const std::string& name : words(c.out))
      EXPECT_EQ(__zm_im_iswctype(loc, wide(c.cp), _zm_ctype(loc, name.c_str())), 0)
          << std::hex << c.cp << " " << name;
  }
}

TEST_F(Utf8LocaleTest, CaseFollowsEachCharactersOwnMapping) {
  struct {
    uint32_t cp, upper, lower;
  } const cases[] = {
      {'a', 'A', 'a'},          {'I', 'I', 'i'},        {0x131, 'I', 0x131},
      {0x130, 0x130, 'i'},      {0x1C5, 0x1C4, 0x1C6},  {0x1C4, 0x1C4, 0x1C6},
      {0xDF, 0xDF, 0xDF},       {0x1E9E, 0x1E9E, 0xDF}, {0x23A, 0x23A, 0x2C65},
      {0x2C65, 0x23A, 0x2C65},  {0x436, 0x416, 0x436},  {0x10428, 0x10400, 0x10428},
      {0x4E00, 0x4E00, 0x4E00}, {0x212A, 0x212A, 'k'},
  };
  for (const auto& c : cases) {
    loc->error = 0;
    EXPECT_EQ(__zm_im_towupper(loc, wide(c.cp)), wide(c.upper)) << std::hex << c.cp;
    EXPECT_EQ(__zm_im_towlower(loc, wide(c.cp)), wide(c.lower)) << std::hex << c.cp;
    EXPECT_EQ(loc->error, 0);
  }
  unsigned char out[32] = {};
  const std::string text = "x" + utf8(0x2C65) + utf8(0x436);
  // The result counts output bytes: 1 for X, 2 for U+023A and 2 for U+0416. The input had 6, as
  // U+2C65 takes 3.
  EXPECT_EQ(_zm_tombsupper(loc, out, U(text)), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "X" + utf8(0x23A) + utf8(0x416));
}

TEST_F(Utf8LocaleTest, StringsSortByCodePoint) {
  // U+FFFD before U+10000 tells code-point order from UTF-16 code-unit order, where the surrogate
  // D800 would sort first.
  const uint32_t order[] = {0x41, 0x61, 0xE9, 0x416, 0x20AC, 0xFFFD, 0x10000, 0x1F600, 0x10FFFD};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    const std::string a = utf8(order[i]), b = utf8(order[i + 1]);
    EXPECT_LT(__zm_im_mbscoll(loc, U(a), U(b)), 0) << std::hex << order[i];
    EXPECT_GT(__zm_im_mbscoll(loc, U(b), U(a)), 0) << std::hex << order[i];
    const zm_wchar wa[] = {wide(order[i]), 0}, wb[] = {wide(order[i + 1]), 0};
    // The multibyte comparison promises only a sign here, while the wide one is held to exactly -1
    // and 1.
    EXPECT_EQ(_zm_full_wcscoll(loc, wa, wb), -1) << std::hex << order[i];
    EXPECT_EQ(_zm_full_wcscoll(loc, wb, wa), 1) << std::hex << order[i];
  }
  const zm_wchar ab[] = {'a', 'b', 0}, a[] = {'a', 0}, ab2[] = {'a', 'b', 0};
  // A string that is a prefix of another sorts before it.
  EXPECT_EQ(_zm_full_wcscoll(loc, a, ab), -1);
  EXPECT_EQ(_zm_full_wcscoll(loc, ab, ab2), 0);
  EXPECT_EQ(__zm_im_mbscoll(loc, U("ab"), U("ab")), 0);
}
}  // namespace
