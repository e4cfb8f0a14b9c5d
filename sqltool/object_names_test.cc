/*
 * Checks the object name functions with a table of accepted and refused names, with part buffers
 * that are too small or null, and with searches from both ends of a text.
 */
#include <string>

#include "sqltool/tool_unit_testing.h"

namespace {

TEST(object_names, SplitAndValidity) {
  // valid holds the expected return value, so 0 marks a good name and -1 a refused one.
  struct row {
    const char* name;
    int valid;
    const char* database;
    const char* server;
    const char* owner;
    const char* table;
  };
  // The refused rows cover an '@' with no ':' after it, a repeated separator, and a separator at
  // either end.
  const row rows[] = {
      {"sales@srv1:joe.customer", 0, "sales", "srv1", "joe", "customer"},
      {"sales:customer", 0, "sales", "", "", "customer"},
      {"joe.customer", 0, "", "", "joe", "customer"},
      {"customer", 0, "", "", "", "customer"},
      {"\"Joe\".customer", 0, "", "", "Joe", "customer"},
      {"db:joe.\"My T\"", 0, "db", "", "joe", "\"My T\""},
      {"db@srv", -1, "", "", "", ""},
      {"a.b.c", -1, "", "", "", ""},
      {":t", -1, "", "", "", ""},
      {"t.", -1, "", "", "", ""},
      {"@s:t", -1, "", "", "", ""},
      {"a:b:c", -1, "", "", "", ""},
      {"d:t@", -1, "", "", "", ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(is_valid_object_name(r.name), r.valid) << r.name;
    // The "stale" filling makes a part that the split fails to write show up, above all where an
    // empty string is expected.
    char database[52] = "stale", server[52] = "stale", owner[52] = "stale", table[52] = "stale";
    // Zero for the refused rows too, since the split reports no error.
    EXPECT_EQ(split_object_name(r.name, database, server, owner, table, 52), 0);
    EXPECT_STREQ(database, r.database) << r.name;
    EXPECT_STREQ(server, r.server) << r.name;
    EXPECT_STREQ(owner, r.owner) << r.name;
    EXPECT_STREQ(table, r.table) << r.name;
  }
}

TEST(object_names, PartsAreBoundedAndOptional) {
  std::string long_name = "db:" + std::string(100, 'o') + "." + std::string(100, 't');
  char database[8], owner[8], table[8];
  // The null server must be skipped, and the 8-byte buffers keep 7 letters of 100 and the closing
  // null.
  split_object_name(long_name.c_str(), database, nullptr, owner, table, sizeof database);
  EXPECT_STREQ(database, "db");
  EXPECT_STREQ(owner, "ooooooo");
  EXPECT_STREQ(table, "ttttttt");
}

TEST(object_names, FindChar) {
  const char* text = "a.b.c";
  EXPECT_EQ(find_char(text, '.'), text + 1);
  EXPECT_EQ(find_last_char(text, '.'), text + 3);
  EXPECT_EQ(find_char(text, ':'), nullptr);
  EXPECT_EQ(find_last_char(text, ':'), nullptr);
}

}  // namespace
