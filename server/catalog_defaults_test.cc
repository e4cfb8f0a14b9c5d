// The catalog text of column defaults: numeric, date and time literals
// carry an internal word before the value as written.
#include <string>
#include <vector>

#include "server/engine_testing.h"

namespace {

TEST_F(EngineTest, LiteralDefaultsKeepAnInternalWordForNumbersDatesAndTimes) {
  ASSERT_EQ(run("create table d (c char(6) default 'a b', v varchar(9) default 'x y', "
                "n nchar(4) default 'nc', i integer default -7, s smallint default 3, "
                "f float default 1.5, m decimal(6,2) default 2.25, "
                "t date default '02/03/2001', "
                "w datetime year to day default datetime (2001-02-03) year to day, "
                "u char(8) default user)"),
            0);
  std::vector<std::string> rows;
  ASSERT_EQ(query("select colno, default from sysdefaults order by colno", &rows), 0);
  std::vector<std::string> texts;
  for (const std::string& r : rows) {
    std::string text = r.substr(2);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    texts.push_back(text);
  }
  ASSERT_EQ(texts.size(), 10u);
  // Character defaults stand as written; the others after their first word.
  EXPECT_EQ(texts[0], "a b");
  EXPECT_EQ(texts[1], "x y");
  EXPECT_EQ(texts[2], "nc");
  const char* values[] = {"-7", "3", "1.5", "2.25", "02/03/2001", "2001-02-03"};
  for (int i = 0; i < 6; ++i) {
    const std::string& t = texts[static_cast<size_t>(3 + i)];
    size_t blank = t.find(' ');
    ASSERT_NE(blank, std::string::npos) << t;
    EXPECT_GT(blank, 0u) << t;
    EXPECT_EQ(t.substr(blank + 1), values[i]) << t;
  }
  EXPECT_EQ(texts[9], "");
}

}  // namespace
