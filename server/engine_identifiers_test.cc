// Names longer than the catalog holds are refused with -379 wherever a
// statement gives one; names of 18 bytes are taken whole.
#include <string>
#include <vector>

#include "server/engine_testing.h"

namespace {

// A statement that gives one name of n bytes (on a table t (k integer)).
struct name_case {
  const char* what;
  // A plain function pointer, so the lambdas of the table must capture nothing.
  std::string (*statement)(const std::string& name);
};

const name_case kNames[] = {
    {"table", [](const std::string& n) { return "create table " + n + " (k integer)"; }},
    {"column", [](const std::string& n) { return "create table c (" + n + " integer)"; }},
    {"added column", [](const std::string& n) { return "alter table t add " + n + " integer"; }},
    {"index", [](const std::string& n) { return "create index " + n + " on t (k)"; }},
    {"constraint",
     [](const std::string& n) { return "alter table t add constraint unique (k) constraint " + n; }},
    {"view", [](const std::string& n) { return "create view " + n + " as select k from t"; }},
    {"synonym", [](const std::string& n) { return "create synonym " + n + " for t"; }},
    {"delimited table",
     [](const std::string& n) { return "create table \"" + n + "\" (k integer)"; }},
};

TEST_F(EngineTest, NamesLongerThanTheCatalogHoldsAreRefused) {
  // Set before the engine is opened again, since qvs_engine_open is given ctx_. Without it the
  // delimited case would have a string where the table name belongs.
  ctx_.env["DELIMIDENT"] = "y";
  close_db();
  qvs_db_info info;
  qvs_failure f;
  ASSERT_TRUE(qvs_db_open(&store_, name_, &info, &f));
  ASSERT_TRUE(qvs_engine_open(&store_, name_, info, ctx_, &engine_, &f));
  ASSERT_EQ(run("create table t (k integer)"), 0);
  for (const name_case& c : kNames) {
    SCOPED_TRACE(c.what);
    // 18 bytes is the last length accepted and 19 the first refused; 300 shows that a name far
    // over the limit gets the same code.
    const std::string longest(18, 'n'), longer = std::string(19, 'n'), far = std::string(300, 'n');
    EXPECT_EQ(run(c.statement(longer)), -379);
    // The failure carries the refused name whole, not cut to the catalog's length.
    EXPECT_EQ(last_.argument, longer);
    EXPECT_EQ(run(c.statement(far)), -379);
    EXPECT_EQ(run(c.statement(longest)), 0) << last_.argument;
    // The cases share one 18-byte name, so what a case made must go before the next. All the
    // statements are tried whatever the case was, and their results are ignored because those that
    // do not apply fail.
    for (const char* undo : {"drop table nnnnnnnnnnnnnnnnnn", "drop view nnnnnnnnnnnnnnnnnn",
                             "drop synonym nnnnnnnnnnnnnnnnnn", "drop table c",
                             "drop index nnnnnnnnnnnnnnnnnn",
                             "alter table t drop constraint nnnnnnnnnnnnnnnnnn",
                             "alter table t drop nnnnnnnnnnnnnnnnnn"})
      run(undo);
  }
  std::vector<std::string> rows;
  // Confirms that the undo statements left no table, view or synonym of the long name behind.
  ASSERT_EQ(query("select count(*) from systables where tabname = 'nnnnnnnnnnnnnnnnnn'", &rows), 0);
  EXPECT_EQ(be32(rows[0], 0), 0);
}

}  // namespace
