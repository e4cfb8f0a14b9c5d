/*
 * Checks the wide and multibyte string functions for copying, concatenation, searching, spanning
 * and comparison. Two tests feed bad length arguments and look at the error codes. Two more build
 * short random strings from small character pools and compare the results with models made from
 * std::u32string, std::string or lists of characters. The last two pin hand-picked edge cases. The
 * models treat a character as a unit, so byte offsets are derived by joining the characters before
 * it.
 */
#include <random>

#include "locale/zm_charsets_testing.h"

namespace {
using zmfix::A2;
using zmfix::DB;
using zmfix::kNames;
using zmfix::L1;
using zmfix::U8;
using zmfix::which;
using StringTest = zmfix::three_locale_test;
using chars = std::vector<std::string>;

// Builds text from wide values; the string's own terminator follows the last one, which is what
// the calls that pass length -1 run into.
std::u32string W(std::initializer_list<zm_wchar> v) {
  std::u32string s;
  for (zm_wchar c : v) s += char32_t(c);
  return s;
}
// The pointer looks into the string's own buffer, so the string must outlive it and must not be
// resized meanwhile. Results are compared as P(a) + index, which also relies on that buffer
// staying put.
zm_wchar* P(std::u32string& s) { return reinterpret_cast<zm_wchar*>(s.data()); }

// --- Length rules ---------------------------------------------------------------

TEST_F(StringTest, WideLengthRules) {
  std::u32string a = W({'a', 'b', 'c'}), b = W({'x', 'y', 'z'});
  zm_wchar dst[32] = {'a', 0};
  struct rule {
    int32_t l1, l2, error;
  };
  // The table fixes which error wins. When exactly one length is -1 the result is 56, even if the
  // other is -2; otherwise a length below -1 gives 9. So {-2, -1} expects 56 and {3, -2} expects
  // 9.
  const rule rules[] = {{-1, 3, 56}, {3, -1, 56},  {3, -2, 9},
                        {-2, 3, 9},  {-2, -1, 56}, {-2, -2, 9}};
  for (const rule& r : rules) {
    SCOPED_TRACE(std::to_string(r.l1) + "," + std::to_string(r.l2));
    // The functions fail with either -1 or a null pointer. Wrapping each in a lambda that returns
    // "failed as expected" lets one loop run the whole table.
    const std::pair<const char*, std::function<bool(int32_t*)>> forms[] = {
        {"cat", [&](int32_t* e) { return __qvn_zm_wcscat(e, dst, r.l1, P(b), r.l2) == -1; }},
        {"ncat", [&](int32_t* e) { return __qvn_zm_wcsncat(e, dst, r.l1, P(b), r.l2, 2) == -1; }},
        {"spn", [&](int32_t* e) { return __qvn_zm_wcsspn(e, P(a), r.l1, P(b), r.l2) == -1; }},
        {"cspn", [&](int32_t* e) { return __qvn_zm_wcscspn(e, P(a), r.l1, P(b), r.l2) == -1; }},
        {"wcs", [&](int32_t* e) { return __qvn_zm_wcswcs(e, P(a), r.l1, P(b), r.l2) == nullptr; }},
        {"pbrk",
         [&](int32_t* e) { return __qvn_zm_wcspbrk(e, P(a), r.l1, P(b), r.l2) == nullptr; }},
    };
    for (const auto& [name, call] : forms) {
      // The preset -99 is not an expected code, so a function that forgot to store its error would
      // be noticed.
      int32_t error = -99;
      EXPECT_TRUE(call(&error)) << name;
      EXPECT_EQ(error, r.error) << name;
      EXPECT_TRUE(call(nullptr)) << name;  // a null slot stores nothing
    }
  }
  int32_t error = -99;
  EXPECT_EQ(__qvn_zm_wcscpy(&error, dst, P(a), -2), -1);
  EXPECT_EQ(error, 9);
  error = -99;
  EXPECT_EQ(__qvn_zm_wcschr(&error, P(a), -2, 'a'), nullptr);
  EXPECT_EQ(error, 9);
  error = -99;
  EXPECT_EQ(__qvn_zm_wcsncpy(&error, dst, P(a), -2, 3), -1);
  EXPECT_EQ(error, 9);
  error = -99;
  // Both lengths are -1, so the length rules pass and the null source is what gets reported, as
  // error 2.
  EXPECT_EQ(__qvn_zm_wcscat(&error, dst, -1, nullptr, -1), -1);
  EXPECT_EQ(error, 2);
}

TEST_F(StringTest, MultibyteLengthRules) {
  unsigned char dst[64] = "ab";
  struct rule {
    int32_t l1, l2, error;
  };
  // An explicit length of 0 mixed with -1 gives 56, like the other mixed pairs. Unlike the wide
  // table, {-2, -1} gives 9 here: a length below -1 outranks the mixture.
  const rule rules[] = {{0, -1, 56}, {-1, 0, 56}, {-2, -1, 9}, {-1, -2, 9}, {-2, 5, 9}, {2, -3, 9}};
  for (const rule& r : rules) {
    SCOPED_TRACE(std::to_string(r.l1) + "," + std::to_string(r.l2));
    for (which w : {L1, DB, U8}) {
      const unsigned char* s = B("abc");
      zm_locale* loc = L(w);
      EXPECT_EQ(__qvn_zm_mbscat(loc, dst, r.l1, s, r.l2), -1);
      EXPECT_EQ(loc->error, r.error);
      EXPECT_EQ(__qvn_zm_mbsncat(L(w), dst, r.l1, s, r.l2, 1), -1);
      EXPECT_EQ(loc->error, r.error);
      EXPECT_EQ(__qvn_zm_mbsspn(L(w), s, r.l1, s, r.l2), -1);
      EXPECT_EQ(loc->error, r.error);
      EXPECT_EQ(__qvn_zm_mbscspn(L(w), s, r.l1, s, r.l2), -1);
      EXPECT_EQ(loc->error, r.error);
      EXPECT_EQ(__qvn_zm_mbspbrk(L(w), s, r.l1, s, r.l2), nullptr);
      EXPECT_EQ(loc->error, r.error);
      EXPECT_EQ(__qvn_zm_mbsmbs(L(w), s, r.l1, s, r.l2), nullptr);
      EXPECT_EQ(loc->error, r.error);
      // Failure returns 0, the same value as equality, so only the locale's error field tells the
      // two apart.
      EXPECT_EQ(__qvn_zm_mbscmp(L(w), s, r.l1, s, r.l2), 0);
      EXPECT_EQ(loc->error, r.error);
    }
  }
  EXPECT_EQ(__qvn_zm_mbscpy(L(U8), dst, B("a"), -2), -1);
  EXPECT_EQ(R(U8)->error, 9);
  EXPECT_EQ(__qvn_zm_mbschr(L(U8), B("a"), -2, B("a"), 1), nullptr);
  EXPECT_EQ(R(U8)->error, 9);
  EXPECT_EQ(_zm_full_mbscat(L(U8), nullptr, B("a")), nullptr);
  EXPECT_EQ(R(U8)->error, 2);
}

// --- Oracle on random valid strings ---------------------------------------------------

chars pool(which w) {
  chars p;
  if (w == L1) {
    for (const char* c : {"a", "b", "c", " ", "\xe9", "\xff", "\x80", "z"}) p.push_back(c);
  } else if (w == DB) {
    for (const char* c : {"a", "b", "c", " "}) p.push_back(A2(c));
    // The length 2 is passed explicitly because "\x00\x7f" starts with a zero byte; building the
    // string from the pointer alone would give an empty one.
    for (const char* c : {"\x81\x40", "\x82\x41", "\x82\x61", "\x00\x7f"})
      p.push_back(std::string(c, 2));
  } else {
    // Characters of one to four bytes. Two of them share the lead byte C3, so a set search that
    // compared single bytes instead of whole characters would give wrong answers.
    for (const char* c : {"a", "b", " ", "\xc3\xa9", "\xc3\xa8", "\xe4\xb8\x80", "\xf0\x9f\x98\x80",
                          "\xf4\x8f\xbf\xbf"})
      p.push_back(c);
  }
  return p;
}

// Joins the characters in [from, to), clipping to at the end of the list. Its size turns a
// character index into a byte offset: for "a", "\xc3\xa9", "b", join(cs, 0, 2).size() is 3, where
// "b" starts.
std::string join(const chars& cs, size_t from = 0, size_t to = std::string::npos) {
  std::string s;
  for (size_t i = from; i < cs.size() && i < to; ++i) s += cs[i];
  return s;
}

std::u32string wide(const chars& cs) {
  std::u32string s;
  for (const std::string& c : cs) s += char32_t(zmfix::wide_of(c));
  return s;
}

// The DB locale needs two zero bytes, because one zero byte can be half of a character such as 00
// 7F.
std::string term(which w) { return std::string(w == DB ? 2 : 1, '\0'); }

TEST_F(StringTest, WideFamiliesAgreeWithTheOracle) {
  // The seed is fixed and the picks use a plain remainder, so a failing round number leads to the
  // same strings on the next run.
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    chars p = pool(U8);
    // Picks 0 to max characters, so empty strings turn up among the rounds.
    auto pick = [&](int max) {
      chars c;
      int n = int(rng() % (max + 1));
      for (int i = 0; i < n; ++i) c.push_back(p[rng() % p.size()]);
      return wide(c);
    };
    std::u32string a = pick(8), b = pick(4);
    SCOPED_TRACE(round);
    zm_wchar buf[64] = {};
    std::u32string ab = a + b;
    int32_t e = -99;
    // cat, cpy, ncpy, ncat in both forms.
    std::copy(a.begin(), a.end(), buf);
    buf[a.size()] = 0;
    EXPECT_EQ(_zm_wcscat(buf, P(b)), buf);
    EXPECT_EQ(std::u32string(reinterpret_cast<char32_t*>(buf)), ab);
    std::copy(a.begin(), a.end(), buf);
    // The explicit form works from the given lengths, so the result is read back by size and no
    // terminator is expected.
    EXPECT_EQ(__qvn_zm_wcscat(&e, buf, int32_t(a.size()), P(b), int32_t(b.size())),
              int32_t(ab.size()));
    EXPECT_EQ(std::u32string(reinterpret_cast<char32_t*>(buf), ab.size()), ab);
    EXPECT_EQ(__qvn_zm_wcscpy(&e, buf, P(a), -1), int32_t(a.size()));
    EXPECT_EQ(std::u32string(reinterpret_cast<char32_t*>(buf)), a);
    int32_t n = int32_t(rng() % 10);
    // The filler 7 makes three zones visible: copied characters, zeros up to n, and untouched
    // cells. With two characters and n = 5 the call returns 2, cells 2 to 4 are 0 and cell 5 is
    // still 7.
    std::fill(buf, buf + 64, 7);
    EXPECT_EQ(__qvn_zm_wcsncpy(&e, buf, P(a), -1, n), std::min<int32_t>(n, a.size()));
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(buf[i], i < int32_t(a.size()) ? a[i] : 0u);
    EXPECT_EQ(buf[n], 7u);
    std::copy(a.begin(), a.end(), buf);
    buf[a.size()] = 0;
    EXPECT_EQ(_zm_wcsncat(buf, P(b), n), buf);
    EXPECT_EQ(std::u32string(reinterpret_cast<char32_t*>(buf)), a + b.substr(0, n));
    // Searches.
    if (!b.empty()) {
      // Taking the character from b rather than a gives both hits and misses.
      char32_t c = b[0];
      size_t first = a.find(c), last = a.rfind(c);
      e = -99;
      zm_wchar* r = _zm_wcschr(&e, P(a), c);
      EXPECT_EQ(r, first == a.npos ? nullptr : P(a) + first);
      // A miss and a failure both return null; an error of 0 marks the miss.
      if (first == a.npos) {
        EXPECT_EQ(e, 0);
      }
      EXPECT_EQ(_zm_wcsrchr(&e, P(a), c), last == a.npos ? nullptr : P(a) + last);
      EXPECT_EQ(__qvn_zm_wcschr(&e, P(a), int32_t(a.size()), c),
                first == a.npos ? nullptr : P(a) + first);
    }
    // The npos result means the whole string qualified, so the span is a.size(). With an empty b
    // the span is 0 and the complement span is all of a.
    size_t spn = a.find_first_not_of(b), cspn = a.find_first_of(b);
    if (spn == a.npos) spn = a.size();
    EXPECT_EQ(_zm_wcsspn(&e, P(a), P(b)), int32_t(spn));
    EXPECT_EQ(_zm_wcscspn(&e, P(a), P(b)), int32_t(cspn == a.npos ? a.size() : cspn));
    EXPECT_EQ(_zm_wcspbrk(&e, P(a), P(b)), cspn == a.npos ? nullptr : P(a) + cspn);
    EXPECT_EQ(__qvn_zm_wcsspn(&e, P(a), int32_t(a.size()), P(b), int32_t(b.size())), int32_t(spn));
    // An empty b is found at index 0, even when a is empty. The multibyte search differs on that
    // last case.
    size_t at = a.find(b);
    EXPECT_EQ(_zm_wcswcs(&e, P(a), P(b)), at == a.npos ? nullptr : P(a) + at);
    EXPECT_EQ(__qvn_zm_wcswcs(&e, P(a), int32_t(a.size()), P(b), int32_t(b.size())),
              at == a.npos ? nullptr : P(a) + at);
    // Comparisons (unsigned, -1/0/1).
    int want = a < b ? -1 : a > b ? 1 : 0;
    EXPECT_EQ(_zm_wcscmp(P(a), P(b)), want);
    // The count 64 exceeds both strings, so the comparison has to end at the terminators.
    EXPECT_EQ(_zm_wcsncmp(P(a), P(b), 64), want);
    size_t k = std::min(a.size(), b.size());
    int pre = a.compare(0, k, b, 0, k);
    // The first difference within the common length gives -1 or 1. If there is none, the result is
    // the difference of the lengths, which may be larger than 1.
    EXPECT_EQ(__qvn_zm_wcfscmp(P(a), int32_t(a.size()), P(b), int32_t(b.size())),
              pre != 0 ? (pre < 0 ? -1 : 1) : int32_t(a.size()) - int32_t(b.size()));
  }
}

// The oracle of the multibyte searches works on character lists.
int32_t oracle_spn(const chars& s, const chars& set, bool in) {
  // Counts leading characters that are in the set, or outside it when in is false. The result is
  // in characters, not bytes: a leading "\xc3\xa9" adds 1.
  int32_t i = 0;
  while (i < int32_t(s.size()) && (std::find(set.begin(), set.end(), s[i]) != set.end()) == in) ++i;
  return i;
}

int32_t oracle_mbs(const chars& s, const std::string& sub) {
  // An empty text gives -1 even for an empty sub, whereas a non-empty text matches an empty sub at
  // offset 0.
  if (s.empty()) return -1;
  std::string all = join(s);
  size_t off = 0;
  // Only offsets where a character starts are tried; off grows by the size of the character just
  // passed. For "a", "\xc3\xa9", "b" these are 0, 1 and 3.
  for (size_t i = 0; i < s.size(); off += s[i++].size())
    if (all.compare(off, sub.size(), sub) == 0 && off + sub.size() <= all.size())
      return int32_t(off);
  return -1;
}

TEST_F(StringTest, MultibyteFamiliesAgreeWithTheOracle) {
  std::mt19937 rng(11);
  for (which w : {L1, DB, U8}) {
    chars p = pool(w);
    auto pick = [&](int max) {
      chars c;
      int n = int(rng() % (max + 1));
      for (int i = 0; i < n; ++i) c.push_back(p[rng() % p.size()]);
      return c;
    };
    for (int round = 0; round < 200; ++round) {
      SCOPED_TRACE(std::string(kNames[w]) + " " + std::to_string(round));
      zm_locale* loc = L(w);
      chars a = pick(8), b = pick(3);
      std::string sa = join(a), sb = join(b), t = term(w);
      const unsigned char* pa = B(sa);
      const unsigned char* pb = B(sb);
      unsigned char buf[128];
      // Reads a given number of bytes, since DB text contains zero bytes. Including t.size() in
      // the count makes the comparison cover the terminator too.
      auto text = [&](size_t n) { return std::string(reinterpret_cast<char*>(buf), n); };
      // cat and cpy.
      memcpy(buf, (sa + t).data(), sa.size() + t.size());
      EXPECT_EQ(_zm_full_mbscat(loc, buf, pb), buf);
      EXPECT_EQ(text(sa.size() + sb.size() + t.size()), sa + sb + t);
      memcpy(buf, (sa + t).data(), sa.size() + t.size());
      // With both lengths -1 the returned length includes the terminator, while the explicit form
      // below leaves it out. One DB character on each side gives 6 here and 4 there.
      EXPECT_EQ(__qvn_zm_mbscat(loc, buf, -1, pb, -1), int32_t(sa.size() + sb.size() + t.size()));
      EXPECT_EQ(__qvn_zm_mbscat(loc, buf, int32_t(sa.size()), pb, int32_t(sb.size())),
                int32_t(sa.size() + sb.size()));
      EXPECT_EQ(text(sa.size() + sb.size()), sa + sb);
      EXPECT_EQ(_zm_full_mbscpy(loc, buf, pa), buf);
      EXPECT_EQ(text(sa.size() + t.size()), sa + t);
      EXPECT_EQ(__qvn_zm_mbscpy(loc, buf, pa, int32_t(sa.size())), int32_t(sa.size()));
      // ncpy and ncat by characters.
      int32_t n = int32_t(rng() % 10);
      std::string head = join(a, 0, n);
      EXPECT_EQ(_zm_mbsncpy(loc, buf, pa, n), buf);
      EXPECT_EQ(text(head.size() + t.size()), head + t);
      // Unlike the concatenation above, this result leaves the terminator out even when the source
      // length is -1.
      EXPECT_EQ(__qvn_zm_mbsncpy(loc, buf, pa, -1, n), int32_t(head.size()));
      EXPECT_EQ(__qvn_zm_mbsncpy(loc, buf, pa, int32_t(sa.size()), n), int32_t(head.size()));
      // A count of -1 is accepted with an explicit source length and copies all of it. With source
      // length -1 it is an error, as the edge test shows.
      EXPECT_EQ(__qvn_zm_mbsncpy(loc, buf, pa, int32_t(sa.size()), -1), int32_t(sa.size()));
      // The roles are swapped: b is the destination and the longer a is the source, so that n cuts
      // it at more places.
      memcpy(buf, (sb + t).data(), sb.size() + t.size());
      EXPECT_EQ(_zm_mbsncat(loc, buf, pa, n), buf);
      EXPECT_EQ(text(sb.size() + head.size() + t.size()), sb + head + t);
      EXPECT_EQ(__qvn_zm_mbsncat(loc, buf, int32_t(sb.size()), pa, int32_t(sa.size()), n),
                int32_t(sb.size() + head.size()));
      // chr and rchr.
      if (!b.empty()) {
        const unsigned char* c = B(b[0]);
        auto it = std::find(a.begin(), a.end(), b[0]);
        int32_t first = it == a.end() ? -1 : int32_t(join(a, 0, it - a.begin()).size());
        auto rit = std::find(a.rbegin(), a.rend(), b[0]);
        // The reverse distance is turned back into a forward index before the bytes are summed.
        // With five characters and the last match at index 3, the distance is 1 and 5 - 1 - 1 = 3.
        int32_t last =
            rit == a.rend() ? -1 : int32_t(join(a, 0, a.size() - 1 - (rit - a.rbegin())).size());
        EXPECT_EQ(_zm_full_mbschr(loc, pa, c), first < 0 ? nullptr : pa + first);
        EXPECT_EQ(_zm_full_mbsrchr(loc, pa, c), last < 0 ? nullptr : pa + last);
        // The last argument is an upper limit on the bytes of c; a shorter character is accepted
        // with 4.
        EXPECT_EQ(__qvn_zm_mbschr(loc, pa, int32_t(sa.size()), c, 4),
                  first < 0 ? nullptr : pa + first);
        EXPECT_EQ(__qvn_zm_mbsrchr(loc, pa, -1, c, -1), last < 0 ? nullptr : pa + last);
        if (first < 0) {
          EXPECT_EQ(loc->error, 0);
        }
      }
      // Sets.
      int32_t spn = oracle_spn(a, b, true), cspn = oracle_spn(a, b, false);
      EXPECT_EQ(_zm_full_mbsspn(loc, pa, pb), spn);
      EXPECT_EQ(_zm_full_mbscspn(loc, pa, pb), cspn);
      // The span counts characters, so it is converted to bytes before being added to pa.
      const unsigned char* brk = cspn < int32_t(a.size()) ? pa + join(a, 0, cspn).size() : nullptr;
      EXPECT_EQ(_zm_full_mbspbrk(loc, pa, pb), brk);
      // The explicit forms reject a set of length 0, so an empty b is tried only through the
      // terminated forms above.
      if (!b.empty()) {
        EXPECT_EQ(__qvn_zm_mbsspn(loc, pa, int32_t(sa.size()), pb, int32_t(sb.size())), spn);
        EXPECT_EQ(__qvn_zm_mbscspn(loc, pa, int32_t(sa.size()), pb, int32_t(sb.size())), cspn);
        EXPECT_EQ(__qvn_zm_mbspbrk(loc, pa, int32_t(sa.size()), pb, int32_t(sb.size())), brk);
      }
      // Substrings.
      int32_t at = oracle_mbs(a, sb);
      EXPECT_EQ(_zm_full_mbsmbs(loc, pa, pb), at < 0 ? nullptr : pa + at);
      EXPECT_EQ(__qvn_zm_mbsmbs(loc, pa, int32_t(sa.size()), pb, int32_t(sb.size())),
                at < 0 ? nullptr : pa + at);
      // Byte comparison.
      int bytes =
          sa.compare(0, std::min(sa.size(), sb.size()), sb, 0, std::min(sa.size(), sb.size()));
      // Here bytes are compared and a tie on the common part gives the difference in bytes, unlike
      // the character-wise comparison below.
      EXPECT_EQ(__qvn_zm_mbscmp(loc, pa, -1, pb, -1),
                bytes != 0 ? (bytes < 0 ? -1 : 1) : int32_t(sa.size()) - int32_t(sb.size()));
      int32_t nc = int32_t(rng() % 5);
      std::string ha = join(a, 0, nc), hb = join(b, 0, nc);
      // Byte order can stand in for character order on these pools: L1 and DB characters have one
      // width each, and longer UTF-8 characters have higher lead bytes.
      EXPECT_EQ(_zm_full_mbsncmp(loc, pa, pb, nc), ha < hb ? -1 : ha > hb ? 1 : 0);
    }
  }
}

// --- The edge list ------------------------------------------------------------------------

TEST_F(StringTest, WideEdges) {
  int32_t e = -99;
  std::u32string two = W({'a', 'b'});
  zm_wchar buf[8];
  std::fill(buf, buf + 8, 7);
  EXPECT_EQ(__qvn_zm_wcsncpy(&e, buf, P(two), -1, 5), 2);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(buf[i], 0u);
  EXPECT_EQ(buf[5], 7u);
  zm_wchar d[8] = {'x', 0};
  EXPECT_EQ(_zm_wcscat(d, nullptr), nullptr);
  // Searching for zero finds the terminator itself, at index 2.
  EXPECT_EQ(_zm_wcschr(&e, P(two), 0), P(two) + 2);
  EXPECT_EQ(_zm_wcsrchr(&e, P(two), 0), P(two) + 2);
  e = -99;
  EXPECT_EQ(_zm_wcschr(&e, P(two), 'z'), nullptr);
  EXPECT_EQ(e, 0);
  std::u32string empty;
  EXPECT_EQ(_zm_wcswcs(&e, P(empty), P(empty)), P(empty));
  EXPECT_EQ(__qvn_zm_wcsncat(&e, d, -1, P(two), -1, 0), 1);
  EXPECT_EQ(__qvn_zm_wcscat(&e, d, 1, P(two), 0), 1);
  // Four-byte UTF-8 values order above the others.
  std::u32string hi = W({0xF09F9880}), lo = W({'a'});
  // This value has its top bit set, so a signed comparison would place it below 'a'.
  EXPECT_EQ(_zm_wcsncmp(P(hi), P(lo), 1), 1);
  EXPECT_EQ(_zm_wcsncmp(P(lo), P(hi), 1), -1);
  EXPECT_EQ(_zm_wcsncmp(P(lo), P(hi), 0), 0);
  EXPECT_EQ(_zm_wcscmp(P(hi), P(lo)), 1);
  std::u32string abc = W({'a', 'b', 'c'});
  EXPECT_EQ(__qvn_zm_wcfscmp(P(abc), 3, P(abc), 2), 1);
  EXPECT_EQ(__qvn_zm_wcfscmp(P(abc), 0, P(abc), 2), -2);
}

TEST_F(StringTest, MultibyteEdges) {
  // An empty search character is a miss without error, whereas the wide search for zero returns
  // the terminator.
  EXPECT_EQ(_zm_full_mbschr(L(U8), B("ab"), B("")), nullptr);
  EXPECT_EQ(R(U8)->error, 0);
  const unsigned char* s = B("ab");
  EXPECT_EQ(_zm_full_mbsmbs(L(U8), s, B("")), s);
  EXPECT_EQ(_zm_full_mbsmbs(L(U8), B(""), B("")), nullptr);
  EXPECT_EQ(R(U8)->error, 0);
  unsigned char buf[16];
  memset(buf, 9, sizeof buf);
  // No padding here, unlike the wide version: one terminator follows the three bytes and buf[4]
  // keeps its 9.
  EXPECT_EQ(__qvn_zm_mbsncpy(L(L1), buf, B("abc"), -1, 5), 3);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(buf[4], 9);
  EXPECT_EQ(__qvn_zm_mbsncpy(L(L1), buf, B("abc"), -1, -1), -1);
  EXPECT_EQ(R(L1)->error, 4);
  EXPECT_EQ(_zm_mbsncpy(L(U8), buf, B("abc"), -1), nullptr);
  EXPECT_EQ(R(U8)->error, 4);
  // Count 1, but the second character is cut by slen: error 7.
  unsigned char d[16] = "x";
  EXPECT_EQ(__qvn_zm_mbsncat(L(U8), d, 1, B("a\xc3\xa9"), 2, 1), -1);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(__qvn_zm_mbsncat(L(U8), d, 1, B("a\xc3\xa9"), 3, 1), 2);
  // Explicit cat copies first, then checks.
  EXPECT_EQ(__qvn_zm_mbscat(L(U8), d, 1, B("\xc3\xa9"), 1), -1);
  EXPECT_EQ(R(U8)->error, 7);
  // The lead byte was stored although the call failed, so after an error the destination may
  // already have changed.
  EXPECT_EQ(d[1], 0xC3);
  // 0x80 cannot start a UTF-8 character and gives error 1; a valid start cut short by the length
  // gives 7.
  EXPECT_EQ(__qvn_zm_mbscpy(L(U8), d, B("\x80"), 1), -1);
  EXPECT_EQ(R(U8)->error, 1);
  EXPECT_EQ(__qvn_zm_mbscspn(L(U8), B("abc"), 3, B("a"), 0), -1);
  EXPECT_EQ(__qvn_zm_mbsspn(L(U8), B("abc"), 3, B("\x80"), 1), -1);
  EXPECT_EQ(_zm_full_mbsspn(L(U8), B("abc"), B("\x80")), -1);
  EXPECT_EQ(R(U8)->error, 1);
  // The valid "a" is passed first; the scan then reaches the bad byte before any member of the
  // set.
  EXPECT_EQ(_zm_full_mbscspn(L(U8), B("a\x80"), B("z")), -1);
  EXPECT_EQ(R(U8)->error, 1);
  // One byte ranks below two bytes whatever the values.
  EXPECT_EQ(_zm_full_mbscmp(L(U8), B("\x7f"), B("\xc2\x80")), -1);
  EXPECT_EQ(_zm_full_mbscmp(L(U8), B("\xc3\xa9"), B("z")), 1);
  EXPECT_EQ(_zm_full_mbscmp(L(U8), B("ab"), B("ab")), 0);
  EXPECT_EQ(_zm_full_mbscmp(L(U8), B("a"), B("ab")), -1);
  // An invalid character yields -1 here even against an empty string, while the counted comparison
  // below returns 0 and sets the error.
  EXPECT_EQ(_zm_full_mbscmp(L(U8), B("\x80"), B("")), -1);
  EXPECT_EQ(_zm_full_mbsncmp(L(U8), B("a\x80"), B("ab"), 2), 0);
  EXPECT_EQ(R(U8)->error, 1);
  // The search never matches inside a character.
  EXPECT_EQ(_zm_full_mbsmbs(L(U8), B("\xc3\xa9\xa9"), B("\xa9")), nullptr);
  EXPECT_EQ(R(U8)->error, 1);
  // The bytes are 81 41 | 00 41. The pair 41 00 occurs at byte 1 but straddles two characters, so
  // it must not match; 00 41 matches at byte 2.
  const unsigned char* two = B(std::string("\x81\x41\x00\x41", 4));
  EXPECT_EQ(_zm_full_mbsmbs(L(DB), two, B(std::string("\x41\x00", 2))), nullptr);
  EXPECT_EQ(_zm_full_mbsmbs(L(DB), two, B(std::string("\x00\x41", 2))), two + 2);
  EXPECT_EQ(_zm_full_mbschr(L(DB), two, B(A2("A"))), two + 2);
  EXPECT_EQ(__qvn_zm_mbschr(L(DB), two, -1, B(A2("A")), 2), two + 2);
}

}  // namespace
