// Characters of the client locale under no locale, the shipped ISO 8859-1
// and UTF-8 locales and the double-byte test locale; the OS layer's calls
// that go through them.
#include "values/client_chars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "locale/zm.h"
#include "values/double_byte_client_testing.h"
#include "values/values_testing.h"

namespace {

enum which { NONE, LATIN1, UTF8, DBCS };

// The client locale of one kind while the object lives.
struct client_of {
  zm_locale* loc = nullptr;
  std::unique_ptr<values_test_client_locale> scope;
  explicit client_of(which w) {
    const char* spec = w == LATIN1 ? "en_US.819" : w == UTF8 ? "en_US.utf8" : "xx_XX.sjis";
    const char* dir = w == DBCS ? VALUES_TEST_LOCALE_DIR : nullptr;
    if (w != NONE) {
      EXPECT_EQ(_zm_lc_load(&loc, spec, nullptr, dir), 0) << spec;
    }
    scope = std::make_unique<values_test_client_locale>(loc);
  }
  ~client_of() {
    scope.reset();
    if (loc) _zm_lc_unload(loc);
  }
};

const char* name_of(which w) {
  static const char* const names[] = {"none", "latin1", "utf8", "dbcs"};
  return names[w];
}

TEST(ClientChars, LengthsReadLimitAndInvalidBytes) {
  struct row {
    which w;
    std::string text;
    std::size_t n;
    int len;
    int step;
  };
  const row rows[] = {
      {NONE, "", 5, 0, 1},  // a NUL byte ends the text
      {NONE, "a", 0, 0, 0},
      {NONE, std::string("\0a", 2), 2, 0, 1},
      {NONE, "\xe9", 1, 1, 1},
      {LATIN1, "\xe9", 1, 1, 1},
      {DBCS, "\x81\x42", 2, 2, 2},
      {DBCS, "\x81\x42", 1, -1, 1},                // cut by the limit
      {DBCS, std::string("\x81\0", 2), 2, -1, 1},  // never read past a NUL
      {DBCS, "\x81", CLIENT_TO_NUL, -1, 1},
      {DBCS, "\xff", 1, -1, 1},
      {DBCS, "a\x81", 2, 1, 1},
      {UTF8, "\xc3\xa9", 2, 2, 2},
      {UTF8, "\xe2\x82\xac", CLIENT_TO_NUL, 3, 3},
      {UTF8, "\xc3", 1, -1, 1},
      {UTF8, "\xe2\x82\xac", 2, -1, 1},
  };
  for (const row& r : rows) {
    client_of client(r.w);
    SCOPED_TRACE(std::string(name_of(r.w)) + " " + std::to_string(r.n));
    EXPECT_EQ(client_char_len(r.text.data(), r.n), r.len);
    EXPECT_EQ(client_char_step(r.text.data(), r.n), r.step);
  }
}

TEST(ClientChars, WideValuesAndBackAndTheErrorWordStays) {
  struct row {
    which w;
    std::string text;
    uint32_t wc;
    int len;
  };
  // The locale library's wide value of a multibyte character is its bytes.
  const row rows[] = {
      {NONE, "\xe9x", 0xe9, 1},
      {LATIN1, "\xe9x", 0xe9, 1},
      {DBCS, "\x81\x42x", 0x8142, 2},
      {DBCS, "\x82\x21", 0x8221, 2},
      {DBCS, "\xff", 0xff, 1},
      {UTF8, "\xc3\xa9", 0xc3a9, 2},
      {UTF8, "\xe2\x82\xac", 0xe282ac, 3},
      {UTF8, "\xc3", 0xc3, 1},
  };
  for (const row& r : rows) {
    client_of client(r.w);
    SCOPED_TRACE(std::string(name_of(r.w)) + " " + r.text);
    if (client.loc) {
      client.loc->error = 77;
    }
    int len = -1;
    EXPECT_EQ(client_char_at(r.text.c_str(), CLIENT_TO_NUL, &len), r.wc);
    EXPECT_EQ(len, r.len);
    char out[8] = {};
    if (client_char_len(r.text.c_str(), CLIENT_TO_NUL) > 0) {
      ASSERT_EQ(client_char_put(r.wc, out), r.len);
      EXPECT_EQ(std::string(out, static_cast<std::size_t>(r.len)), r.text.substr(0, r.len));
    }
    if (client.loc) {
      EXPECT_EQ(client.loc->error, 77);
    }
  }
  {
    client_of client(LATIN1);
    char out[8];
    EXPECT_EQ(client_char_put(0x100, out), -1);
  }
  int len = 0;
  EXPECT_EQ(client_char_at("", 4, &len), 0u);
  EXPECT_EQ(len, 0);
}

TEST(ClientChars, ClassesAndCase) {
  struct row {
    which w;
    uint32_t wc;
    int32_t classes;  // of those tested
    uint32_t lower;
    uint32_t upper;
  };
  const int32_t tested = ZM_CLASS_UPPER | ZM_CLASS_LOWER | ZM_CLASS_ALPHA | ZM_CLASS_DIGIT |
                         ZM_CLASS_SPACE | ZM_CLASS_PUNCT;
  const row rows[] = {
      {NONE, 'a', ZM_CLASS_LOWER | ZM_CLASS_ALPHA, 'a', 'A'},
      {NONE, 'Q', ZM_CLASS_UPPER | ZM_CLASS_ALPHA, 'q', 'Q'},
      {NONE, '7', ZM_CLASS_DIGIT, '7', '7'},
      {NONE, '\t', ZM_CLASS_SPACE, '\t', '\t'},
      {NONE, '-', ZM_CLASS_PUNCT, '-', '-'},
      {NONE, 0xc9, 0, 0xc9, 0xc9},
      {LATIN1, 0xc9, ZM_CLASS_UPPER | ZM_CLASS_ALPHA, 0xe9, 0xc9},
      {LATIN1, 0xe9, ZM_CLASS_LOWER | ZM_CLASS_ALPHA, 0xe9, 0xc9},
      {LATIN1, 0xd7, ZM_CLASS_PUNCT, 0xd7, 0xd7},
      {LATIN1, 0x4e00, 0, 0x4e00, 0x4e00},
      {DBCS, 0x8221, ZM_CLASS_UPPER | ZM_CLASS_ALPHA, 0x8222, 0x8221},
      {DBCS, 0x8222, ZM_CLASS_LOWER | ZM_CLASS_ALPHA, 0x8222, 0x8221},
      {DBCS, 0x8121, ZM_CLASS_SPACE | ZM_CLASS_ALPHA, 0x8121, 0x8121},
      {DBCS, 'B', ZM_CLASS_UPPER | ZM_CLASS_ALPHA, 'b', 'B'},
  };
  for (const row& r : rows) {
    client_of client(r.w);
    SCOPED_TRACE(std::string(name_of(r.w)) + " " + std::to_string(r.wc));
    for (int32_t bit = 1; bit <= ZM_CLASS_PUNCT; bit <<= 1) {
      if (!(tested & bit)) continue;
      EXPECT_EQ(client_char_is(r.wc, bit), (r.classes & bit) != 0) << "class " << bit;
    }
    EXPECT_EQ(client_char_lower(r.wc), r.lower);
    EXPECT_EQ(client_char_upper(r.wc), r.upper);
  }
}

TEST(ClientChars, CaseConversionOfOneCharacter) {
  struct row {
    which w;
    int direction;
    std::string src;
    std::size_t outsize;
    int used;
    std::string out;
  };
  const row rows[] = {
      {NONE, RT_CASE_LOWER, "Ab", 4, 1, "a"},
      {LATIN1, RT_CASE_LOWER, "\xc9t", 4, 1, "\xe9"},
      {LATIN1, RT_CASE_UPPER, "\xe9", 4, 1, "\xc9"},
      {UTF8, RT_CASE_LOWER, "\xc3\x89!", 4, 2, "\xc3\xa9"},
      {DBCS, RT_CASE_LOWER, "\x82\x21", 4, 2, "\x82\x22"},
      {DBCS, RT_CASE_LOWER, "\x82\x21", 1, 0, ""},  // does not fit
      {DBCS, RT_CASE_LOWER, "\x81\x42", 4, 2, "\x81\x42"},
      {DBCS, RT_CASE_UPPER, "\xff", 4, -1, ""},
  };
  for (const row& r : rows) {
    client_of client(r.w);
    SCOPED_TRACE(std::string(name_of(r.w)) + " " + r.src);
    char out[8] = {};
    std::size_t outlen = 0;
    EXPECT_EQ(
        client_case_convert(r.direction, r.src.c_str(), r.src.size(), out, r.outsize, &outlen),
        r.used);
    if (r.used > 0) {
      EXPECT_EQ(std::string(out, outlen), r.out);
    }
  }
  {
    client_of client(DBCS);
    EXPECT_GE(client_case_factor(), 1);
  }
  client_of none(NONE);
  EXPECT_EQ(client_case_factor(), 1);
}

TEST(ClientChars, WidthsOffsetsAndTheMultibyteFlag) {
  {
    client_of client(NONE);
    EXPECT_EQ(client_is_multibyte(), 0);
    EXPECT_EQ(client_char_width("a", 1), 1);
    EXPECT_EQ(client_char_width("\t", 1), 0);
  }
  {
    client_of client(LATIN1);
    EXPECT_EQ(client_is_multibyte(), 0);
    EXPECT_EQ(client_char_width("\xe9", 1), 1);
  }
  client_of client(DBCS);
  EXPECT_EQ(client_is_multibyte(), 1);
  EXPECT_EQ(client_char_width("\x81\x42", 2), 1);
  EXPECT_EQ(client_char_width("\xff", 1), 1);
  EXPECT_EQ(client_char_width("", 1), 0);
  const char* text = "ab\x81\x42z";
  EXPECT_EQ(client_char_offset(text, 5, 2), 0);
  EXPECT_EQ(client_char_offset(text, 5, 3), 1);
  EXPECT_EQ(client_char_offset(text, 5, 4), 0);
}

TEST(ClientChars, CollationByteOrderWithoutALocale) {
  client_of client(NONE);
  EXPECT_LT(client_collate("B", "a"), 0);
  EXPECT_LT(client_collate("a", "a\xe9"), 0);
  EXPECT_GT(client_collate("\xe9", "z"), 0);  // unsigned bytes
  EXPECT_EQ(client_collate("same", "same"), 0);
}

// The OS layer's character, case and collation calls come from here once the
// start-up has run.
TEST(ClientChars, TheOsLayersCallsGoThroughTheClientLocale) {
  {
    client_of client(LATIN1);
    char text[] = "\xc9T\xc9";
    rt_downshift(text);
    EXPECT_STREQ(text, "\xe9t\xe9");
    rt_upshift(text);
    EXPECT_STREQ(text, "\xc9T\xc9");
  }
  client_of client(DBCS);
  // The '/' after 0x81 is the second byte of a character.
  EXPECT_STREQ(os_basename("dir/b\x81/c"), "b\x81/c");
  char text[] = "\x82\x21X\xff";
  rt_downshift(text);
  EXPECT_STREQ(text, "\x82\x22x\xff");
}

}  // namespace
