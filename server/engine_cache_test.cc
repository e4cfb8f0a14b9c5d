// The statement cache: a text prepared again takes the statement freed
// before, and after anything that may change what the text means it gives
// what a connection without a cache gives.
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "server/engine_internal.h"
#include "server/engine_testing.h"

namespace {

class EngineCacheTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(run("create table t (a integer, b char(4))"), 0);
    ASSERT_EQ(run("insert into t values (1, 'one')"), 0);
  }

  // The statement of a text and whether the engine made it anew (SQLite has
  // never run it); false when the prepare fails.
  bool prepare(qvs_engine* e, const std::string& text, qvs_prepared** p, qvs_statement_info* info,
               bool* anew) {
    if (!qvs_engine_prepare(e, text, p, info, &last_)) return false;
    *anew = (*p)->st == nullptr || sqlite3_stmt_status((*p)->st, SQLITE_STMTSTATUS_RUN, 0) == 0;
    return true;
  }

  // What a text gives on an engine: its description and rows (the stored
  // forms in hex), or its error code.
  std::string outcome(qvs_engine* e, const std::string& text, bool* anew) {
    qvs_prepared* p = nullptr;
    qvs_statement_info info;
    *anew = true;
    if (!prepare(e, text, &p, &info, anew)) return "error " + std::to_string(qvs_error(last_.id).code);
    std::string all = "type " + std::to_string(info.statement_type) + ":";
    for (const qvs_engine_column& c : info.columns)
      all += " " + c.name + "/" + std::to_string(c.type) + "/" + std::to_string(c.length);
    bool ok = true;
    if (info.returns_rows) {
      ok = qvs_engine_start(p, false, &last_);
      std::string row;
      int got = 0;
      while (ok && (got = qvs_engine_next(p, &row, &last_)) == 1) {
        all += " [" + hex(row) + "]";
        row.clear();
      }
      ok = ok && got == 0;
    } else {
      qvs_exec_result r;
      ok = qvs_engine_execute(p, &r, &last_);
      if (ok) all += " rows " + std::to_string(r.rows);
    }
    if (!ok) all += " error " + std::to_string(qvs_error(last_.id).code);
    qvs_engine_free(p);
    return all;
  }

  qvs_engine* open_other(const qvs_engine_context& ctx) {
    qvs_db_info info;
    qvs_failure f;
    qvs_engine* other = nullptr;
    EXPECT_TRUE(qvs_db_open(&store_, name_, &info, &f));
    EXPECT_TRUE(qvs_engine_open(&store_, name_, info, ctx, &other, &f)) << qvs_error(f.id).code;
    return other;
  }
  void close_other(qvs_engine* other) {
    qvs_engine_close(other);
    qvs_db_close(&store_, name_);
  }
};

TEST_F(EngineCacheTest, TextPreparedAgainTakesTheStatementFreedBefore) {
  bool anew = false;
  std::string first = outcome(engine_, "select a, b from t", &anew);
  EXPECT_TRUE(anew);
  std::string again = outcome(engine_, "select a, b from t", &anew);
  EXPECT_FALSE(anew);
  EXPECT_EQ(again, first);
  // Values bound before are not bound still: a placeholder without a value
  // of its own is refused as before.
  EXPECT_EQ(run("insert into t values (?, ?)", {int_value(2), char_value("two")}), 0);
  EXPECT_NE(run("insert into t values (?, ?)"), 0);
  EXPECT_EQ(outcome(engine_, "select a from t where a = 2", &anew).find("error"), std::string::npos);
}

// Each case runs the text (kept by the cache), then its steps; after them the
// text gives what a connection without the cache gives, made anew, unless
// nothing changed its meaning. Steps: a statement; "text": the text run
// again; "begin", "rollback": the transaction; "other:..." a statement of
// another connection; "env:NAME=VALUE" the client's environment.
struct cache_case {
  const char* name;
  const char* text;
  std::vector<std::string> steps;
  bool anew;     // the text's statement is made anew after the steps
  bool differs;  // ... and gives other than before them
};

const cache_case kCases[] = {
    {"rows written do not change the text", "select * from t",
     {"insert into t values (2, 'two')", "delete from t where a = 1"}, false, true},
    {"a column added", "select * from t", {"alter table t add (c integer)"}, true, true},
    {"a column dropped", "select * from t", {"alter table t drop (b)"}, true, true},
    {"a column renamed", "select * from t", {"rename column t.b to bee"}, true, true},
    {"the table dropped", "select * from t", {"drop table t"}, true, true},
    {"the table made again with other columns", "select * from t",
     {"drop table t", "create table t (x char(8), y smallint)", "insert into t values ('eight', 8)"},
     true, true},
    {"a unique index made", "insert into t values (2, 'two')",
     {"delete from t where a = 2", "create unique index t_a on t (a)",
      "insert into t values (2, 'x')"},
     true, true},
    {"the catalog written", "select * from t",
     {"update syscolumns set colname = 'zz' where colname = 'b'"}, true, true},
    {"a column added in a transaction rolled back", "select * from t",
     {"begin", "alter table t add (c integer)", "text", "rollback"}, true, false},
    {"another connection makes the table again", "select * from t",
     {"other:drop table t", "other:create table t (x char(8))"}, true, true},
    {"another connection adds an index", "select * from t",
     {"other:create index t_b on t (b)"}, true, false},
    {"the client's environment changed", "select \"b\" from t", {"env:DELIMIDENT=y"}, true, true},
};

class EngineCacheCases : public EngineCacheTest, public ::testing::WithParamInterface<cache_case> {};

TEST_P(EngineCacheCases, TextGivesWhatAnUncachedConnectionGives) {
  const cache_case& c = GetParam();
  SCOPED_TRACE(c.name);
  bool anew = false;
  std::string before = outcome(engine_, c.text, &anew);
  qvs_engine* other = open_other(*qvs_engine_ctx(engine_));
  qvs_failure f;
  for (const std::string& step : c.steps) {
    if (step == "text") {
      outcome(engine_, c.text, &anew);
    } else if (step == "begin") {
      ASSERT_TRUE(qvs_engine_begin(engine_, &f));
    } else if (step == "rollback") {
      ASSERT_TRUE(qvs_engine_rollback(engine_, &f));
    } else if (step.rfind("other:", 0) == 0) {
      std::string got = outcome(other, step.substr(6), &anew);
      ASSERT_EQ(got.find("error"), std::string::npos) << step << ": " << got;
    } else if (step.rfind("env:", 0) == 0) {
      std::size_t eq = step.find('=');
      qvs_engine_ctx(engine_)->env[step.substr(4, eq - 4)] = step.substr(eq + 1);
    } else {
      ASSERT_EQ(run(step), 0) << step << ": " << last_.argument;
    }
  }
  close_other(other);
  std::string after = outcome(engine_, c.text, &anew);
  EXPECT_EQ(anew, c.anew);
  EXPECT_EQ(after != before, c.differs) << after;
  qvs_engine* fresh = open_other(*qvs_engine_ctx(engine_));
  EXPECT_EQ(after, outcome(fresh, c.text, &anew));
  close_other(fresh);
}

void PrintTo(const cache_case& c, std::ostream* os) { *os << c.name; }

// Each case is named by its words, joined by underscores.
std::string case_name(const ::testing::TestParamInfo<cache_case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Changes, EngineCacheCases, ::testing::ValuesIn(kCases), case_name);

}  // namespace
