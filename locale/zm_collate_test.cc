/*
 * Checks that comparing two strings and comparing their transformed keys give the same order, for
 * single-byte, Thai and two-byte locales. coll_spec describes a collation section, collate_text
 * writes it as text, and CollateTest::load reads it into a locale and derives the rest; the Thai
 * and two-byte fixtures build their locale in SetUp instead. The tests then go through coll and
 * key, or tc and tkey for the Thai routines, all on the fixture's loc. Random strings from fixed
 * seeds test the general agreement, while tables of rows pin down particular orders, key bytes and
 * error codes.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "locale/zm_coll_internal.h"
#include "locale/zm_charsets_testing.h"
#include "locale/zm_lco_testing.h"
#include "locale/zm_testing.h"

using namespace zmfixture;
using zmtest::text_stream;

namespace {

// A COLLATE section of a one-byte locale, written as its object text.
struct coll_spec {
  std::map<int, unsigned> index;               // byte -> weight index; others index 0
  std::vector<int> flags;                      // per level: 1 forward, 2 backward
  // Position in this vector is the weight index, so entries are appended and the size before the
  // append is the new index.
  std::vector<std::vector<uint16_t>> weights;  // [index][level]
  std::vector<std::pair<unsigned, std::string>> contractions;  // index, bytes
  std::vector<std::string> expansions;
  int max_weight = 0x100;
  int code_point = 0;
};

std::string chars_hex(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += " " + hex(c, 8);
  return out;
}

std::string collate_text(const coll_spec& c) {
  // The header holds the code-point flag, the highest weight index, the level count, the
  // contraction and expansion counts and the highest weight, in that order. The index is size() -
  // 1 because row 0 is counted too.
  std::string t = "as_specified\n" + sb_table(c.index) + std::to_string(c.code_point) + " " +
                  std::to_string(c.weights.size() - 1) + " " + std::to_string(c.flags.size()) +
                  " " + std::to_string(c.contractions.size()) + " " +
                  std::to_string(c.expansions.size()) + " " + std::to_string(c.max_weight) + "\n";
  for (int f : c.flags) t += hex(static_cast<unsigned>(f), 4);
  t += "\n";
  // Count and index are written without a space between them: "ch" at index 56 becomes 20038
  // 00000063 00000068.
  for (auto& [idx, s] : c.contractions) t += hex(s.size(), 1) + hex(idx, 4) + chars_hex(s) + "\n";
  for (auto& s : c.expansions) t += hex(s.size(), 1) + chars_hex(s) + "\n";
  for (auto& row : c.weights) {
    for (size_t l = 0; l < row.size(); ++l) t += (l ? " " : "") + hex(row[l], 4);
    t += "\n";
  }
  return t;
}

// Letters a..z weigh 0x10 + n at level 0; their upper case is the same
// letter with case weight 3 at level 2; 0xE1 is a with an accent (level 1);
// '-' is ignored everywhere; other bytes weigh 2.
coll_spec base_spec(int levels = 3) {
  // Letters take indexes 1 to 52, lower and upper case in turn, then 0xE1, 0xC1 and '-' follow at
  // 53 to 55. The first free index is therefore 56, whatever the number of levels.
  coll_spec c;
  c.flags.assign(levels, 1);
  c.weights.push_back(std::vector<uint16_t>(levels, 2));  // index 0
  auto add = [&](std::vector<int> bytes, std::vector<uint16_t> w) {
    unsigned idx = static_cast<unsigned>(c.weights.size());
    for (int b : bytes) c.index[b] = idx;
    // Cuts or pads the row to the level count. With two levels the case weight is lost, so a and A
    // become equal; with one level the accent weight goes as well.
    w.resize(levels, 2);
    c.weights.push_back(w);
    return idx;
  };
  for (int i = 0; i < 26; ++i) {
    add({'a' + i}, {uint16_t(0x10 + i), 2, 2});
    add({'A' + i}, {uint16_t(0x10 + i), 2, 3});
  }
  add({0xE1}, {0x10, 3, 2});
  add({0xC1}, {0x10, 3, 3});
  add({'-'}, {1, 1, 1});
  return c;
}

// Every fixture and the routine the record gets for it.
struct fixture {
  // Names the case in the trace output when an assertion fails.
  const char* name;
  coll_spec spec;
  zm_coll_choice choice;
};

// Tests pick entries by position, [4] for the tie marks and [5] for everything, so new fixtures
// belong at the end.
std::vector<fixture> fixtures() {
  std::vector<fixture> out;
  // With neither expansions nor contractions the expected routine is the backward one, even though
  // all levels here run forward.
  out.push_back({"plain", base_spec(), ZM_COLL_SB_BACK});
  coll_spec back = base_spec();
  back.flags[1] = 2;
  out.push_back({"backward accents", back, ZM_COLL_SB_BACK});
  coll_spec exp = base_spec();
  // The order matters: weight 0x4000 refers to expansion 0, "ae", and 0x4001 to expansion 1, "ss".
  exp.expansions = {"ae", "ss"};
  exp.index[0xE6] = static_cast<unsigned>(exp.weights.size());
  exp.weights.push_back({0x4000, 0x4000, 0x4000});
  exp.index[0xDF] = static_cast<unsigned>(exp.weights.size());
  exp.weights.push_back({0x4001, 0x4001, 0x4001});
  out.push_back({"expansions", exp, ZM_COLL_SB_EXP});
  coll_spec elem = base_spec();
  // The index is taken before the row is pushed, so it names the row added on the next line, 56.
  elem.contractions = {{static_cast<unsigned>(elem.weights.size()), "ch"}};
  elem.weights.push_back({0x12 | 0, 4, 2});  // ch after c at level 1
  elem.contractions.push_back({static_cast<unsigned>(elem.weights.size()), "ll"});
  // 0x1B is the level 0 weight of l, so "ll" differs from a single l at level 1, by 5 against 2.
  elem.weights.push_back({0x1B, 5, 2});
  out.push_back({"contractions", elem, ZM_COLL_SB_ELEM});
  coll_spec tie = base_spec(2);
  // x and y share even their index, while z has its own row with the same weights. The tie mark
  // must separate all three by character value.
  tie.index['x'] = tie.index['y'] = static_cast<unsigned>(tie.weights.size());
  tie.weights.push_back({0x8030, 2});
  tie.index['z'] = static_cast<unsigned>(tie.weights.size());
  tie.weights.push_back({0x8030, 2});
  out.push_back({"tie marks", tie, ZM_COLL_SB_BACK});
  coll_spec all = exp;
  all.flags[1] = 2;
  all.contractions = elem.contractions;
  // The indexes copied from elem are 56 and 57, which in this spec are the rows of the two
  // expansions. Both contractions get new rows, 58 and 59, with the level 0 weight of d.
  for (auto& c : all.contractions) {
    c.first = static_cast<unsigned>(all.weights.size());
    all.weights.push_back({0x13, 4, 2});
  }
  out.push_back({"everything", all, ZM_COLL_GENERAL});
  return out;
}

class CollateTest : public zmtest::locale_test {
 protected:
  void TearDown() override {
    if (loc) zm_locale_free(loc);
    zmtest::locale_test::TearDown();
  }
  // Can be called again within a test: the earlier locale is freed first. The ctype section is
  // read before the collation section, and deriving comes last, once both are in place.
  void load(const coll_spec& spec) {
    if (loc) zm_locale_free(loc);
    ASSERT_EQ(_zm_create_null_locale_4(&loc), 0);
    FILE* f = text_stream(sb_table() + "0\n" + sb_table() + "0\n");
    ASSERT_EQ(zm_lco_read_ctype(f, loc), 0);
    fclose(f);
    f = text_stream(collate_text(spec));
    ASSERT_EQ(zm_lco_read_collate(f, loc), 0) << loc->error;
    fclose(f);
    ASSERT_EQ(zm_locale_derive(loc), 0);
  }
  // The pointer is into the string's own buffer. For a temporary, as in u("ab"), it is valid until
  // the end of the full expression, which covers the call it is passed to.
  const unsigned char* u(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.c_str());
  }
  int coll(const std::string& a, const std::string& b) { return __zm_im_mbscoll(loc, u(a), u(b)); }
  // A first call with no output measures the key, and a second one writes it with room for the
  // terminator. The buffer is filled with 0x7f beforehand, so finding a zero at the end proves
  // that the transform wrote it.
  std::string key(const std::string& s) {
    int32_t n = _zm_full_mbsxfrm(loc, nullptr, u(s), 0);
    EXPECT_GE(n, 0);
    std::string k(static_cast<size_t>(n) + 1, '\x7f');
    EXPECT_EQ(_zm_full_mbsxfrm(loc, reinterpret_cast<unsigned char*>(&k[0]), u(s), n + 1), n);
    EXPECT_EQ(k[n], '\0');
    k.resize(n);
    return k;
  }
  zm_locale* loc = nullptr;
};

// std::string::compare promises only the sign of its result, so both sides are reduced before they
// are compared.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

std::string hex_of(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "[";
  // The unsigned type keeps c >> 4 between 0 and 15; a negative char would index before the
  // digits.
  for (unsigned char c : s) out += std::string{' ', digits[c >> 4], digits[c & 15]};
  return out + " ]";
}

// Gives 0 to 6 characters. The alphabet favours the letters of the contractions, expansions and
// ties, so that those rules come up often.
std::string random_text(std::mt19937& rng) {
  static const std::string alphabet = "aAbcChHlLsxyz-\xe1\xc1\xe6\xdf ";
  std::string s;
  int n = static_cast<int>(rng() % 7);
  for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

TEST_F(CollateTest, KeysOrderAsTheComparisonOnEveryFixture) {
  // The standard fixes the sequence of mt19937, so a failing pair comes up again on the next run.
  std::mt19937 rng(133);
  for (const fixture& fx : fixtures()) {
    SCOPED_TRACE(fx.name);
    load(fx.spec);
    EXPECT_EQ(zm_locale_coll_choice(loc), fx.choice);
    for (int i = 0; i < 3000; ++i) {
      std::string a = random_text(rng), b = random_text(rng);
      int c = coll(a, b);
      ASSERT_EQ(sign(c), sign(key(a).compare(key(b)))) << "'" << a << "' '" << b << "'";
      // Swapping the arguments must negate the exact value, not just flip its sign.
      ASSERT_EQ(c, -coll(b, a));
      // The function pointers held by the locale must agree with the general routine, both for
      // terminated strings and for counted ones.
      ASSERT_EQ(sign(loc->coll_fn(loc, u(a), u(b))), sign(c)) << "'" << a << "' '" << b << "'";
      ASSERT_EQ(sign(loc->ncoll_fn(loc, u(a), int32_t(a.size()), u(b), int32_t(b.size()))),
                sign(c));
    }
  }
}

TEST_F(CollateTest, SingleByteRoutinesEqualTheGeneralOne) {
  std::mt19937 rng(134);
  using coll_fn = int (*)(zm_locale*, const unsigned char*, const unsigned char*);
  for (const fixture& fx : fixtures()) {
    SCOPED_TRACE(fx.name);
    load(fx.spec);
    // The plain fixture is run through all three routines. The one with everything gets an empty
    // list, because each condition below needs a choice other than ZM_COLL_GENERAL.
    std::vector<coll_fn> routines;
    if (fx.choice == ZM_COLL_SB_EXP || fx.spec.contractions.empty()) {
      if (fx.choice != ZM_COLL_GENERAL) routines.push_back(&__zm_is_mbscoll_exp);
    }
    if (fx.choice == ZM_COLL_SB_ELEM) routines.push_back(&__zm_is_mbscoll_elem);
    if (fx.choice == ZM_COLL_SB_BACK) routines.push_back(&__zm_is_mbscoll_back);
    if (fx.spec.expansions.empty() && fx.choice != ZM_COLL_GENERAL) {
      routines.push_back(&__zm_is_mbscoll_elem);
    }
    for (coll_fn fn : routines) {
      for (int i = 0; i < 2000; ++i) {
        std::string a = random_text(rng), b = random_text(rng);
        // The values themselves are compared here, so the general routine has to return -1, 0 or 1
        // as well.
        ASSERT_EQ(fn(loc, u(a), u(b)), coll(a, b)) << "'" << a << "' '" << b << "'";
      }
    }
  }
}

TEST_F(CollateTest, Orders) {
  load(fixtures()[5].spec);  // everything: expansions, contractions, backward accents
  // In the last row the literal is split after \xe1 because a hex escape would otherwise take the
  // letter a as another digit. In the row with "af", 0xE6 reads as "ae", and e with 0x14 comes
  // before f with 0x15.
  struct row {
    const char* a;
    const char* b;
    int order;
  } rows[] = {
      {"ab", "a-b", 0},
      {"", "", 0},
      {"", "a", -1},
      {"", "-", 0},
      {"ab", "abc", -1},
      {"a", "A", -1},
      {"A", "b", -1},
      {"a", "\xe1", -1},
      {"\xe6", "ae", 0},
      {"\xe6x", "aex", 0},
      {"\xdf", "ss", 0},
      {"\xe6", "af", -1},
      {"ch", "ci", 1},
      {"ch", "cz", 1},
      {"ch", "d", 1},  // weighs as d, more at level 1   {"c", "ch", -1},
      {"\xe1"
       "a",
       "a\xe1", -1},  // backward accents: the last character's decides
  };
  for (const row& r : rows) {
    EXPECT_EQ(sign(coll(r.a, r.b)), r.order) << "'" << r.a << "' '" << r.b << "'";
    EXPECT_EQ(sign(key(r.a).compare(key(r.b))), r.order) << "'" << r.a << "' '" << r.b << "'";
  }
}

TEST_F(CollateTest, TieMarksOrderByCharacterValue) {
  load(fixtures()[4].spec);
  EXPECT_EQ(coll("x", "y"), -1);
  EXPECT_EQ(coll("y", "z"), -1);
  EXPECT_EQ(coll("z", "x"), 1);
  // The tie is settled at the first character, before the extra a can count.
  EXPECT_EQ(coll("xa", "y"), -1);
  EXPECT_LT(key("x"), key("y"));
}

TEST_F(CollateTest, ContractionCodesDoNotWrapInKeys) {
  // A contraction tied with a character: the comparison puts the contraction
  // (code 1) first, and so must the key.
  coll_spec c = base_spec(1);
  c.contractions = {{static_cast<unsigned>(c.weights.size()), "ch"}};
  c.weights.push_back({0x8040});
  c.index['q'] = static_cast<unsigned>(c.weights.size());
  c.weights.push_back({0x8040});
  // Byte 0x01 shares the row of q, so its character value equals the code of a contraction.
  c.index[1] = c.index['q'];
  load(c);
  EXPECT_EQ(coll("ch", "q"), -1);
  EXPECT_LT(key("ch"), key("q"));
  EXPECT_EQ(coll("\x01", "q"), -1);
  EXPECT_LT(key("\x01"), key("q"));
  // Same weight and same code, 1, on both sides leaves nothing to tell them apart.
  EXPECT_EQ(coll("ch", "\x01"), 0);
}

TEST_F(CollateTest, KeyLayout) {
  coll_spec c = base_spec(2);
  c.flags[1] = 2;
  // A highest weight of 200 gives keys with one byte per weight; 300, further down, gives two.
  c.max_weight = 200;
  c.weights[c.index['a']] = {2, 5};
  c.weights[c.index['b']] = {3, 7};
  load(c);
  // One byte per weight: level 0 forward, separator, level 1 backward.
  EXPECT_EQ(key("ab"), std::string("\x02\x03\x01\x07\x05", 5));
  c.max_weight = 300;
  load(c);
  // Four bytes for level 0, the separator 01, then four for level 1. Weight 3 appears as 02 03:
  // its high byte 0 is written as 02, which keeps zero bytes out of the key.
  EXPECT_EQ(key("ab"), std::string("\x02\x02\x02\x03\x01\x02\x07\x02\x05", 9));
  // A short output gets max bytes, no terminator, and the full length.
  unsigned char out[4];
  // The fill value shows in the fourth byte that nothing is written past the three allowed.
  memset(out, 0x7f, sizeof out);
  EXPECT_EQ(_zm_full_mbsxfrm(loc, out, u("ab"), 3), 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), std::string("\x02\x02\x02\x7f", 4));
  // An empty string still has the separator between its two levels, hence length 1.
  EXPECT_EQ(_zm_full_mbsxfrm(loc, out, u(""), 4), 1);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
}

TEST_F(CollateTest, CodePointLocales) {
  coll_spec c = base_spec(1);
  c.code_point = 1;
  load(c);
  EXPECT_TRUE(loc->code_point_coll);
  EXPECT_LT(coll("a", "b"), 0);
  EXPECT_GT(coll("b", "a"), 0);
  EXPECT_EQ(coll("ab", "ab"), 0);
  EXPECT_LT(coll("ab", "abc"), 0);
  // The key is the text itself: '-' is kept although its weight would have it ignored.
  EXPECT_EQ(key("B-a"), "B-a");
}

TEST_F(CollateTest, Failures) {
  load(base_spec());
  // The error is cleared once. Each later check expects a different code from the one before it,
  // so a stale value cannot pass.
  loc->error = 0;
  // A length of -1 is accepted for both strings or for neither; mixed with a real length it sets
  // error 56, and the result 0 looks like equality.
  EXPECT_EQ(__qvn_zm_im_mbfscoll(loc, u("a"), -1, u("b"), 1), 0);
  EXPECT_EQ(loc->error, 56);
  EXPECT_EQ(__zm_im_mbscoll(loc, nullptr, u("b")), 0);
  EXPECT_EQ(loc->error, 2);
  EXPECT_EQ(__qvn_zm_is_mbfscoll_back(loc, u("a"), 1, u("b"), -1), 0);
  EXPECT_EQ(loc->error, 56);
  EXPECT_EQ(_zm_full_mbsxfrm(loc, nullptr, nullptr, 0), -1);
  EXPECT_EQ(loc->error, 2);
  zm_wchar w1[] = {'a', 0}, w2[] = {'b', 0};
  EXPECT_EQ(__qvn_zm_full_wcscoll(loc, w1, -1, w2, 1), 0);
  EXPECT_EQ(loc->error, 56);
  EXPECT_EQ(_zm_full_wcscoll(loc, w1, w2), -1);
  // Out of memory in the transform.
  zmtest::alloc_counter::install();
  // Set after load, so the failure meets the transform and not the reading of the section.
  zmtest::alloc_counter::fail_at = 1;
  EXPECT_EQ(_zm_full_mbsxfrm(loc, nullptr, u("ab"), 0), -1);
  EXPECT_EQ(loc->error, 3);
}

// --- Thai ---------------------------------------------------------------------

class ThaiTest : public CollateTest {
 protected:
  // load always writes an as_specified section, so the Thai locale is put together here. The
  // inherited TearDown frees it.
  void SetUp() override {
    CollateTest::SetUp();
    ASSERT_EQ(_zm_create_null_locale_4(&loc), 0);
    FILE* f = text_stream(sb_table() + "0\n" + sb_table() + "0\n");
    ASSERT_EQ(zm_lco_read_ctype(f, loc), 0);
    fclose(f);
    f = text_stream("thai_smo\n");
    ASSERT_EQ(zm_lco_read_collate(f, loc), 0);
    fclose(f);
    ASSERT_EQ(zm_locale_derive(loc), 0);
  }
  int tc(const std::string& a, const std::string& b) { return __zm_thaismocoll(loc, u(a), u(b)); }
  // Same two calls as key, but straight to the Thai transform, so that the handover from the
  // general one can be tested against it.
  std::string tkey(const std::string& s) {
    int32_t n = __zm_thaismoxfrm(loc, nullptr, u(s), 0);
    std::string k(static_cast<size_t>(n) + 1, '\x7f');
    EXPECT_EQ(__zm_thaismoxfrm(loc, reinterpret_cast<unsigned char*>(&k[0]), u(s), n + 1), n);
    EXPECT_EQ(k[n], '\0');
    k.resize(n);
    return k;
  }
};

TEST_F(ThaiTest, Orders) {
  // The rows follow from how a string is rearranged: a leading vowel changes places with the next
  // byte, so e0 a1 is ordered as a1 e0. Marks are set aside and count only when the rest is equal,
  // and blanks at the end are dropped. That is why a1 e0, whose vowel has nothing after it, equals
  // e0 a1.
  struct row {
    std::string a, b;
    int order;
  } rows[] = {
      {"", "", 0},
      {"", "\xa1", -1},
      {"", "  ", 0},
      {"ab", "ab ", 0},
      {"\xa1\xe8\xa2", "\xa1\xa2", 1},
      {"\xa1\xe8", "\xa1\xe9", -1},
      {"\xe0\xa1", "\xe1\xa1", -1},  // same consonant: the vowel decides
      {"\xe1\xa1", "\xe0\xa2", -1},  // different consonants decide first
      {"\xa1", "\xe0\xa1", -1},
      {"\xe0\xa1\xa2", "\xa1\xa2", 1},
      // Blanks after the last character hide no marks: the marks decide.
      {"\xa1\xe8 ", "\xa1\xe9", -1},
      {"\xe8\xa1", "\xa1  ", 1},
      {"\xa1\xe8", "\xa1 ", 1},
      // Marks that end a string are compared as marks, after the rest.
      {"\xa1\xe9\xa1", "\xa1\xe8\xa1\xe8", 1},
      {"\xe0\xa1", "\xa1\xe8", 1},
      // A leading vowel at the end of a string sorts by byte order.
      {"a\xe1", "a\xf0", -1},
      {"\xa1\xe0", "\xe0\xa1", 0},
      // A mark between a leading vowel and its consonant.
      {"\xe0\xe8\xa1", "\xe0\xa1\xe8", -1},
      {"\xe0\xe8\xa1", "\xa1", 1},
      // 0xED and 0xEE are ordinary bytes, in the comparison and the key.
      {"\xed", "\xa1", 1},
      {"\xa1\xee", "\xa1\xe8", 1},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tc(r.a, r.b), r.order) << hex_of(r.a) << " " << hex_of(r.b);
    EXPECT_EQ(tc(r.b, r.a), -r.order) << hex_of(r.a) << " " << hex_of(r.b);
    // std::string compares bytes as unsigned values, so key bytes such as a1 sort above ASCII.
    EXPECT_EQ(sign(tkey(r.a).compare(tkey(r.b))), r.order) << hex_of(r.a) << " " << hex_of(r.b);
  }
}

// Consonants, leading and following vowels, tone and other marks, blanks and
// ASCII, in any order.
std::string random_thai(std::mt19937& rng) {
  static const std::string alphabet =
      "\xa1\xa2\xa7\xb9\xc1\xc3\xcd\xce"      // consonants
      "\xe0\xe1\xe2\xe3\xe4"                  // leading vowels
      "\xd0\xd1\xd2\xd3\xd4\xd5\xd8\xe5\xe6"  // following vowels and signs
      "\xe7\xe8\xe9\xea\xeb\xec"              // tone marks
      "\xed\xee"                              // other marks
      "  aZ0.";
  std::string s;
  int n = static_cast<int>(rng() % 9);
  for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

TEST_F(ThaiTest, KeysOrderAsTheComparison) {
  std::mt19937 rng(134);
  std::vector<std::string> seen;
  for (int i = 0; i < 30000; ++i) {
    std::string a = random_thai(rng), b = random_thai(rng);
    // Every third pair shares a beginning and differs by at most two added characters on the
    // second side. Independent strings would seldom get past the first byte to the marks and
    // blanks.
    if (i % 3 == 0) b = a.substr(0, rng() % (a.size() + 1)) + random_thai(rng).substr(0, 2);
    int c = tc(a, b);
    ASSERT_EQ(sign(c), sign(tkey(a).compare(tkey(b)))) << hex_of(a) << " " << hex_of(b);
    ASSERT_EQ(c, -tc(b, a)) << hex_of(a) << " " << hex_of(b);
    ASSERT_EQ(tc(a, a), 0) << hex_of(a);
    // Equality must hold in both directions: equal strings share a key, and a shared key means
    // equal strings.
    ASSERT_EQ(c == 0, tkey(a) == tkey(b)) << hex_of(a) << " " << hex_of(b);
    ASSERT_EQ(__qvn_zm_thaismoncoll(loc, u(a), int32_t(a.size()), u(b), int32_t(b.size())), c);
    // The general routines hand Thai locales over.
    ASSERT_EQ(sign(coll(a, b)), sign(c));
    ASSERT_EQ(key(a), tkey(a));
    // The first 300 strings are kept for the sort below.
    if (i < 300) seen.push_back(a);
  }
  // Transitivity: a sort by the comparison is also sorted by the keys.
  std::sort(seen.begin(), seen.end(),
            [&](const std::string& x, const std::string& y) { return tc(x, y) < 0; });
  // Neighbours may have equal keys, since different strings can compare equal; the keys just must
  // not fall.
  for (size_t i = 1; i < seen.size(); ++i) {
    ASSERT_LE(tkey(seen[i - 1]), tkey(seen[i])) << hex_of(seen[i - 1]) << " " << hex_of(seen[i]);
  }
}

TEST_F(ThaiTest, KeysOfControlBytesAndLongStrings) {
  // Bytes below the separator, and mark positions past the blank.
  EXPECT_EQ(tc("a\xe8", "a\x01"), -1);
  EXPECT_LT(tkey("a\xe8"), tkey("a\x01"));
  EXPECT_EQ(__qvn_zm_thaismoncoll(loc, u("a"), 2, u("a\x01"), 2), -1);
  // Forty letters push the mark's position above 0x20, the value of the blank, and '!' is 0x21.
  std::string head(40, 'a');
  EXPECT_EQ(tc(head + "\xe8", head + "!"), -1);
  EXPECT_LT(tkey(head + "\xe8"), tkey(head + "!"));
}

TEST_F(ThaiTest, OneByteLeadingVowelsOrderAsTheirKeys) {
  // A lone vowel has no following byte to change places with, so it sorts as e0, after a1.
  EXPECT_EQ(tc("\xe0", "\xa1"), 1);
  EXPECT_EQ(tc("\xa1", "\xe0"), -1);
  EXPECT_EQ(sign(tkey("\xe0").compare(tkey("\xa1"))), 1);
  EXPECT_EQ(tc("\xe0", "\xe1\xa1"), sign(tkey("\xe0").compare(tkey("\xe1\xa1"))));
}

TEST_F(ThaiTest, Keys) {
  EXPECT_EQ(tkey("\xe0\xa1"), "\xa1\xe0");
  // Marks follow the base after the separator 01 01: position, mark - 0x59.
  EXPECT_EQ(tkey("\xa1\xe8"), "\xa1\x01\x01\x02\x8f");
  // The swap is made once per vowel: e0 trades places with e1, and a1 then stays where it is.
  EXPECT_EQ(tkey("\xe0\xe1\xa1"), "\xe1\xe0\xa1");
  // The general transform hands Thai locales over.
  EXPECT_EQ(key("\xe0\xa1"), "\xa1\xe0");
  // Long strings are keyed whole.
  std::string long_text;
  for (int i = 0; i < 400; ++i) long_text += "\xe0\xa1\xe8";
  // Each e0 a1 e8 adds two bytes to the base part and two for its mark, a position and a value.
  // With the two separator bytes that makes 1602.
  EXPECT_EQ(static_cast<int>(tkey(long_text).size()), 400 * 2 + 2 + 400 * 2);
  std::string other = long_text;
  // Changes the very last mark, so the comparison has to reach the end of the string to see a
  // difference.
  other.back() = '\xe9';
  EXPECT_EQ(tc(long_text, other), -1);
  EXPECT_EQ(tc(long_text, long_text), 0);
}

TEST_F(ThaiTest, LengthsAndErrors) {
  loc->error = 0;
  // The length hides the b, so both sides are a single a.
  EXPECT_EQ(__qvn_zm_thaismoncoll(loc, u("ab"), 1, u("a"), 1), 0);
  EXPECT_EQ(__qvn_zm_thaismoncoll(loc, u("ab"), 2, u("a"), 1), 1);
  EXPECT_EQ(__qvn_zm_thaismoncoll(loc, u("ab"), -1, u("a"), 1), 0);
  EXPECT_EQ(loc->error, 56);
  zm_wchar w1[] = {0xa1, 0xe8, 0}, w2[] = {0xa1, 0xe9, 0};
  EXPECT_EQ(_zm_full_wcscoll(loc, w1, w2), -1);
}

}  // namespace

// --- A two-byte code set: the general routine on wide characters --------------

namespace {

// Copies a vector into memory from zm_calloc, the allocator family the locale's own arrays use.
// The copy is bytewise, so T must be trivially copyable, and pointers inside T are shared, not
// duplicated.
template <typename T>
T* hook_copy(const std::vector<T>& v) {
  T* p = static_cast<T*>(zm_calloc(v.size() * sizeof(T)));
  memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

// ASCII letters weigh 0x10 + n; full-width letters 82 61.. weigh as their
// ASCII letter with 3 at level 1 (backward); "ch" is one element after c;
// 81 40 expands to "ae"; x and y tie at level 0 with the tie mark.
zm_locale* make_dbcs_collation() {
  // No section text is read here. The collation fields are set by hand on a two-byte locale, so
  // the counts, the highest index and the arrays must agree with each other.
  zm_locale* loc = zmfix::make_dbcs();
  std::map<std::string, uint16_t> index;
  std::vector<uint16_t> w0{2}, w1{2};
  auto add = [&](const std::string& bytes, uint16_t a, uint16_t b) {
    // The index is the size before the push, so rows start at 1 and row 0 stays for characters not
    // in the table.
    index[bytes] = static_cast<uint16_t>(w0.size());
    w0.push_back(a);
    w1.push_back(b);
  };
  for (int i = 0; i < 26; ++i) {
    uint16_t w = static_cast<uint16_t>(0x10 + i);
    if (i == 'x' - 'a' || i == 'y' - 'a') w = 0x8030;
    // The braces build a string of exactly two bytes; a literal would stop at the leading zero.
    add(std::string{'\0', char('a' + i)}, w, 2);
    add(std::string{char(0x82), char(0x61 + i)}, w, 3);
  }
  add(std::string{'\0', ' '}, 2, 2);
  add(std::string{'\0', '-'}, 1, 1);
  add(std::string{char(0x81), char(0x40)}, 0x4000, 0x4000);
  // ch has no entry in the character table. Its row, 56, is reached through the contraction alone,
  // and 0x12 is also the weight of c.
  uint16_t ch = static_cast<uint16_t>(w0.size());
  w0.push_back(0x12);
  w1.push_back(4);
  zm_table_free(loc->coll_table);  // the null category's empty table
  loc->coll_table = zmfix::table_from(index);
  loc->coll_kind = 1;
  loc->coll_levels = 2;
  loc->coll_level_flags[0] = 1;
  loc->coll_level_flags[1] = 2;
  loc->coll_max_index = static_cast<int32_t>(w0.size()) - 1;
  loc->coll_max_weight = 0x8030;
  // The null category may already own weight arrays, which have to be freed before the pointers
  // are replaced.
  for (uint16_t* w : {loc->coll_weights[0], loc->coll_weights[1]}) {
    if (w != nullptr) zm_free(w);
  }
  loc->coll_weights[0] = hook_copy(w0);
  loc->coll_weights[1] = hook_copy(w1);
  zm_coll_contraction c{2, hook_copy(std::vector<zm_wchar>{0x63, 0x68}), ch};
  loc->coll_contractions = hook_copy(std::vector<zm_coll_contraction>{c});
  loc->coll_contraction_count = 1;
  zm_coll_expansion e{2, hook_copy(std::vector<zm_wchar>{0x61, 0x65})};
  loc->coll_expansions = hook_copy(std::vector<zm_coll_expansion>{e});
  loc->coll_expansion_count = 1;
  // Runs last, when the fields are complete. EXPECT is used because an ASSERT cannot return from a
  // function that returns a value.
  EXPECT_EQ(zm_locale_derive(loc), 0);
  return loc;
}

class DbcsCollateTest : public CollateTest {
 protected:
  void SetUp() override {
    CollateTest::SetUp();
    loc = make_dbcs_collation();
  }
};

TEST_F(DbcsCollateTest, KeysOrderAsTheComparison) {
  EXPECT_EQ(zm_locale_coll_choice(loc), ZM_COLL_GENERAL);
  std::vector<std::string> alphabet = {"a", "c", "h", "x", "y", "e", " ", "-"};
  // Adds the full-width forms of a, c and x: 82 61, 82 63 and 82 78.
  for (std::string s : {"a", "c", "x"}) alphabet.push_back(std::string{char(0x82), char(s[0] + 0)});
  alphabet.push_back("\x81\x40");
  std::mt19937 rng(1330);
  auto text = [&] {
    std::string s;
    int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) {
      const std::string& c = alphabet[rng() % alphabet.size()];
      s += c.size() == 1 ? std::string{'\0', c[0]} : c;
    }
    // The terminator takes two bytes, because a single zero byte is also the first half of each
    // ASCII letter here.
    return s + std::string(2, '\0');
  };
  for (int i = 0; i < 3000; ++i) {
    std::string a = text(), b = text();
    int c = coll(a, b);
    ASSERT_EQ(sign(c), sign(key(a).compare(key(b))));
    ASSERT_EQ(c, -coll(b, a));
  }
}

TEST_F(DbcsCollateTest, Orders) {
  auto t = [](const std::string& s) { return zmfix::A2(s) + std::string(2, '\0'); };
  const std::string fa = std::string{char(0x82), char(0x61)};
  const std::string ae = std::string{char(0x81), char(0x40)};
  // "ch" and "cz" both start with 0x12, then ch ends while z still gives 0x29. Against "c" alone
  // level 0 is equal, and level 1 decides with 4 against 2. The full-width a beats a at level 1,
  // with 3 against 2.
  struct row {
    std::string a, b;
    int order;
  } rows[] = {
      {t("a-c"), t("ac"), 0}, {fa + std::string(2, '\0'), t("a"), 1},
      {t("ch"), t("cz"), -1},  // ch weighs as c at level 0
      {t("ch"), t("c"), 1},   {ae + std::string(2, '\0'), t("ae"), 0},
      {t("x"), t("y"), -1},   {t(""), t("a"), -1},
  };
  for (const row& r : rows) {
    EXPECT_EQ(sign(coll(r.a, r.b)), r.order);
    EXPECT_EQ(sign(key(r.a).compare(key(r.b))), r.order);
  }
}

}  // namespace
