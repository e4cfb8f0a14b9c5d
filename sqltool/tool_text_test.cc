// The tool's text functions through the client locale: the installed
// single-byte en_US locale, a double-byte test locale, and none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "locale/zm.h"
#include "sqltool/sqltool.h"
#include "sqltool/tool_unit_testing.h"
#include "values/client_chars.h"
#include "values/double_byte_client_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

// The double-byte locale as the client locale while the test runs; 0x81 0x21
// is of the space class, 0x82 0x21 is upper case with the partner 0x82 0x22.
struct double_byte_test : tool_fixture {
  double_byte_client client;
  void SetUp() override {
    tool_fixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(client.install(TOOL_TEST_LOCALE_DIR));
  }
  void TearDown() override {
    client.remove();
    tool_fixture::TearDown();
  }
};

TEST_F(double_byte_test, CharactersAreWhole) {
  EXPECT_EQ(client_char_len("", CLIENT_TO_NUL), 0);
  EXPECT_EQ(client_char_step("a", CLIENT_TO_NUL), 1);
  EXPECT_EQ(client_char_step("\x81.", CLIENT_TO_NUL), 2);
  EXPECT_EQ(client_char_step("\x81", CLIENT_TO_NUL), 1);  // cut: the byte stands alone
  EXPECT_TRUE(tool_is_space_at("\x81!x"));
  EXPECT_FALSE(tool_is_space_at("\x81\"x"));
  EXPECT_TRUE(tool_is_space_at("\tx"));
  int len = 0;
  EXPECT_EQ(tool_lower_at("\x82!", &len), 0x8222);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(tool_lower_at("Q", &len), 'q');
  EXPECT_EQ(len, 1);
}

TEST_F(double_byte_test, SeparatorsAreNeverInsideACharacter) {
  const char* text = "a\x81.b.c";
  EXPECT_EQ(find_char(text, '.'), text + 4);
  const char* last = "a.b\x81.";
  EXPECT_EQ(find_last_char(last, '.'), last + 1);
  EXPECT_EQ(find_char("x\x81@", '@'), nullptr);
  EXPECT_EQ(is_valid_object_name("t\x81@"), 0);
  char database[16], server[16], owner[16], table[16];
  split_object_name("d\x81:@s:o\x81..t\x81.", database, server, owner, table, sizeof database);
  EXPECT_STREQ(database, "d\x81:");
  EXPECT_STREQ(server, "s");
  EXPECT_STREQ(owner, "o\x81.");
  EXPECT_STREQ(table, "t\x81.");
}

TEST_F(double_byte_test, WordsEndAtTheLocalesSpaces) {
  EXPECT_TRUE(word_match("SELECT\x81!*", "select"));
  EXPECT_FALSE(word_match("select\x81\"", "select"));
  const char* text = "abc\x81!def";
  EXPECT_EQ(next_word(text), text + 5);
  char out[8];
  EXPECT_STREQ(copy_word(out, sizeof out, "a\x81.b\x81!c", 0), "c");
  EXPECT_STREQ(out, "a\x81.b");
  // A character that does not fit whole is not cut.
  copy_word(out, 3, "a\x81.b", 0);
  EXPECT_STREQ(out, "a");
  copy_word(out, 4, "a\x81.b", 0);
  EXPECT_STREQ(out, "a\x81.");
  char masked[64];
  mask_connect_password("connect to db using\x81!pw", masked, sizeof masked);
  EXPECT_STREQ(masked, "connect to db using\x81!****");
}

TEST_F(double_byte_test, PaddedTextKeepsCharactersWhole) {
  struct row {
    const char* text;
    int n;
    int result;
    const char* written;
  };
  const row rows[] = {
      {"a\x81.b", 5, 5, "a\x81.b "},
      {"a\x81.b", 2, 1, "a "},  // the two-byte character does not fit
      {"\x81.\x81:", 3, 2, "\x81. "},
      {"\x81", 3, 3, "?  "},  // a byte that starts no character
      {"x", 0, 0, ""},
  };
  for (const row& r : rows) {
    std::size_t before = output().size();
    EXPECT_EQ(put_padded_mb(r.text, r.n), r.result) << r.text;
    EXPECT_EQ(output().substr(before), r.written) << r.text;
  }
}

// 0x81 0x27 is one character whose second byte is a single quote.
TEST_F(double_byte_test, StatementsAreCutByCharacters) {
  const char* input = "select '\x81'' from t;\x81!select 2;";
  const std::vector<std::string> statements = {"select '\x81'' from t", "select 2"};
  EXPECT_EQ(run_buffer_statements(input), 0);
  EXPECT_EQ(texts(), statements);
  handler_calls().clear();
  temp_dir dir;
  dir.write("in.sql", input);
  session.echo_input = 1;
  EXPECT_EQ(read_statements(dir.path("in.sql").c_str()), 0);
  EXPECT_EQ(texts(), statements);
  EXPECT_EQ(output(), input);  // every character echoed whole
}

// Both readers find the end of a brace comment by characters: 0x81 0x7d is
// one character whose second byte is a closing brace.
TEST_F(double_byte_test, BraceCommentsEndAtCharacters) {
  const char* input = "{ a \x81} still comment } select 1;";
  EXPECT_EQ(run_buffer_statements(input), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{"select 1"});
  handler_calls().clear();
  temp_dir dir;
  dir.write("in.sql", input);
  EXPECT_EQ(read_statements(dir.path("in.sql").c_str()), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{"select 1"});
}

// 0x83 starts no character; 0x81 0x10 and a lone 0x81 at the end are cut.
TEST_F(double_byte_test, InvalidSequencesAreShown) {
  {
    // The buffer reader leaves the byte out and reads on.
    stderr_capture err;
    EXPECT_EQ(run_buffer_statements("\x83select 1;\nselect\x81\x10 2;select '\x81"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"select 1", "select\x10 2", "select '"}));
    std::string shown = err.text();
    const std::string line =
        "\n34388: A character in the text is not valid in the client code set.\n";
    EXPECT_EQ(shown, line + line + line);
  }
  handler_calls().clear();
  // The stream reader stops: the statement cut short is not run, the run fails.
  temp_dir dir;
  for (const char* input : {"select 1;\nselect \x83 2;\nselect 3;", "select 1;\nselect 2\x81"}) {
    dir.write("in.sql", input);
    stderr_capture err;
    EXPECT_EQ(read_statements(dir.path("in.sql").c_str()), -1) << input;
    EXPECT_EQ(texts(), std::vector<std::string>{"select 1"}) << input;
    EXPECT_NE(err.text().find("34388: "), std::string::npos) << input;
    handler_calls().clear();
  }
}

TEST_F(double_byte_test, ErrorTextIsCutAtCharacters) {
  char line[ERROR_LINE_MAX + 1];
  std::string arg = "x";
  for (int i = 0; i < 200; ++i) arg += "\x81'";
  format_error_text(-847, line, arg.c_str(), nullptr);
  std::string text = line;
  const std::string prefix = "  847: Error in LOAD file row x";
  ASSERT_EQ(text.substr(0, prefix.size()), prefix);
  // The argument stops before the character that would pass 360 bytes; the
  // text goes on while its characters fit.
  std::string rest = text.substr(prefix.size());
  ASSERT_EQ(rest.size(), 329u);
  for (std::size_t i = 0; i + 1 < rest.size(); i += 2) EXPECT_EQ(rest.substr(i, 2), "\x81'") << i;
  EXPECT_EQ(rest.back(), '.');
}

TEST(installed_locale, ClassesAndCaseOfTheClientLocale) {
  values_test_reset_locale();
  ASSERT_EQ(locale_init(1), 0);
  ASSERT_NE(client_locale, nullptr);
  int len = 0;
  EXPECT_EQ(tool_lower_at("\xc9", &len), 0xe9);  // E acute
  EXPECT_EQ(tool_lower_at("\xd7", &len), 0xd7);  // the multiplication sign
  EXPECT_EQ(tool_lower_at("S", &len), 's');
  EXPECT_EQ(len, 1);
  EXPECT_EQ(client_char_step("\xe9x", CLIENT_TO_NUL), 1);
  EXPECT_TRUE(tool_is_space('\v'));
  EXPECT_FALSE(tool_is_space(0xa0));
  EXPECT_FALSE(tool_is_space(-1));
  EXPECT_TRUE(tool_is_space_at(" x"));
  values_test_reset_locale();
  // Before the start-up: the C locale.
  EXPECT_EQ(client_locale, nullptr);
  EXPECT_EQ(tool_lower_at("\xc9", &len), 0xc9);
  EXPECT_EQ(tool_lower_at("S", &len), 's');
  EXPECT_TRUE(tool_is_space('\f'));
}

}  // namespace
