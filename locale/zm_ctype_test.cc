/*
 * Checks class masks, class tests and case mapping on the fixture's L1, U8 and DB locales, by
 * literal results and, for the class tests, also against an oracle function. A wide character of
 * U8 is the number formed by its encoded bytes, so é is 0xC3A9 there and 0xE9 in L1. Failures are
 * checked twice, by the returned value and by the error number left in the locale's record. A
 * record's error is not cleared by a successful lookup, so the order of the expectations within a
 * test matters.
 */
#include "locale/zm_charsets_testing.h"

namespace {
using zmfix::A2;
using zmfix::DB;
using zmfix::L1;
using zmfix::U8;
using zmfix::utf8;
using zmfix::wide_of;
using ClassTest = zmfix::three_locale_test;

// The twelve standard masks are single bits except alnum, which is alpha 4 plus digit 8. _zm_ctype
// does not touch the error field, so -99 is still there after the unknown names.
TEST_F(ClassTest, MasksByName) {
  const std::pair<const char*, int32_t> names[] = {
      {"upper", 1},         {"lower", 2},    {"alpha", 4},    {"digit", 8},
      {"space", 16},        {"cntrl", 32},   {"punct", 64},   {"graph", 128},
      {"print", 256},       {"xdigit", 512}, {"blank", 1024}, {"alnum", 12},
      {"full_width", 2048}, {"Upper", 0},    {"none", 0},     {"", 0},
  };
  for (auto [name, mask] : names) EXPECT_EQ(_zm_ctype(L(U8), name), mask) << name;
  EXPECT_EQ(R(U8)->error, -99);
  EXPECT_EQ(_zm_ctype(L(L1), "full_width"), 0);
  // The class list is read at each call, so a changed bit number shows at once: 2048 << 2 is 8192.
  // It is set back to 0 afterwards.
  R(U8)->class_names[0].bit = 2;
  EXPECT_EQ(_zm_ctype(L(U8), "full_width"), 8192);
  R(U8)->class_names[0].bit = 0;
}

// Sample characters of each locale checked against the fixture's oracle.
TEST_F(ClassTest, ClassTestsAgreeWithTheOracle) {
  const uint32_t samples[] = {0,     9,     ' ',    '0',    'A',    'f',    'z',
                              '~',   0x7F,  0xA0,   0xC9,   0xD7,   0xE9,   0xFF,
                              0x131, 0x23A, 0x2C65, 0x3001, 0x4E00, 0xFF21, 0x1F600};
  for (uint32_t cp : samples) {
    uint16_t want = zmfix::unicode_mask(cp);
    for (int32_t mask : {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 12}) {
      SCOPED_TRACE(std::to_string(cp) + " mask " + std::to_string(mask));
      zm_wchar wc = wide_of(utf8(cp));
      // The wide test gets its mask from zm_wc_mask and the two byte tests from zm_char_len, so
      // all three are held to the same oracle value. The count 4 is enough for the longest sample,
      // 0x1F600.
      EXPECT_EQ(__zm_im_iswctype(L(U8), wc, mask), want & mask);
      EXPECT_EQ(__zm_im_ismctype(L(U8), B(utf8(cp)), mask), want & mask);
      EXPECT_EQ(__qvn_zm_im_ismctype(L(U8), B(utf8(cp)), 4, mask), want & mask);
      // In L1 a byte equals its code point, so cp indexes sb_class directly. DB is compared below
      // 0x80 only, where cp itself serves as its wide character.
      if (cp < 0x100) {
        EXPECT_EQ(R(L1)->sb_class[cp] & mask, want & mask);
      }
      if (cp < 0x80) {
        EXPECT_EQ(__zm_im_iswctype(L(DB), cp, mask), want & mask);
      }
    }
  }
  // Mask 12 is satisfied by either of its bits: '5' answers with 8 and 'q' with 4. The result is
  // the matching bits and not 1, hence the comparison with 0.
  EXPECT_NE(__zm_im_iswctype(L(U8), '5', 12), 0);
  EXPECT_NE(__zm_im_iswctype(L(U8), 'q', 12), 0);
  EXPECT_NE(__zm_im_iswctype(L(DB), 0x8261, 2048), 0);
}

TEST_F(ClassTest, ClassTestFailures) {
  EXPECT_EQ(__zm_im_iswctype(L(U8), 0x80, 0xFFFF), 0);
  EXPECT_EQ(R(U8)->error, 1);
  EXPECT_EQ(__zm_im_iswctype(L(L1), 0x100, 0xFFFF), 0);
  EXPECT_EQ(R(L1)->error, 1);
  // Without a count the lone lead byte is followed by the terminator, which makes it a bad
  // character, error 1. With a count of 1 the second byte lies past the limit, so the next case
  // reports a cut character, error 7.
  EXPECT_EQ(__zm_im_ismctype(L(U8), B("\xc3"), 0xFFFF), 0);
  EXPECT_EQ(R(U8)->error, 1);
  EXPECT_EQ(__qvn_zm_im_ismctype(L(U8), B("\xc3\xa9"), 1, 0xFFFF), 0);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(__qvn_zm_im_ismctype(L(DB), B(A2("a")), 0, 0xFFFF), 0);
  EXPECT_EQ(R(DB)->error, 7);
}

TEST_F(ClassTest, WideCase) {
  EXPECT_EQ(__zm_im_towupper(L(U8), 'a'), zm_wchar('A'));
  EXPECT_EQ(__zm_im_towlower(L(U8), 'A'), zm_wchar('a'));
  EXPECT_EQ(__zm_im_towupper(L(U8), 0xC3A9), 0xC389u);
  EXPECT_EQ(__zm_im_towupper(L(U8), 0xC4B1), zm_wchar('I'));  // dotless i
  EXPECT_EQ(__zm_im_towlower(L(U8), 0xC4B1), 0xC4B1u);        // no lower partner
  EXPECT_EQ(__zm_im_towlower(L(U8), 0xC8BA), 0xE2B1A5u);
  EXPECT_EQ(__zm_im_towupper(L(DB), 0x8261), 0x8241u);
  EXPECT_EQ(__zm_im_towupper(L(U8), '1'), zm_wchar('1'));
  EXPECT_EQ(R(U8)->error, -99);
  // A value that is no character comes back unchanged; the error number alone tells it from a
  // character without a case partner, such as '1' above.
  EXPECT_EQ(__zm_im_towupper(L(U8), 0x80), 0x80u);
  EXPECT_EQ(R(U8)->error, 1);
}

// The result holds the bytes consumed in its high part and the bytes written in the low eight
// bits. They are kept apart because a case partner can have another length: (3 << 8) | 2 is 770.
TEST_F(ClassTest, OneMultibyteCharacter) {
  unsigned char out[8] = {};
  // ⱥ (3 bytes) to Ⱥ (2 bytes): 2 written, 3 consumed; back again 3 and 2.
  EXPECT_EQ(__zm_im_tomupper(L(U8), out, B("\xe2\xb1\xa5")), (3 << 8) | 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "\xc8\xba");
  EXPECT_EQ(__zm_im_tomlower(L(U8), out, B("\xc8\xba")), (2 << 8) | 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "\xe2\xb1\xa5");
  EXPECT_EQ(__zm_im_tomupper(L(U8), out, B("\xc4\xb1")), (2 << 8) | 1);
  EXPECT_EQ(out[0], 'I');
  EXPECT_EQ(__zm_im_tomupper(L(U8), out, B("7")), (1 << 8) | 1);
  EXPECT_EQ(out[0], '7');
  // A non-character: the bytes examined are copied, error 1.
  memset(out, 0, sizeof out);
  EXPECT_EQ(__zm_im_tomupper(L(U8), out, B("\xc3\x41")), (2 << 8) | 2);
  EXPECT_EQ(out[1], 0x41);
  EXPECT_EQ(R(U8)->error, 1);
  // With a count of 1 the two-byte character is cut, so the result is 0 with error 7; a count of 2
  // lets it through.
  EXPECT_EQ(__qvn_zm_im_tomlower(L(DB), out, B("\x82\x41"), 1), 0);
  EXPECT_EQ(R(DB)->error, 7);
  EXPECT_EQ(__qvn_zm_im_tomlower(L(DB), out, B("\x82\x41"), 2), (2 << 8) | 2);
  EXPECT_EQ(out[1], 0x61);
  memset(out, 7, sizeof out);
  // For a bad character the counted form returns 0 and leaves the output alone, as the fill of 7
  // shows. The uncounted form above copies the two bytes instead.
  EXPECT_EQ(__qvn_zm_im_tomupper(L(U8), out, B("\xc3\x41"), 4), 0);
  EXPECT_EQ(out[0], 7);
}

TEST_F(ClassTest, WholeStrings) {
  unsigned char out[32];
  // The result counts output bytes without the terminator: 7 bytes go in, and 1 + 2 + 2 + 1 = 6
  // come out, since ⱥ shrinks from 3 to 2.
  EXPECT_EQ(_zm_tombsupper(L(U8), out, B("a\xc3\xa9\xe2\xb1\xa5z")), 6);
  EXPECT_STREQ(reinterpret_cast<char*>(out),
               "A\xc3\x89\xc8\xba"
               "Z");
  EXPECT_EQ(_zm_tombslower(L(U8), out, B("A\xc8\xba")), 4);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "a\xe2\xb1\xa5");
  EXPECT_EQ(_zm_tombsupper(L(U8), out, B("")), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(_zm_tombsupper(L(U8), out, B("a\x80")), -1);
  EXPECT_EQ(R(U8)->error, 1);
  EXPECT_EQ(_zm_tombsupper(L(L1), out, B("h\xe9llo")), 5);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "H\xc9LLO");
  memset(out, 9, sizeof out);
  // The terminator here is two zero bytes and is not part of the 6. The fill of 9 would show if
  // one of them were not written.
  EXPECT_EQ(_zm_tombsupper(L(DB), out, B(A2("ab") + "\x82\x61")), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8),
            A2("AB") + "\x82\x41" + std::string(2, '\0'));

  zm_wchar w[8];
  const zm_wchar in[] = {'a', 0xC3A9, 0xE2B1A5, 0};
  // The wide conversions return 0 for success and not a length, unlike the byte-string ones.
  EXPECT_EQ(_zm_towcsupper(L(U8), w, in), 0);
  EXPECT_EQ(w[1], 0xC389u);
  EXPECT_EQ(w[2], 0xC8BAu);
  EXPECT_EQ(w[3], 0u);
  const zm_wchar sb[] = {'a', 0xE9, 0};
  EXPECT_EQ(_zm_towcsupper(L(L1), w, sb), 0);
  EXPECT_EQ(w[1], 0xC9u);
  const zm_wchar big[] = {'a', 0x100, 0};
  EXPECT_EQ(_zm_towcslower(L(L1), w, big), -1);
  EXPECT_EQ(R(L1)->error, 1);
  const zm_wchar bad[] = {'a', 0x80, 0};
  EXPECT_EQ(_zm_towcslower(L(U8), w, bad), -1);
  EXPECT_EQ(R(U8)->error, 1);
}

TEST_F(ClassTest, OutputBufferBound) {
  // The factor is rounded up before it is multiplied: 1.5 becomes 2 and gives 20, 2.25 becomes 3
  // and gives 30.
  const std::pair<double, int32_t> cases[] = {{1.0, 10}, {1.5, 20}, {2.0, 20}, {2.25, 30}};
  for (auto [factor, want] : cases) {
    R(U8)->case_expansion = factor;
    EXPECT_EQ(_zm_case_conv_outbuflen(L(U8), 10), want) << factor;
  }
  R(U8)->case_expansion = 1.5;
  // The bound holds for the worst case of the fixture: ⱥ grows from 2 to 3.
  unsigned char out[64];
  std::string s(20, 'x');
  for (int i = 0; i < 10; ++i) s.replace(i * 2, 2, "\xc8\xba");
  int32_t n = _zm_tombslower(L(U8), out, B(s));
  EXPECT_EQ(n, 30);
  EXPECT_LE(n, _zm_case_conv_outbuflen(L(U8), 20));
}

}  // namespace
