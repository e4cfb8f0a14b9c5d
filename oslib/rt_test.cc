// Class and case tables, case conversion, field helpers, float nulls, the
// large-object descriptor and string vectors.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "oslib/os_testing.h"
#include "oslib/oslib.h"
#include "platform/pw_testing.h"

namespace {

// Samples the edges of each range in fixed_class. Classes add up as bits: 0x41 for 'A' is upper
// (0x01) plus hex digit (0x40), and 0x88 for the space is blank (0x80) plus space (0x08).
TEST(CharTables, FixedContent) {
  const std::pair<int, int> cases[] = {
      {0x00, 0x20}, {0x08, 0x20}, {0x09, 0x28}, {0x0D, 0x28}, {0x0E, 0x20}, {0x1F, 0x20},
      {0x20, 0x88}, {0x21, 0x10}, {0x2F, 0x10}, {0x30, 0x04}, {0x39, 0x04}, {0x3A, 0x10},
      {0x40, 0x10}, {0x41, 0x41}, {0x46, 0x41}, {0x47, 0x01}, {0x5A, 0x01}, {0x5B, 0x10},
      {0x60, 0x10}, {0x61, 0x42}, {0x66, 0x42}, {0x67, 0x02}, {0x7A, 0x02}, {0x7B, 0x10},
      {0x7E, 0x10}, {0x7F, 0x20}, {0x80, 0x02}, {0xA0, 0x02}, {0xAD, 0x02}, {0xAE, 0x10},
      {0xE9, 0x10}, {0xFF, 0x10},
  };
  // Declared before DBNLS is removed, since the test changes the environment of the whole process.
  SavedEnvironment saved;
  unsetenv("DBNLS");
  int rc = -1;
  // The prepared flag is per thread, so only a new thread is sure to run the setup instead of
  // returning early.
  pwtest::on_fresh_thread([&] { rc = env_nls_tables_init(); });
  EXPECT_EQ(rc, 0);
  // Classes are read at c + 1, because slot 0 is reserved and checked on its own below.
  for (auto [c, cls] : cases) EXPECT_EQ(nls_ctype_table[c + 1], cls) << std::hex << c;
  EXPECT_EQ(nls_ctype_table[0], 0);
  for (int c = 0; c < 256; ++c) {
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    EXPECT_EQ(nls_lower_table[c], upper ? c + 32 : c) << c;
    EXPECT_EQ(nls_upper_table[c], lower ? c - 32 : c) << c;
  }
}

// Checks run in the child process; its exit code names the first failure.
// The threadsafe style runs the test again in the child, whose own tree goes
// with it: it ends by _Exit, which runs no destructor.
void dbnls_tables_under_latin1(const TempDir& tree) {
  const std::string& locpath = tree.root;
  // glibc looks for compiled locales under LOCPATH, which points it at the one built in the
  // temporary tree.
  setenv("LOCPATH", locpath.c_str(), 1);
  setenv("LC_ALL", "fr_FR.ISO-8859-1", 1);
  setenv("DBNLS", "1", 1);
  const char* before = setlocale(LC_CTYPE, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  std::string before_copy = before != nullptr ? before : "";
  int code = 0;
  if (env_nls_tables_init() != 0) code = 1;
  // 0xE9 is a lower-case e with acute accent in ISO-8859-1 and 0xC9 its capital. The fixed tables
  // class 0xE9 as punctuation and map it to itself, so these checks pass only after a rebuild from
  // the locale.
  if (code == 0 && !(nls_ctype_table[0xE9 + 1] & NLS_LOWER)) code = 2;
  if (code == 0 && nls_upper_table[0xE9] != 0xC9) code = 3;
  if (code == 0 && nls_lower_table[0xC9] != 0xE9) code = 4;
  if (code == 0 && !(nls_ctype_table['A' + 1] & NLS_UPPER)) code = 5;
  if (code == 0 && before_copy != setlocale(LC_CTYPE, nullptr)) code = 6;  // left as it was
  std::error_code ec;
  // Removed by hand because _Exit skips the destructor of the tree.
  std::filesystem::remove_all(tree.root, ec);
  std::_Exit(code);
}

// Runs in a child process, so the changed environment and the rebuilt shared tables do not reach
// the other tests.
TEST(CharTablesDeathTest, DbnlsBuildsFromTheUsersLocale) {
  TempDir tree;
  std::string cmd =
      "localedef -i fr_FR -f ISO-8859-1 " + tree.path("fr_FR.ISO-8859-1") + " >/dev/null 2>&1";
  // The exit status alone does not decide: the test is skipped only if LC_CTYPE was not written
  // either.
  if (std::system(cmd.c_str()) != 0 &&
      !std::filesystem::exists(tree.path("fr_FR.ISO-8859-1/LC_CTYPE"))) {
    GTEST_SKIP() << "localedef cannot build an ISO-8859-1 locale here";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dbnls_tables_under_latin1(tree), ::testing::ExitedWithCode(0), "");
}

// With the default conversion only ASCII letters change; bytes C9 and E9 pass through both
// directions as they are.
TEST(CaseConvert, DefaultIsAsciiInPlace) {
  char text[] = "Hello, World \xC9\xE9 42";
  rt_downshift(text);
  EXPECT_STREQ(text, "hello, world \xC9\xE9 42");
  rt_upshift(text);
  EXPECT_STREQ(text, "HELLO, WORLD \xC9\xE9 42");
  rt_upshift(nullptr);
}

// A case conversion whose upper 'x' is the two-byte character C3 97.
int widening_factor() { return 2; }
// Follows the case_char contract: the result is the number of source bytes used, 0 when the output
// has no room, or -1 for an invalid character, played here by '!'.
int widening_case(int direction, const char* src, std::size_t, char* out, std::size_t outsize,
                  std::size_t* outlen) {
  if (*src == '!') return -1;
  if (direction == RT_CASE_UPPER && *src == 'x') {
    // Refuses rather than writing half of the character; the callers stop at this 0.
    if (outsize < 2) return 0;
    out[0] = '\xC3';
    out[1] = '\x97';
    *outlen = 2;
    return 1;
  }
  if (outsize < 1) return 0;
  out[0] = direction == RT_CASE_UPPER ? static_cast<char>(std::toupper(*src)) : *src;
  *outlen = 1;
  return 1;
}

// Installs the widening conversion for each test and resets the upcalls afterwards, since they are
// shared by the whole process.
class WideningCase : public ::testing::Test {
 protected:
  void SetUp() override {
    os_install_upcalls({.case_factor = widening_factor, .case_char = widening_case});
  }
  void TearDown() override { os_test_reset_upcalls(); }
};

// In-place conversion may drop characters at the end but must never leave half of one. "ax" keeps
// only "A", because the two bytes for 'x' would make 3 where 2 fit.
TEST_F(WideningCase, NeverCutsACharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {"ax", "A"},  // "A" + C3 97 would need 3 bytes
      {"xab",
       "\xC3\x97"
       "A"},  // 4 bytes cut to 3 at a boundary
      {"xx", "\xC3\x97"},
      {"abc", "ABC"},
  };
  for (auto [in, want] : cases) {
    // Larger than the inputs need, so an overlong result would fail the comparison instead of
    // damaging the stack.
    char text[16];
    std::strcpy(text, in);
    rt_upshift(text);
    EXPECT_STREQ(text, want) << in;
  }
}

int failing_locale() { return -1; }

// rt_case_convert asks for the locale before anything else, so a failure there must leave the text
// alone.
TEST_F(WideningCase, NothingChangesWhileTheLocaleFails) {
  os_install_upcalls({.locale_ensure_init = failing_locale});
  char text[] = "abc";
  rt_upshift(text);
  EXPECT_STREQ(text, "abc");
}

TEST_F(WideningCase, ConvertIntoFillsAndStops) {
  char target[6];
  // Filled with '#' so that the zero padding is seen to be written.
  std::memset(target, '#', sizeof target);
  // "axb" turns into 1 + 2 + 1 bytes, and the remaining 2 of the 6 are zeroed.
  EXPECT_EQ(rt_case_convert_into(RT_CASE_UPPER, "axb", target, sizeof target), 0);
  EXPECT_EQ(std::string(target, sizeof target), std::string("A\xC3\x97"
                                                            "B\0\0",
                                                            6));
  std::memset(target, '#', sizeof target);
  // After "AA" one byte is left and 'x' needs two, so the conversion stops there, zeroes that byte
  // and still returns 0.
  EXPECT_EQ(rt_case_convert_into(RT_CASE_UPPER, "aax", target, 3), 0);
  EXPECT_EQ(std::string(target, 3), std::string("AA\0", 3));  // x would not fit
  std::memset(target, '#', sizeof target);
  // The invalid '!' gives -941, yet the "A" before it stays and the rest is zeroed.
  EXPECT_EQ(rt_case_convert_into(RT_CASE_UPPER, "a!b", target, sizeof target), -941);
  EXPECT_EQ(std::string(target, sizeof target), std::string("A\0\0\0\0\0", 6));
}

// Leading and inner blanks count: " a b  " trims to 4. rt_strnlen stops at the limit or at the
// NUL, whichever comes first.
TEST(Fields, TrimAndLoad) {
  EXPECT_EQ(rt_trimlen("ab    ", 6), 2u);
  EXPECT_EQ(rt_trimlen("      ", 6), 0u);
  EXPECT_EQ(rt_trimlen(" a b  ", 6), 4u);
  EXPECT_EQ(rt_strnlen("abc", 2), 2u);
  EXPECT_EQ(rt_strnlen("abc", 10), 3u);
  char out[8];
  rt_ldchar("xy   ", 5, out);
  EXPECT_STREQ(out, "xy");
  unsigned char bytes[] = {7, 7, 7};
  EXPECT_EQ(rt_all_equal(bytes, 3, 7), 1);
  EXPECT_EQ(rt_all_equal(bytes, 3, 8), 0);
  // No bytes at all count as all equal.
  EXPECT_EQ(rt_all_equal(bytes, 0, 8), 1);
}

// Covers texts that end by NUL, by blank or by the length n. "abc" and "abd" are equal for n = 2,
// "abc" and "abcd" differ because only one has ended, and a null pointer equals nothing but
// another null.
TEST(Fields, StrneqBlank) {
  struct neq_case {
    const char* a;
    const char* b;
    std::size_t n;
    int want;
  };
  const neq_case cases[] = {
      {"abc", "abc  ", 5, 0},   {"abc d", "abc x", 5, 0}, {"abc", "abd", 3, -1},
      {"abc", "abcd", 5, -1},   {"abc", "abd", 2, 0},     {"x", "y", 0, 0},
      {nullptr, nullptr, 3, 0}, {"a", nullptr, 3, -1},    {nullptr, "a", 3, -1},
      {"", " ", 4, 0},
  };
  for (const neq_case& c : cases) {
    EXPECT_EQ(rt_strneq_blank(c.a, c.b, c.n), c.want)
        << (c.a ? c.a : "null") << "|" << (c.b ? c.b : "null") << "|" << c.n;
  }
}

TEST(Floats, NullPatternsAndUnalignedValues) {
  // One spare byte in front, so that p can start off alignment.
  unsigned char buf[1 + sizeof(double)];
  unsigned char* p = buf + 1;  // unaligned on purpose
  int ind = -1;
  std::memset(p, 0xFF, 4);
  EXPECT_EQ(rt_ldfloat(p, &ind), 0.0);
  EXPECT_EQ(ind, 1);
  // One bit short of the null pattern, so it must load as a value; only the indicator is checked,
  // not the number.
  const unsigned char almost[] = {0xFF, 0xFF, 0xFF, 0x7F};
  std::memcpy(p, almost, 4);
  rt_ldfloat(p, &ind);
  EXPECT_EQ(ind, 0);

  rt_stfloat(2.5, p, 0);
  // 2.5 and -1.25 are exact in a float, so the comparison can ask for equality.
  EXPECT_EQ(rt_ldfloat(p, &ind), 2.5);
  EXPECT_EQ(ind, 0);
  rt_stfloat(2.5, p, 1);
  EXPECT_EQ(rt_all_equal(p, 4, 0xFF), 1);
  rt_stfloat_raw(-1.25, p);
  EXPECT_EQ(rt_ldfloat_raw(p), -1.25);

  // 1e300 is far beyond the range of a float and would not survive a detour through one.
  rt_stdouble(1e300, p, 0);
  EXPECT_EQ(rt_lddouble(p, &ind), 1e300);
  EXPECT_EQ(ind, 0);
  rt_stdouble(0, p, 1);
  EXPECT_EQ(rt_all_equal(p, 8, 0xFF), 1);
  rt_lddouble(p, &ind);
  EXPECT_EQ(ind, 1);
  rt_stdouble_raw(-3.5, p);
  EXPECT_EQ(rt_lddouble_raw(p), -3.5);
}

// Checks bytes at fixed offsets as well as the round trip, because a mistake made alike in both
// directions would cancel out in the round trip.
TEST(BlobDescriptor, NetworkOrderFieldByField) {
  blob_descriptor d{};
  d.head16[0] = 0x0102;
  d.head16[1] = -2;
  // Each word gets its own last byte, 0x40 to 0x46, so swapped or skipped words show up.
  for (int i = 0; i < 7; ++i) d.mid32[i] = 0x10203040 + i;
  d.tail16[1] = 1;
  d.tail32[3] = -1;
  unsigned char wire[BLOB_DESCRIPTOR_WIRE_SIZE];
  // Filled with 0xEE so that the zeros expected below must have been written.
  std::memset(wire, 0xEE, sizeof wire);
  rt_desc_to_net(&d, wire);
  EXPECT_EQ(wire[0], 0x01);
  EXPECT_EQ(wire[1], 0x02);
  EXPECT_EQ(wire[2], 0xFF);
  EXPECT_EQ(wire[3], 0xFE);
  EXPECT_EQ(wire[4], 0x10);
  EXPECT_EQ(wire[7], 0x40);
  EXPECT_EQ(wire[28], 0x10);
  // The last byte of mid32[6], which starts at 4 + 6 * 4 = 28.
  EXPECT_EQ(wire[31], 0x46);
  EXPECT_EQ(wire[32], 0);  // tail16[0]
  EXPECT_EQ(wire[35], 1);  // the null bit of the fourth 16-bit word
  EXPECT_EQ(wire[40], 0);
  // tail32[3] starts at 40 + 3 * 4 = 52, and -1 fills all four of its bytes.
  EXPECT_EQ(wire[52], 0xFF);
  EXPECT_EQ(wire[55], 0xFF);
  blob_descriptor back{};
  rt_desc_from_net(wire, &back);
  EXPECT_EQ(back.head16[0], d.head16[0]);
  EXPECT_EQ(back.head16[1], d.head16[1]);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(back.mid32[i], d.mid32[i]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back.tail16[i], d.tail16[i]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back.tail32[i], d.tail32[i]);
}

// The first 16 strings fit the initial capacity; only the 17th makes the array grow, to 32, and
// the earlier strings must still be found afterwards.
TEST(Strvec, GrowsBySixteenAndFinds) {
  strvec* v = strvec_new();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->capacity, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(strvec_append(v, std::to_string(i).c_str()), i);
  EXPECT_EQ(v->capacity, 16);
  EXPECT_EQ(strvec_append(v, "sixteen"), 16);
  EXPECT_EQ(v->capacity, 32);
  EXPECT_EQ(v->count, 17);
  EXPECT_EQ(strvec_find(v, "7"), 7);
  EXPECT_EQ(strvec_find(v, "sixteen"), 16);
  EXPECT_EQ(strvec_find(v, "SIXTEEN"), -1);
  // Adds a second "7" at index 17, so the search below has two candidates.
  strvec_append(v, "7");
  EXPECT_EQ(strvec_find(v, "7"), 7);  // the first equal string
  strvec_free(v);
  strvec_free(nullptr);
}

}  // namespace
