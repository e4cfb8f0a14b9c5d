// The engine's catalog look-ups stay prepared between statements: each
// statement still sees the catalog as it is, changed on this connection or
// on another one.
#include <string>
#include <vector>

#include "server/engine_testing.h"

namespace {

class CatalogKept : public EngineTest {
 protected:
  // The column names of SELECT * FROM table, or the error code as a name.
  std::vector<std::string> columns(const std::string& table) {
    qvs_prepared* p = nullptr;
    qvs_statement_info info;
    if (!qvs_engine_prepare(engine_, "select * from " + table, &p, &info, &last_))
      return {std::to_string(qvs_error(last_.id).code)};
    qvs_engine_free(p);
    std::vector<std::string> names;
    for (const qvs_engine_column& c : info.columns) names.push_back(c.name);
    return names;
  }
  // Runs a statement on a second connection to the database.
  int run_elsewhere(const std::string& sql) {
    qvs_engine* other = nullptr;
    qvs_db_info info;
    qvs_failure f;
    if (!qvs_db_open(&store_, name_, &info, &f)) return -1;
    if (!qvs_engine_open(&store_, name_, info, ctx_, &other, &f)) {
      qvs_db_close(&store_, name_);
      return -1;
    }
    qvs_prepared* p = nullptr;
    qvs_statement_info si;
    qvs_exec_result r;
    bool ok = qvs_engine_prepare(other, sql, &p, &si, &f) && qvs_engine_execute(p, &r, &f);
    qvs_engine_free(p);
    qvs_engine_close(other);
    qvs_db_close(&store_, name_);
    return ok ? 0 : qvs_error(f.id).code;
  }
};

TEST_F(CatalogKept, EachStatementSeesTheCatalogAsItIs) {
  struct step {
    const char* ddl;
    bool elsewhere;  // run on a second connection
    const char* table;
    std::vector<std::string> names;
  };
  const step steps[] = {
      {"create table t (a integer)", false, "t", {"a"}},
      {"alter table t add (b char(4))", false, "t", {"a", "b"}},
      {"create index ti on t (a)", false, "t", {"a", "b"}},
      {"alter table t drop (a)", true, "t", {"b"}},
      {"drop table t", true, "t", {"-206"}},
      {"create table t (c date, d integer)", true, "t", {"c", "d"}},
      {"create synonym s for t", false, "s", {"c", "d"}},
      {"create synonym s2 for s", false, "s2", {"c", "d"}},
      {"alter table t drop (d)", true, "s2", {"c"}},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.ddl);
    ASSERT_EQ(s.elsewhere ? run_elsewhere(s.ddl) : run(s.ddl), 0);
    EXPECT_EQ(columns(s.table), s.names);
  }
}

}  // namespace
