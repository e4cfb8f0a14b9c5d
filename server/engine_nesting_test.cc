// Statements nested deeper than the translator reads fail with -383 and leave
// the engine usable; those within the bound run.
#include <string>
#include <vector>

#include "server/engine_testing.h"
#include "server/sql_translate.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A statement of one kind of nesting, n levels deep.
struct nesting_case {
  const char* kind;
  std::string (*statement)(int n);
};

const nesting_case kNestings[] = {
    {"parentheses",
     [](int n) { return "select " + repeat("(", n) + "k" + repeat(")", n) + " from t"; }},
    {"signs", [](int n) { return "select " + repeat("- ", n) + "k from t"; }},
    {"nots", [](int n) { return "select k from t where " + repeat("not ", n) + "k = 1"; }},
    {"subqueries",
     [](int n) {
       return "select k from t where " + repeat("k in (select k from t where ", n) + "k = 1" +
              repeat(")", n);
     }},
    {"check conditions",
     [](int n) {
       return "create table c (x integer check (" + repeat("(", n) + "x > 0" + repeat(")", n) +
              "))";
     }},
    {"conditions of an update",
     [](int n) { return "update t set k = 2 where " + repeat("(", n) + "k = 1" + repeat(")", n); }},
};

TEST_F(EngineTest, NestingDeeperThanTheBoundIsRefusedAndTheRestRuns) {
  ASSERT_EQ(run("create table t (k integer)"), 0);
  ASSERT_EQ(run("insert into t values (1)"), 0);
  auto outcome = [this](const std::string& text) {
    std::vector<std::string> rows;
    return text.rfind("select", 0) == 0 ? query(text, &rows) : run(text);
  };
  for (const nesting_case& c : kNestings) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(outcome(c.statement(10)), 0) << last_.argument;
    run("drop table c");
    // SQLite's parser holds less than the bound; the refusal is the same.
    for (int deep : {QVS_MAX_NESTING / 2, QVS_MAX_NESTING + 1, 100000})
      EXPECT_EQ(outcome(c.statement(deep)), -383) << deep;
  }
  std::vector<std::string> rows;
  ASSERT_EQ(query("select count(*) from t", &rows), 0);
  EXPECT_EQ(be32(rows[0], 0), 1);
}

}  // namespace
