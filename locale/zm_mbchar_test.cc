/*
 * Checks the character and string functions of the multibyte locale code against a single-byte, a
 * two-byte and a UTF-8 locale. Most tests call a function on a short literal and compare the
 * result, then the error number left in the locale object. The numbers are written out: 1 is what
 * the code stores as ZM_E_ILSEQ, 2 as ZM_E_NULL, 4 as ZM_E_NEGATIVE, 5 as ZM_E_AT_START, 7 as
 * ZM_E_CUT and 9 as ZM_E_BADARG. The error is state shared by successive calls on one locale, so
 * each check has to follow its call directly. Buffers are often filled with 9 beforehand to show
 * which bytes a call leaves alone.
 */
#include "locale/zm_charsets_testing.h"

namespace {
using zmfix::utf8;
using zmfix::wide_of;

using zmfix::A2;
using zmfix::DB;
using zmfix::kNames;
using zmfix::L1;
using zmfix::U8;
using zmfix::which;
using MbTest = zmfix::three_locale_test;

// full is the result expected from _zm_full_mblen and qvn the one from __qvn_zm_full_mblen; they
// differ only for the NUL character. An error of -99 means that neither call stored one.
struct len_case {
  which w;
  std::string bytes;
  int32_t n, full, qvn, error;
};

TEST_F(MbTest, CharacterLengthsOverThreeLocales) {
  // The same four bytes F0 9F 98 80 pass with n = 4 and are cut, error 7, with n = 3. C0 80
  // (overlong), ED A0 80 (a surrogate) and a lone 80 are illegal however many bytes are allowed,
  // error 1.
  const len_case cases[] = {
      {L1, "a", 1, 1, 1, -99},
      {L1, "", 1, 0, 1, -99},
      {L1, "\xff", 4, 1, 1, -99},
      {L1, "a", 0, -1, -1, 7},
      {DB, A2("A"), 2, 2, 2, -99},
      {DB, std::string(2, '\0'), 2, 0, 2, -99},
      {DB, "\x81\x40", 1, -1, -1, 7},
      {DB, "\x83\x40", 2, -1, -1, 1},
      {U8, "\xc3\xa9", 4, 2, 2, -99},
      {U8, "\xe4\xb8\x80", 3, 3, 3, -99},
      {U8, "\xf0\x9f\x98\x80", 4, 4, 4, -99},
      {U8, "\xf0\x9f\x98\x80", 3, -1, -1, 7},
      {U8, "\xc0\x80", 4, -1, -1, 1},
      {U8, "\xed\xa0\x80", 4, -1, -1, 1},
      {U8, "\x80", 4, -1, -1, 1},
      {U8, "", 4, 0, 1, -99},
  };
  for (const len_case& c : cases) {
    SCOPED_TRACE(std::string(kNames[c.w]) + " case " + std::to_string(&c - cases));
    zm_locale* loc = L(c.w);
    EXPECT_EQ(_zm_full_mblen(loc, B(c.bytes), c.n), c.full);
    EXPECT_EQ(loc->error, c.error);
    // Puts the marker back so that the second call has to store its own error, not inherit the one
    // from the first.
    loc->error = -99;
    EXPECT_EQ(__qvn_zm_full_mblen(loc, B(c.bytes), c.n), c.qvn);
    EXPECT_EQ(loc->error, c.error);
  }
  // A null string gives 0 in both forms, not -1.
  EXPECT_EQ(_zm_full_mblen(L(U8), nullptr, 4), 0);
  EXPECT_EQ(__qvn_zm_full_mblen(L(U8), nullptr, 4), 0);
}

TEST_F(MbTest, TerminatorFollowsTheShortestCharacter) {
  // The fill value 9 shows exactly how many bytes each terminator covers.
  unsigned char buf[4] = {9, 9, 9, 9};
  EXPECT_EQ(_zm_mbsterm(L(DB), buf), 2);
  // Both bytes are unsigned, so the sum is 0 only if each one is.
  EXPECT_EQ(buf[0] + buf[1], 0);
  EXPECT_EQ(buf[2], 9);
  EXPECT_EQ(_zm_mbsterm(L(U8), buf + 2), 1);
  // 00 41 starts with a zero byte but is a character in the two-byte locale; the terminator there
  // is two zero bytes.
  EXPECT_EQ(_zm_ismbsterm(L(DB), B(std::string("\0A", 2))), 0);
  EXPECT_EQ(_zm_ismbsterm(L(DB), B("")), 2);
  EXPECT_EQ(_zm_ismbsterm(L(L1), B("")), 1);
  EXPECT_EQ(_zm_ismbsterm(L(L1), B("x")), 0);
}

TEST_F(MbTest, NextAndPrevious) {
  // Character offsets: a at 0, a two-byte character at 1, a three-byte one at 3, the terminator at
  // 6.
  const unsigned char* s = B("a\xc3\xa9\xe4\xb8\x80");
  EXPECT_EQ(_zm_full_mbsnext(L(U8), s), s + 1);
  EXPECT_EQ(_zm_full_mbsnext(L(U8), s + 1), s + 3);
  // s + 2 is the second byte of a character, which cannot start one, hence error 1.
  EXPECT_EQ(_zm_full_mbsnext(L(U8), s + 2), nullptr);
  EXPECT_EQ(R(U8)->error, 1);
  EXPECT_EQ(_zm_full_mbsnext(L(U8), s + 6), s + 7);  // past the NUL character
  // Only two of the three bytes are allowed, so this is a cut character, error 7, and not an
  // illegal one.
  EXPECT_EQ(__qvn_zm_full_mbsnext(L(U8), s + 3, 2), nullptr);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(__qvn_zm_full_mbsnext(L(U8), s + 3, 0), nullptr);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(__qvn_zm_full_mbsnext(L(U8), s + 3, 3), s + 6);

  EXPECT_EQ(_zm_full_mbsprev(L(U8), s, s + 6), s + 3);
  EXPECT_EQ(_zm_full_mbsprev(L(U8), s, s + 3), s + 1);
  EXPECT_EQ(_zm_full_mbsprev(L(U8), s, s), nullptr);
  EXPECT_EQ(R(U8)->error, 5);
  // The walk from s reaches s + 1 with one byte left before pos, but C3 needs two, so the lookup
  // reports a cut character.
  EXPECT_EQ(_zm_full_mbsprev(L(U8), s, s + 2), nullptr);
  EXPECT_EQ(R(U8)->error, 7);
  const unsigned char* d = B(A2("ab"));
  EXPECT_EQ(_zm_full_mbsprev(L(DB), d, d + 4), d + 2);
  // In the single-byte locale the step back is one byte, with no walk from the start.
  EXPECT_EQ(_zm_full_mbsprev(L(L1), s, s + 2), s + 1);
}

TEST_F(MbTest, OneCharacterToWideAndBack) {
  struct wc_case {
    which w;
    std::string bytes;
    zm_wchar wc;
  };
  // The wide value is the character's bytes read as one big-endian number, not its code point: C3
  // A9 becomes 0xC3A9, while the code point is 0xE9.
  const wc_case cases[] = {
      {L1, "\xe9", 0xE9},
      {L1, "A", 0x41},
      {DB, A2("A"), 0x41},
      {DB, "\x81\x40", 0x8140},
      {U8, "\xc3\xa9", 0xC3A9},
      {U8, "\xe4\xb8\x80", 0xE4B880},
      {U8, "\xf4\x8f\xbf\xbf", 0xF48FBFBF},
  };
  for (const wc_case& c : cases) {
    SCOPED_TRACE(kNames[c.w] + std::string(" ") + std::to_string(c.wc));
    zm_wchar wc = 0;
    int32_t len = int32_t(c.bytes.size());
    // The limit 4 exceeds most of these characters; the result is still the length of the first
    // one alone.
    EXPECT_EQ(_zm_full_mbtowc(L(c.w), &wc, B(c.bytes), 4), len);
    EXPECT_EQ(wc, c.wc);
    wc = 0;
    // With -1 the string is measured up to its terminator, which must give the same length and
    // value as the explicit limit.
    EXPECT_EQ(__qvn_zm_full_mbtowc(L(c.w), &wc, B(c.bytes), -1), len);
    EXPECT_EQ(wc, c.wc);
    unsigned char out[4] = {};
    EXPECT_EQ(_zm_full_wctomb(L(c.w), out, c.wc), len);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), c.bytes);
    EXPECT_EQ(_zm_wclen(L(c.w), c.wc), len);
  }
  // 0x41 in the two-byte code set is written 00 41.
  unsigned char out[4] = {9, 9, 9, 9};
  EXPECT_EQ(_zm_full_wctomb(L(DB), out, 0x41), 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0x41);
}

TEST_F(MbTest, ToWideEdges) {
  zm_wchar wc = 7;
  // The empty string measures 0 bytes, so nothing is left to convert and the call fails. With an
  // explicit limit of 1 the same byte is the NUL character and gives 0.
  EXPECT_EQ(__qvn_zm_full_mbtowc(L(U8), &wc, B(""), -1), -1);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(__qvn_zm_full_mbtowc(L(U8), &wc, B(""), 1), 0);
  // wc started at 7, so the 0 was stored by the call.
  EXPECT_EQ(wc, 0u);
  EXPECT_EQ(__qvn_zm_full_mbtowc(L(U8), &wc, nullptr, 1), 0);
  EXPECT_EQ(_zm_full_mbtowc(L(U8), &wc, B("a"), 0), -1);
  EXPECT_EQ(R(U8)->error, 7);
  // The first character is good, but -1 measures the whole string first, and C3 followed by the
  // terminator is illegal.
  EXPECT_EQ(__qvn_zm_full_mbtowc(L(U8), &wc, B("a\xc3"), -1), -1);
  EXPECT_EQ(R(U8)->error, 1);
  // n = -1 limits the walk to the string: a cut character at the end fails.
  EXPECT_EQ(__qvn_zm_full_mbtowc(L(DB), &wc, B(std::string("\0\0", 2)), 2), 0);
}

TEST_F(MbTest, WideValuesThatAreNoCharacter) {
  unsigned char out[4] = {};
  // Values that fit no character: more than one byte in the single-byte locale, a lone 0x80, the
  // surrogate form ED A0 80, the overlong C0 AF, and bytes that the two-byte table does not
  // accept.
  const std::pair<which, zm_wchar> bad[] = {
      {L1, 0x100},    {DB, 0x83},   {DB, 0x8340},     {U8, 0x80},
      {U8, 0xEDA080}, {U8, 0xC0AF}, {U8, 0xFFFFFFFF},
  };
  for (auto [w, wc] : bad) {
    SCOPED_TRACE(wc);
    EXPECT_EQ(_zm_full_wctomb(L(w), out, wc), -1);
    EXPECT_EQ(R(w)->error, 1);
  }
  EXPECT_EQ(_zm_wclen(L(L1), 0x100), 1);  // no check in a single-byte locale
  EXPECT_EQ(_zm_wclen(L(U8), 0x80), -1);
  // The leading bytes of a rejected value stay written.
  memset(out, 0, 4);
  // E4 and B8 are accepted as leading bytes and stored at once; 00 cannot end the character, so
  // the call fails after two writes.
  EXPECT_EQ(_zm_full_wctomb(L(U8), out, 0xE4B800), -1);
  EXPECT_EQ(out[0], 0xE4);
  EXPECT_EQ(out[1], 0xB8);
}

// Every character of the UTF-8 table: bytes -> wide -> bytes.
TEST_F(MbTest, Utf8RoundTripOverEveryCharacter) {
  zm_locale* loc = L(U8);
  long checked = 0, failures = 0;
  unsigned char in[8] = {}, out[8] = {};
  for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    // The surrogates D800 to DFFF have no UTF-8 form.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string s = utf8(cp);
    // Keeps the bytes behind the character zero, since the calls below allow four bytes whatever
    // its length.
    memset(in, 0, sizeof in);
    memcpy(in, s.data(), s.size());
    int32_t len = int32_t(s.size());
    zm_wchar wc = 0;
    // The conditions run in order: out is compared only after _zm_full_wctomb has returned len, so
    // len bytes of it are fresh.
    bool ok = __qvn_zm_full_mbtowc(loc, &wc, in, 4) == len && wc == wide_of(s) &&
              _zm_full_wctomb(loc, out, wc) == len && memcmp(in, out, len) == 0 &&
              _zm_full_mblen(loc, in, 4) == len;
    failures += !ok;
    // Reports the first four failures only; the total is checked after the loop.
    if (!ok && failures < 5) ADD_FAILURE() << "code point " << std::hex << cp;
    ++checked;
  }
  // Code points 1 to 0x10FFFF, less the 2048 surrogates.
  EXPECT_EQ(checked, 0x10FFFF - 2048);
  EXPECT_EQ(failures, 0);
}

TEST_F(MbTest, StringLengths) {
  // Four characters of 1, 2, 3 and 4 bytes, 10 in all; _zm_mbsbytes adds the terminator and
  // returns 11.
  std::string u = "a\xc3\xa9\xe4\xb8\x80\xf0\x9f\x98\x80";
  EXPECT_EQ(_zm_mbsbytes(L(U8), B(u)), 11);
  EXPECT_EQ(__zm_im_mbslen(L(U8), B(u)), 4);
  EXPECT_EQ(__qvn_zm_im_mbfslen(L(U8), B(u), -1), 4);
  // Six bytes end exactly after the third character. Five cut it, and this function reports that
  // as error 1, not 7.
  EXPECT_EQ(__qvn_zm_im_mbfslen(L(U8), B(u), 6), 3);
  EXPECT_EQ(__qvn_zm_im_mbfslen(L(U8), B(u), 5), -1);
  EXPECT_EQ(R(U8)->error, 1);
  // Failure is 0 here and not -1: a successful count includes the terminator and so cannot be 0.
  EXPECT_EQ(_zm_mbsbytes(L(U8), B("a\x80")), 0);
  EXPECT_EQ(R(U8)->error, 1);
  EXPECT_EQ(__zm_im_mbslen(L(U8), B("a\x80")), -1);
  // Three two-byte characters and a two-byte terminator: 3 * 2 + 2 = 8.
  EXPECT_EQ(_zm_mbsbytes(L(DB), B(A2("abc"))), 8);
  EXPECT_EQ(__zm_im_mbslen(L(DB), B(A2("abc"))), 3);
  // A NUL character inside explicit bytes counts once.
  EXPECT_EQ(__qvn_zm_im_mbfslen(L(DB), B(A2("a") + std::string(2, '\0') + A2("b")), 6), 3);
  EXPECT_EQ(_zm_mbsbytes(L(L1), B("\xff\xfe")), 3);
  EXPECT_EQ(_zm_mbsbytes(L(L1), nullptr), 0);
  // A value with the top bit set is counted like the others; only 0 ends the string.
  const zm_wchar w[] = {1, 2, 0x80000000u, 0};
  EXPECT_EQ(_zm_wcslen(w), 3);
  // Three values and the terminator at four bytes each.
  EXPECT_EQ(_zm_wcsbytes(w), 16);
  // Bytes and characters agree with the wide conversion.
  for (which k : {L1, DB, U8}) {
    std::string s = k == DB ? A2("hello") + "\x81\x41" : k == U8 ? u : std::string("h\xe9llo");
    zm_wchar wide[16];
    int32_t chars = R(k)->mbstowcs_fn(L(k), wide, B(s), 16);
    EXPECT_EQ(chars, __qvn_zm_im_mbfslen(L(k), B(s), -1)) << kNames[k];
    unsigned char back[32];
    // _zm_full_wcstombs does not count the terminator and _zm_mbsbytes does, so the locale's
    // shortest character length is added to make them equal.
    EXPECT_EQ(_zm_full_wcstombs(L(k), back, wide, 32) + _zm_mb_loc_min(R(k)),
              _zm_mbsbytes(L(k), B(s)))
        << kNames[k];
  }
}

TEST_F(MbTest, SingleByteStringConversions) {
  zm_wchar w[8] = {};
  // Room for 3 is used up by a, b and c, so no terminator is written; w[3] is 0 from its
  // initialization.
  EXPECT_EQ(__qvn_zm_is_mbfstowcfs(L(L1), w, B("abcd"), -1, 3), 3);
  EXPECT_EQ(w[2], zm_wchar('c'));
  EXPECT_EQ(w[3], 0u);
  // Overwrites the slot so that the 0 checked next must be the terminator the call stored.
  w[2] = 9;
  EXPECT_EQ(__qvn_zm_is_mbfstowcfs(L(L1), w, B("ab"), -1, 3), 2);
  EXPECT_EQ(w[2], 0u);
  // With an explicit length the zero byte is converted like the others and does not stop the
  // conversion.
  EXPECT_EQ(__qvn_zm_is_mbfstowcfs(L(L1), w, B(std::string("a\0b", 3)), 3, 8), 3);
  EXPECT_EQ(w[2], zm_wchar('b'));

  unsigned char out[8];
  // 256 does not fit in one byte, so the conversion fails.
  const zm_wchar big[] = {'a', 256, 0};
  EXPECT_EQ(__qvn_zm_is_wcstombs(L(L1), out, big, -1, 8), -1);
  EXPECT_EQ(R(L1)->error, 1);
  const zm_wchar ab[] = {'a', 'b', 0};
  memset(out, 9, sizeof out);
  EXPECT_EQ(__zm_is_wcstombs(L(L1), out, ab, 8), 2);
  EXPECT_EQ(out[2], 0);
  memset(out, 9, sizeof out);
  // The two characters fill the limit of 2, so out[2] keeps its 9; with a limit of 8 the
  // terminator was stored there.
  EXPECT_EQ(__zm_is_wcstombs(L(L1), out, ab, 2), 2);
  EXPECT_EQ(out[2], 9);
  EXPECT_EQ(__qvn_zm_is_wcstombs(L(L1), out, ab, 0, 8), 0);
  // An explicit count of 3 includes the final 0 as a character.
  EXPECT_EQ(__qvn_zm_is_wcstombs(L(L1), out, ab, 3, 8), 3);
}

TEST_F(MbTest, MultibyteStringConversions) {
  zm_wchar w[8] = {};
  // Three characters of 2, 3 and 1 bytes.
  std::string s = "\xc3\xa9\xe4\xb8\x80z";
  EXPECT_EQ(__qvn_zm_im_mbfstowcfs(L(U8), w, B(s), -1, 8), 3);
  EXPECT_EQ(w[1], 0xE4B880u);
  EXPECT_EQ(w[3], 0u);
  EXPECT_EQ(__qvn_zm_im_mbfstowcfs(L(U8), w, B(s), -1, 2), 2);
  // Four bytes hold the first character and two of the three bytes of the second; the cut is
  // reported as error 1.
  EXPECT_EQ(__qvn_zm_im_mbfstowcfs(L(U8), w, B(s), 4, 8), -1);
  EXPECT_EQ(R(U8)->error, 1);
  EXPECT_EQ(__qvn_zm_im_mbfstowcfs(L(U8), w, B(s), 0, 8), 0);
  // Both bytes of the NUL character lie inside the explicit length, so it counts as the second
  // value.
  EXPECT_EQ(__qvn_zm_im_mbfstowcfs(L(DB), w, B(A2("a") + std::string(2, '\0')), 4, 8), 2);
  EXPECT_EQ(w[1], 0u);

  unsigned char out[16];
  const zm_wchar two[] = {0xC3A9, 0xC3A8, 0};
  // The first character takes 2 of the 3 bytes and the second needs 2 more, so it is left out
  // whole and not split.
  EXPECT_EQ(__qvn_zm_full_wcstombs(L(U8), out, two, -1, 3), 2);
  const zm_wchar one[] = {'a', 0};
  memset(out, 9, sizeof out);
  EXPECT_EQ(__qvn_zm_full_wcstombs(L(U8), out, one, -1, 1), 1);
  EXPECT_EQ(out[1], 9);  // the terminator does not fit
  memset(out, 9, sizeof out);
  EXPECT_EQ(_zm_full_wcstombs(L(DB), out, one, 16), 2);
  // The terminator takes two bytes in this locale, and out[4] shows that nothing is written beyond
  // it.
  EXPECT_EQ(out[2] + out[3], 0);
  EXPECT_EQ(out[4], 9);
  const zm_wchar bad[] = {'a', 0x80, 0};
  EXPECT_EQ(_zm_full_wcstombs(L(U8), out, bad, 16), -1);
  EXPECT_EQ(R(U8)->error, 1);
  EXPECT_EQ(__qvn_zm_full_wcstombs(L(U8), out, two, 0, 16), 0);
  const zm_wchar with_nul[] = {'a', 0, 'b'};
  // Three values of two bytes each; the 0 in the middle is converted because the count is
  // explicit.
  EXPECT_EQ(__qvn_zm_full_wcstombs(L(DB), out, with_nul, 3, 16), 6);
  EXPECT_EQ(out[5], 'b');
}

TEST_F(MbTest, DisplayWidths) {
  EXPECT_EQ(_zm_wcwidth(L(U8), 0), 0);
  EXPECT_EQ(_zm_wcwidth(L(U8), 'a'), 1);
  EXPECT_EQ(_zm_wcwidth(L(U8), wide_of(utf8(0x4E00))), 2);
  EXPECT_EQ(_zm_wcwidth(L(U8), wide_of(utf8(0xAC00))), 2);
  EXPECT_EQ(_zm_wcwidth(L(U8), wide_of(utf8(0xFF21))), 2);
  EXPECT_EQ(_zm_wcwidth(L(U8), 0xC3A9), 1);
  // A control character has no width and gives -1 with error 7, the same error as for 0x80, which
  // is no character at all.
  EXPECT_EQ(_zm_wcwidth(L(U8), 7), -1);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(_zm_wcwidth(L(U8), 0x80), -1);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(_zm_wcwidth(L(DB), 0x8140), 2);
  EXPECT_EQ(_zm_wcwidth(L(DB), 'x'), 1);
  EXPECT_EQ(_zm_wcwidth(L(L1), 0xE9), 1);  // no "full_width" class
  EXPECT_EQ(_zm_wcwidth(L(L1), 0x100), -1);

  // Widths 1, 2 and 1 make 4. The last argument of _zm_mbswidth counts characters, so 2 gives 1 +
  // 2 = 3.
  std::string s = "a\xe4\xb8\x80\xc3\xa9";
  EXPECT_EQ(_zm_mbswidth(L(U8), B(s), 10), 4);
  EXPECT_EQ(_zm_mbswidth(L(U8), B(s), 2), 3);
  EXPECT_EQ(_zm_mbswidth(L(U8), B(s), 0), 0);
  EXPECT_EQ(_zm_mbswidth(L(U8), B(s), -1), -1);
  EXPECT_EQ(R(U8)->error, 4);
  EXPECT_EQ(_zm_mbswidth(L(U8), B("a\x80"), 5), -1);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(_zm_mbwidth(L(U8), B("\xe4\xb8\x80")), 2);
  EXPECT_EQ(_zm_mbwidth(L(U8), B("")), 0);
  EXPECT_EQ(_zm_mbwidth(L(U8), nullptr), -1);
  EXPECT_EQ(R(U8)->error, 2);
  EXPECT_EQ(_zm_mbwidth(L(DB), B("\x81\x40")), 2);

  const zm_wchar w[] = {'a', 0xE4B880, 0xC3A9, 0, 'z'};
  // The zero value ends the count before the limit of 9, so the z behind it adds nothing.
  EXPECT_EQ(_zm_wcswidth(L(U8), w, 9), 4);
  EXPECT_EQ(_zm_wcswidth(L(U8), w, 2), 3);
  EXPECT_EQ(_zm_wcswidth(L(U8), nullptr, 2), -1);
  EXPECT_EQ(R(U8)->error, 2);
  EXPECT_EQ(_zm_wcspwidth(L(U8), w, w + 2), 3);
  // The end pointer lies past the zero value, which still stops the sum at 4.
  EXPECT_EQ(_zm_wcspwidth(L(U8), w, w + 5), 4);
  EXPECT_EQ(_zm_wcspwidth(L(U8), w + 2, w), -1);
  EXPECT_EQ(R(U8)->error, 5);

  const unsigned char* p = B(s);
  // p + 4 is the end of the second character: 1 + 2 columns.
  EXPECT_EQ(_zm_mbspwidth(L(U8), p, p + 4), 3);
  EXPECT_EQ(_zm_mbspwidth(L(U8), p + 4, p), -1);
  EXPECT_EQ(R(U8)->error, 5);
  const unsigned char* bad = B("a\x80");
  EXPECT_EQ(_zm_mbspwidth(L(U8), bad, bad + 2), -1);
  EXPECT_EQ(R(U8)->error, 1);  // the walk's error is kept
  const unsigned char* ctl = B("a\x07");
  EXPECT_EQ(_zm_mbspwidth(L(U8), ctl, ctl + 2), -1);
  EXPECT_EQ(R(U8)->error, 7);
}

TEST_F(MbTest, IndexingStopsAtTheTerminator) {
  // Characters start at offsets 0, 1 and 3, and the terminator is at 6.
  std::string s = "a\xc3\xa9\xe4\xb8\x80";
  unsigned char buf[32] = {};
  memcpy(buf, s.data(), s.size());
  EXPECT_EQ(_zm_full_getmbsi(L(U8), buf, 0), buf);
  EXPECT_EQ(_zm_full_getmbsi(L(U8), buf, 2), buf + 3);
  // The index just past the last character is valid and gives the terminator's position; one
  // further fails.
  EXPECT_EQ(_zm_full_getmbsi(L(U8), buf, 3), buf + 6);
  EXPECT_EQ(_zm_full_getmbsi(L(U8), buf, 4), nullptr);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(_zm_full_getmbsi(L(U8), buf, -1), nullptr);
  EXPECT_EQ(R(U8)->error, 4);
  EXPECT_EQ(_zm_full_getmbsi(L(U8), nullptr, 0), nullptr);
  EXPECT_EQ(R(U8)->error, 2);
  EXPECT_EQ(_zm_full_getmbsi(L(L1), buf, 9), nullptr);
  EXPECT_EQ(R(L1)->error, 7);

  // Replace é (2 bytes) by 一 (3 bytes), then the first letter by é.
  EXPECT_EQ(_zm_full_putmbsi(L(U8), buf, 1, B("\xe4\xb8\x80")), buf + 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "a\xe4\xb8\x80\xe4\xb8\x80");
  EXPECT_EQ(_zm_full_putmbsi(L(U8), buf, 0, B("\xc3\xa9")), buf);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "\xc3\xa9\xe4\xb8\x80\xe4\xb8\x80");
  // Index 2 lies at 2 + 3 = 5; a three-byte character becomes one byte and the string shrinks to
  // 6.
  EXPECT_EQ(_zm_full_putmbsi(L(U8), buf, 2, B("z")), buf + 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "\xc3\xa9\xe4\xb8\x80z");
  // Index 3 is the terminator here. Reading its position is allowed, replacing it is not.
  EXPECT_EQ(_zm_full_putmbsi(L(U8), buf, 3, B("z")), nullptr);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(_zm_full_putmbsi(L(U8), buf, 0, B("\x80")), nullptr);
  EXPECT_EQ(R(U8)->error, 1);
  EXPECT_EQ(_zm_full_putmbsi(L(U8), buf, 0, nullptr), nullptr);
  EXPECT_EQ(R(U8)->error, 2);

  unsigned char sb[8] = "abc";
  EXPECT_EQ(_zm_full_putmbsi(L(L1), sb, 1, B("\xe9")), sb + 1);
  // The literal is split because \xe9c would be read as one hexadecimal escape.
  EXPECT_STREQ(reinterpret_cast<char*>(sb),
               "a\xe9"
               "c");
}

TEST_F(MbTest, TrailingBlanks) {
  // chars and bytes are the lengths left once trailing blanks are dropped.
  struct blank_case {
    which w;
    std::string s;
    int32_t chars, bytes;
  };
  // Only blanks at the end are dropped: a tab stays, the blank inside "a b " stays, and a string
  // of blanks alone gives 0.
  const blank_case cases[] = {
      {L1, "ab  ", 2, 2},     {L1, "   ", 0, 0},     {L1, "ab\t", 3, 3},      {L1, "", 0, 0},
      {DB, A2("ab  "), 2, 4}, {DB, A2("a\t"), 2, 4}, {U8, "\xc3\xa9 ", 1, 2}, {U8, "a b ", 3, 3},
  };
  for (const blank_case& c : cases) {
    SCOPED_TRACE(kNames[c.w] + std::string(" '") + c.s + "'");
    EXPECT_EQ(_zm_mbsntslen(L(c.w), B(c.s)), c.chars);
    EXPECT_EQ(_zm_mbsntsbytes(L(c.w), B(c.s)), c.bytes);
    EXPECT_EQ(__qvn_zm_mbsntslen(L(c.w), B(c.s), int32_t(c.s.size())), c.chars);
    EXPECT_EQ(__qvn_zm_mbsntsbytes(L(c.w), B(c.s), -1), c.bytes);
  }
  // Two bytes cut the second character in half, error 7.
  EXPECT_EQ(__qvn_zm_mbsntslen(L(U8), B("a\xc3\xa9"), 2), -1);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(__qvn_zm_mbsntslen(L(U8), B("a"), -2), -1);
  EXPECT_EQ(R(U8)->error, 9);
  EXPECT_EQ(_zm_mbsntslen(L(U8), nullptr), -1);
  EXPECT_EQ(R(U8)->error, 2);

  const zm_wchar w[] = {'a', 'b', ' ', '\t', 0};
  EXPECT_EQ(_zm_wcsntslen(L(U8), w), 4);  // the tab is a control character
  // The explicit count leaves the tab out, so the blank is now last and is dropped.
  EXPECT_EQ(__qvn_zm_wcsntslen(L(U8), w, 3), 2);
  zm_wchar t[] = {'a', 'b', ' ', '\t', 0};
  _zm_wcsntstrunc(L(U8), t);
  EXPECT_EQ(t[2], 0u);

  unsigned char m[8] = "ab";
  // With nothing to cut the result is nullptr; otherwise it points to the new terminator, as the
  // next case shows.
  EXPECT_EQ(_zm_mbsntstrunc(L(L1), m), nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(m), "ab");
  unsigned char m2[8] = "ab  ";
  EXPECT_EQ(_zm_mbsntstrunc(L(L1), m2), m2 + 2);
  EXPECT_STREQ(reinterpret_cast<char*>(m2), "ab");
  std::string d = A2("a ") + std::string(4, '\0');
  // The text is 00 61 00 20, so the cut falls at byte 2 and replaces both bytes of the blank.
  EXPECT_EQ(_zm_mbsntstrunc(L(DB), reinterpret_cast<unsigned char*>(d.data())),
            reinterpret_cast<unsigned char*>(d.data()) + 2);
  EXPECT_EQ(d[2] | d[3], 0);
}

}  // namespace
