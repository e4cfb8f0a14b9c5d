/*
 * Checks the word functions of the tool's lexer, mostly with tables of inputs and expected results
 * that one loop runs through. The cases cover the keyword table, matching and copying of words,
 * table references, quoted names, and the masking of passwords in connect statements. Two tests
 * change state that outlives a single call, the session's procedure_pending and the DELIMIDENT
 * environment variable, and put it back at their end. Loops over tables print the input with most
 * failures, so that the failing row can be found.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "sqltool/tool_unit_testing.h"

namespace {

struct lexer_test : tool_fixture {};

TEST_F(lexer_test, KeywordTableHoldsTheToolsWords) {
  int n = 0;
  while (tool_keyword_table[n]) ++n;
  // Fails when a word is added or removed, as a reminder that the ids move with the table.
  EXPECT_EQ(n, 47);
  EXPECT_STREQ(tool_keyword_table[KW_SELECT], "select");
  EXPECT_STREQ(tool_keyword_table[KW_DBA], "dba");
  // The ids are the table's positions, as the statement kinds number them.
  EXPECT_EQ(KW_DBA, 35);
  // Two neighbours are checked by number, so a word inserted before them is noticed even if the
  // enum was changed along with the table.
  EXPECT_STREQ(tool_keyword_table[35], "dba");
  EXPECT_STREQ(tool_keyword_table[36], "in");
  EXPECT_STREQ(tool_keyword_table[KW_CONNECT], "connect");
  EXPECT_STREQ(tool_keyword_table[KW_USING], "using");
  // An upper-case letter in the table could never match, because word_match() lowers the text but
  // not the keyword.
  for (int i = 0; i < n; ++i)
    for (const char* p = tool_keyword_table[i]; *p; ++p) EXPECT_TRUE(*p >= 'a' && *p <= 'z');
}

TEST_F(lexer_test, WordMatch) {
  struct row {
    const char* text;
    const char* word;
    bool pending;
    bool match;
  };
  // The rows with "end;" differ only in pending: the semicolon ends the word only while a
  // procedure is pending. The rows with "*" and "(" show that other punctuation does not end it.
  const row rows[] = {
      {"select 1", "select", false, true},
      {"SELECT", "select", false, true},
      {"Select\t1", "select", false, true},
      {"(select 1)", "select", false, true},
      {"( (  select 1", "select", false, true},
      {"select*from t", "select", false, false},
      {"select(1)", "select", false, false},
      {"selec", "select", false, false},
      {"selected", "select", false, false},
      {"end;", "end", false, false},
      {"end;", "end", true, true},
      {"", "select", false, false},
  };
  for (const row& r : rows) {
    session.procedure_pending = r.pending;
    EXPECT_EQ(word_match(r.text, r.word), r.match) << r.text;
  }
  // word_match() reads this flag from the shared session, and the last row that set it must not
  // affect later checks.
  session.procedure_pending = 0;
}

TEST_F(lexer_test, NextWordAndCopyWord) {
  EXPECT_STREQ(next_word("select  a from t"), "a from t");
  EXPECT_STREQ(next_word("((select a"), "a");
  EXPECT_STREQ(next_word("last"), "");

  struct row {
    const char* text;
    int strip;
    const char* word;
    const char* rest;
  };
  // The two rows with a parenthesis belong together: inside a word it starts the rest, at the
  // front it is part of the word. An unclosed quote takes everything up to the end.
  const row rows[] = {
      {"word rest", 0, "word", "rest"},
      {"'quoted text' rest", 1, "quoted text", "rest"},
      {"'quoted text' rest", 0, "'quoted text'", "rest"},
      {"\"dq\"  rest", 1, "dq", "rest"},
      {"name(a int)", 0, "name", "(a int)"},
      {"(a int)", 0, "(a", "int)"},
      {"'open", 1, "open", ""},
  };
  for (const row& r : rows) {
    char out[64];
    const char* rest = copy_word(out, sizeof out, r.text, r.strip);
    EXPECT_STREQ(out, r.word) << r.text;
    EXPECT_STREQ(rest, r.rest) << r.text;
  }
  // Five bytes hold four characters and the NUL.
  char small[5];
  copy_word(small, sizeof small, "abcdefgh x", 0);
  EXPECT_STREQ(small, "abcd");
}

TEST_F(lexer_test, CopyTableReference) {
  char out[128];
  EXPECT_STREQ(copy_table_reference(out, sizeof out, "db@srv:joe.t rest"), "rest");
  EXPECT_STREQ(out, "db@srv:joe.t");
  // Blanks before a separator end the word; the separator and the next word
  // are still taken. A separator ends no word.
  EXPECT_STREQ(copy_table_reference(out, sizeof out, "stores :  qv . orders where"), "where");
  EXPECT_STREQ(out, "stores:qv.orders");
  // The colon touches "stores" and is copied as part of that word. After the blank the text stands
  // at "qv", which is no separator, so the reference ends there.
  copy_table_reference(out, sizeof out, "stores: qv.orders");
  EXPECT_STREQ(out, "stores:");
}

TEST_F(lexer_test, UnquoteIdentifier) {
  struct row {
    const char* quoted;
    int result;
    const char* name;
  };
  // In the last row the closing quote comes after a line break, which is what makes the name fail.
  const row rows[] = {
      {"\"abc\"", 0, "abc"},
      {"\"a\"\"b\"", 0, "a\"b"},
      {"\"My Table\"", 0, "My Table"},
      {"\"a\nb\"", -1, ""},
  };
  for (const row& r : rows) {
    char out[64] = "";
    EXPECT_EQ(unquote_identifier(out, sizeof out, r.quoted), r.result) << r.quoted;
    // The name is compared only on success, since a failed call does not finish out.
    if (r.result == 0) {
      EXPECT_STREQ(out, r.name);
    }
  }
}

TEST_F(lexer_test, FullTableName) {
  struct row {
    const char* reference;
    int unquote;
    bool delimident;
    int result;
    const char* name;
  };
  // With delimident set, "Customer" and "select" gain quotes while "customer" stays plain; without
  // it "Customer" is unchanged. The rows with unquote 1 go the other way and turn a doubled quote
  // into one.
  const row rows[] = {
      {"sales@srv1:joe.customer", 0, false, 0, "sales@srv1:joe.customer"},
      {"sales:customer", 0, false, 0, "sales:customer"},
      {"joe.customer", 0, false, 0, "joe.customer"},
      {"Customer", 0, true, 0, "\"Customer\""},
      {"select", 0, true, 0, "\"select\""},
      {"customer", 0, true, 0, "customer"},
      {"Customer", 0, false, 0, "Customer"},
      {"\"My \"\"T\"\"\"", 1, false, 0, "My \"T\""},
      {"\"My T\"", 0, false, 0, "\"My T\""},
      {"\"a\nb\"", 1, false, -1, ""},
  };
  for (const row& r : rows) {
    // Every row sets or clears the variable, so none depends on the row before it.
    if (r.delimident)
      setenv("DELIMIDENT", "y", 1);
    else
      unsetenv("DELIMIDENT");
    char out[128] = "";
    stderr_capture err;
    EXPECT_EQ(make_full_table_name(r.reference, out, sizeof out, r.unquote), r.result)
        << r.reference;
    if (r.result == 0) {
      EXPECT_STREQ(out, r.name) << r.reference;
    } else {
      // The only failing row is the one with the line break inside quotes, so a single code is
      // enough here.
      EXPECT_EQ(session.last_code, -282);
    }
  }
  unsetenv("DELIMIDENT");
  // The full name has 20 characters and needs 21 bytes, so it is refused rather than cut to 8.
  char tiny[8];
  stderr_capture err;
  EXPECT_EQ(make_full_table_name("database:owner.table", tiny, sizeof tiny, 0), -1);
}

TEST_F(lexer_test, BlankRest) {
  // The word after the line break is not looked at; in the last check the x stands before it.
  EXPECT_EQ(is_blank_rest("  \t\nselect"), 1);
  EXPECT_EQ(is_blank_rest(""), 1);
  EXPECT_EQ(is_blank_rest("  x\n"), 0);
}

TEST_F(lexer_test, ConnectPasswordIsMasked) {
  struct row {
    const char* text;
    const char* shown;
  };
  // The third row has "using" as a quoted database name, which must stay, and text after the
  // password, which must be kept. The fourth contains the word but is no connect statement, and
  // the last has no password.
  const row rows[] = {
      {"connect to 'db@srv' user 'joe' using 'secret'",
       "connect to 'db@srv' user 'joe' using '****'"},
      {"CONNECT TO db USER joe USING secret", "CONNECT TO db USER joe USING ****"},
      {"connect to 'using' user 'joe' using \"s e\" with",
       "connect to 'using' user 'joe' using \"****\" with"},
      {"select using from t", "select using from t"},
      {"connect to db", "connect to db"},
  };
  for (const row& r : rows) {
    char out[128];
    mask_connect_password(r.text, out, sizeof out);
    EXPECT_STREQ(out, r.shown);
  }
}

}  // namespace
