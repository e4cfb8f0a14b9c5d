// The catalog load against the server stand-in: the model a table loads
// into, the statements it sends, and a failure at each of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "schemaedit/kord_catalog.h"
#include "schemaedit/kord_load_testing.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_sql.h"
#include "server/client_testing.h"
#include "sqltool/sqltool.h"
#include "schemaedit/kord_testing.h"

namespace {

using kord_testing::dump_model;
using kord_testing::logged_calls;
using lines = std::vector<std::string>;

// Checks the catalog load and the screens' catalog lookups end to end: every test creates a server
// from a list of SQL statements, connects the client to it and sets kord_full_server to match.
// Loads are compared as text dumps of the model, while a log placed between the readers and the
// client shows which calls were made and can make one of them fail. The model, the session and the
// SQL code are process-wide state, so tests reset them before a load and TearDown restores them.
// Lookups that should stay out of a log come before the logged_calls object is created.
const std::vector<std::string> kFullSchema = {
    "create database logged with log",
    "create table region (country char(2), code smallint, name varchar(30,4) not null, "
    "primary key (country, code) constraint region_pk)",
    "create table shop (id serial(10) not null, country char(2) default 'nl', "
    "code smallint default 3, label char(20) default 'new shop', opened date default today, "
    "who char(8) default user, ratio float, small smallfloat, area decimal(8,2) default 1.25, "
    "price money(6), stamp datetime year to second default current year to second, "
    "span interval day(3) to second, note varchar(40,4), pic byte in blobs1, memo text in table, "
    "nc nchar(5), nv nvarchar(9) not null, "
    "since datetime year to day default datetime (2001-02-03) year to day, "
    "unique (label, opened) constraint shop_lu, primary key (id) constraint shop_pk, "
    "check (code > 0) constraint shop_ck, "
    // Its first 32-character line of text ends in a blank.
    "check (area >= 0 and label != 'a label that is long enough to span lines'), "
    "foreign key (country, code) references region (country, code) on delete cascade "
    "constraint shop_fk)",
    "create unique index shop_note on shop (note)",
    "create index shop_area on shop (area desc)",
    "create index shop_two on shop (label, ratio)",
    "create table rr (a integer) fragment by round robin in dbs1, dbs2",
    "create table ex (n integer) fragment by expression n < 10 in dbs1, n >= 10 in dbs2",
};

// The database is created without a log, so BEGIN WORK is refused here and the readers must work
// without a transaction. The schema has no fragmented tables and no blob columns.
const std::vector<std::string> kFileSchema = {
    "create database filedb",
    "create table dept (dno integer, dname char(10), unique (dno, dname) constraint dept_u)",
    "create table emp (eno serial, dno integer, ename char(10) default 'nobody', "
    "hired date default today, pay decimal(7,2) default 100.5, code smallint not null, "
    "note varchar(20), primary key (eno) constraint emp_pk, check (pay > 0) constraint emp_ck, "
    "foreign key (dno, ename) references dept (dno, dname) constraint emp_fk)",
    "create index emp_code on emp (code)",
};

// file_kind true makes the server kind that the tests connect to with full set to 0.
qvs_test_options options(bool file_kind, const std::vector<std::string>& schema) {
  qvs_test_options o;
  o.file_kind = file_kind;
  o.schema = schema;
  return o;
}

class KordLoad : public ::testing::Test {
 protected:
  // full must agree with the server's file_kind, because the readers choose their SQL by
  // kord_full_server: 16 index parts against 8, and the blob and fragment queries on the full
  // server.
  void connect(const QvServer& server, const char* target, int32_t full) {
    ASSERT_EQ(qvs_client_connect(server, target), "");
    kord_full_server = full;
    fresh_model();
  }
  // Puts the process back to the state before a load. The SQL code matters as much as the lists: a
  // code left pending makes kord_check_ref_column refuse at once, and an old last_code could pass
  // for the error of the next run.
  void fresh_model() {
    kord_free_lists();
    kord_reset_screens();
    kord_options = kord_table_options{};
    *sqli_thread_sqlcode() = 0;
    session.last_code = 0;
  }
  // The server kind and the ANSI flag are globals that outlive the fixture, so they return to the
  // values the other tests start from.
  void TearDown() override {
    kord_free_lists();
    kord_full_server = 1;
    session.ansi_database = 0;
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
  }
  // A lookup that finds no table also returns 0 and sets the id to -1, so the expectation here
  // catches failed calls, not unknown names. EXPECT is used because ASSERT cannot leave a function
  // that returns a value.
  int32_t tabid(const char* name) {
    int32_t id = -1;
    EXPECT_EQ(kord_find_tabid(name, &id), 0) << name;
    return id;
  }

 public:
  // Whether a transaction was open: COMMIT answers -255 when none is.
  static bool transaction_open() {
    // Asking has a side effect: an open transaction is committed by the question. The call goes to
    // the client directly, so it adds no line to a log that is in use, and the code it leaves is
    // cleared.
    int rc = kord_client_calls.commit();
    *sqli_thread_sqlcode() = 0;
    return rc == 0;
  }
};

// Every declared cursor and prepared statement freed, every open closed, in
// the log; the client keeps no record of them.
void expect_released(const lines& log, const std::string& context) {
  // opened counts opens minus closes for a cursor, while declared is a flag: 1 after a prepare or
  // declare, 0 after a free. A name made again after its free must therefore be freed again.
  std::map<std::string, int> opened, declared;
  for (const std::string& l : log) {
    // Lines of a single word, such as commit, name no statement or cursor.
    if (l.find(' ') == std::string::npos) continue;
    std::string word = l.substr(0, l.find(' '));
    std::string name = l.substr(word.size() + 1);
    // The name ends at the first colon or blank: "prepare dstmt: select ..." gives dstmt, and
    // "open lcur  <failed>" gives lcur.
    name = name.substr(0, name.find_first_of(": "));
    // A failed open leaves nothing to close, and the reader does not close it either.
    if (word == "open" && l.find("<failed>") == std::string::npos) ++opened[name];
    if (word == "close") --opened[name];
    // Failed calls count too, since the reader records a name before it makes the call and frees
    // it whatever the outcome.
    if (word == "prepare" || word == "declare") declared[name] = 1;
    if (word == "free") declared[name] = 0;
  }
  for (auto& [name, n] : opened) EXPECT_EQ(n, 0) << context << ": " << name << " left open";
  for (auto& [name, n] : declared) EXPECT_EQ(n, 0) << context << ": " << name << " not freed";
}

// Begin and its commit or rollback: balanced, none left open.
void expect_balanced(const lines& log, const std::string& context) {
  // A begin takes the depth from 0 to 1 and a commit or rollback takes it back. Nested work would
  // reach 2, and a commit without a begin -1; both fail at that line. "begin refused" does not
  // match, so on the file kind the depth must stay 0 throughout.
  int depth = 0;
  for (const std::string& l : log) {
    if (l == "begin") ++depth;
    if (l == "commit" || l == "rollback") --depth;
    EXPECT_TRUE(depth == 0 || depth == 1) << context << ": " << l;
  }
  EXPECT_EQ(depth, 0) << context;
}

// The expected dump of shop. The index shop_two spans two columns and appears on no column row,
// while the one-column indexes show U for the unique one and D for the other. The check without a
// name in the schema carries the generated name c101_5. In a key of several columns, head is the
// position of its first row, and for a foreign key the table and the cascade flag stand on that
// first row alone: the second row reads .code and cascade 0.
const char* const kShopModel =
    "columns:\n"
    "  1 id type 6 len 4 scale 0 nulls n\n"
    "  2 country type 0 len 2 scale 0 nulls y default L \"nl\"\n"
    "  3 code type 1 len 2 scale 0 nulls y default L \"3\"\n"
    "  4 label type 0 len 20 scale 0 nulls y default L \"new shop\"\n"
    "  5 opened type 7 len 4 scale 0 nulls y default T -\n"
    "  6 who type 0 len 8 scale 0 nulls y default U -\n"
    "  7 ratio type 3 len 8 scale 0 nulls y\n"
    "  8 small type 4 len 4 scale 0 nulls y\n"
    "  9 area type 5 len 8 scale 2 nulls y index shop_area D default L \"1.25\"\n"
    "  10 price type 8 len 6 scale 2 nulls y\n"
    "  11 stamp type 10 len 3594 scale 0 nulls y default C -\n"
    "  12 span type 14 len 2378 scale 0 nulls y\n"
    "  13 note type 13 len 40 scale 4 nulls y index shop_note U\n"
    "  14 pic type 11 len 56 scale 0 nulls y blob 0 \"blobs1\"\n"
    "  15 memo type 12 len 56 scale 0 nulls y\n"
    "  16 nc type 15 len 5 scale 0 nulls y\n"
    "  17 nv type 16 len 9 scale 0 nulls n\n"
    "  18 since type 10 len 2052 scale 0 nulls y default L \"2001-02-03\"\n"
    "unique:\n"
    "  *shop_lu named 1 column label head 1\n"
    "  *shop_lu named 1 column opened head 1\n"
    "checks:\n"
    "  *shop_ck named 1 \"code > 0\"\n"
    "  *c101_5 named 1 \"area >= 0 and label != 'a label that is long enough to span lines'\"\n"
    "defaults:\n"
    "  country L \"nl\"\n"
    "  code L \"3\"\n"
    "  label L \"new shop\"\n"
    "  opened T -\n"
    "  who U -\n"
    "  area L \"1.25\"\n"
    "  stamp C -\n"
    "  since L \"2001-02-03\"\n"
    "primary:\n"
    "  *shop_pk named 1 column id head 1\n"
    "references:\n"
    "  *shop_fk named 1 column country head 1 -> region.country cascade 1\n"
    "  *shop_fk named 1 column code head 1 -> .code cascade 0\n";

// The statements of a table's load with two referencing columns: on the
// full server in a logged database, or on the file kind without one, where
// every BEGIN WORK is refused and nothing is committed.
lines expected_statements(bool full) {
  // The texts are compared character by character, so the tabs and runs of blanks in these
  // literals count.
  const std::string parts =
      full ? "select part1, part2, part3, part4, part5, part6, part7, part8, \tpart9, part10, "
             "part11, part12, part13, part14, part15, part16 from \tquorvane.sysindexes where "
             "idxname = ? and tabid = ?;"
           : "select part1, part2, part3, part4, part5, part6, part7, part8 \tfrom "
             "quorvane.sysindexes where idxname = ? and tabid = ?;";
  const std::string keys =
      "prepare c1: select constrname, idxname from quorvane.sysconstraints where tabid = ? and "
      "constrtype = ?";
  const std::string column_name =
      "execute:  select colname from quorvane . syscolumns where tabid = ? and colno = ?";
  // One inner list per reader, in the order they run: columns, indexes, defaults, unique keys,
  // checks, primary key, references. The unique and primary readers send the same two texts and
  // differ in the constraint type bound to the second parameter.
  std::vector<lines> readers = {
      {full ? "declare lcur:  select colname , colno , coltype , collength , colmin from "
              "quorvane . syscolumns where tabid = ? order by colno"
            : "declare lcur2:  select colname , colno , coltype , collength from quorvane . "
              "syscolumns where tabid = ? order by colno"},
      {"declare icur:  select idxname , idxtype , part1 , part2 from quorvane . sysindexes "
       "where tabid = ?"},
      {"prepare dstmt: select colno, type, default from quorvane.sysdefaults where tabid = ?;"},
      {keys, "prepare c2: " + parts},
      {"prepare stmt1: select constrname, constrid from quorvane.sysconstraints where tabid = ? "
       "and constrtype = 'C'",
       "prepare stmt2: select count(*) from quorvane.syschecks where constrid = ? and type = "
       "'T';",
       "prepare stmt3: select seqno, checktext from quorvane.syschecks where constrid = ? and "
       "type = 'T' order by seqno;"},
      {keys, "prepare c2: " + parts},
      {"prepare r1: select idxname, constrname, primary, ptabid, delrule from "
       "quorvane.sysconstraints c, quorvane.sysreferences r where c.tabid = ? and c.constrtype "
       "= 'R' and c.constrid = r.constrid;",
       "execute:  select idxname from quorvane . sysconstraints where constrid = ?",
       "prepare r2: " + parts,
       "execute:  select tabname from quorvane . systables where tabid = ?", column_name,
       column_name}};
  if (full) {
    // The full server also looks up the space of blob columns; this cursor belongs to the columns
    // reader, so it goes into the first list and not into a new one.
    readers[0].push_back(
        "declare lbcur:  select spacename from quorvane . sysblobs where tabid = ? and colno = ?");
    // Fragments are read on the full server only, by two more readers after the references.
    readers.push_back({"prepare rstmt: select dbspace from quorvane.sysfragments where"
                       "                         tabid = ? and strategy = 'R';"});
    readers.push_back({"prepare xstmt: select dbspace, exprtext from quorvane.sysfragments where"
                       "                         tabid = ? and strategy = 'E';"});
  }
  lines out;
  // Each reader tries to begin its own work. The full server gives 19 statements and nine begin
  // and commit pairs, 37 lines; the file kind gives 16 statements and seven refused begins, 23
  // lines.
  for (const lines& reader : readers) {
    out.push_back(full ? "begin" : "begin refused");
    out.insert(out.end(), reader.begin(), reader.end());
    if (full) out.push_back("commit");
  }
  return out;
}

// The counterpart of kShopModel for the file kind. The index emp_code is a plain one, hence D on
// its column, and the reference to dept has two rows with the table named on the first.
const char* const kEmpModel =
    "columns:\n"
    "  1 eno type 6 len 4 scale 0 nulls y\n"
    "  2 dno type 2 len 4 scale 0 nulls y\n"
    "  3 ename type 0 len 10 scale 0 nulls y default L \"nobody\"\n"
    "  4 hired type 7 len 4 scale 0 nulls y default T -\n"
    "  5 pay type 5 len 7 scale 2 nulls y default L \"100.5\"\n"
    "  6 code type 1 len 2 scale 0 nulls n index emp_code D\n"
    "  7 note type 13 len 20 scale 0 nulls y\n"
    "checks:\n"
    "  *emp_ck named 1 \"pay > 0\"\n"
    "defaults:\n"
    "  ename L \"nobody\"\n"
    "  hired T -\n"
    "  pay L \"100.5\"\n"
    "primary:\n"
    "  *emp_pk named 1 column eno head 1\n"
    "references:\n"
    "  *emp_fk named 1 column dno head 1 -> dept.dno cascade 0\n"
    "  *emp_fk named 1 column ename head 1 -> .dname cascade 0\n";

struct table_case {
  const char* name;
  std::string model;
  // The strategy the load should leave in kord_options: 1 for round robin, 2 for expression, 3 for
  // the tables here without fragments.
  int32_t strategy;
  bool statements;  // the table whose statements are compared
};

// Each table loads into its model; the first one sends the expected
// statements; everything made is released and no transaction stays open.
void expect_loads(const std::vector<table_case>& cases, bool full) {
  for (const table_case& c : cases) {
    int32_t id = -1;
    // Looked up before the log is installed, so that the log holds the calls of the load alone.
    ASSERT_EQ(kord_find_tabid(c.name, &id), 0) << c.name;
    kord_free_lists();
    kord_reset_screens();
    kord_options = kord_table_options{};
    // Taken before the load and compared after it, this count shows records the client still
    // holds, which the log by itself cannot prove.
    int32_t records = kord_testing::client_records();
    logged_calls calls;
    ASSERT_EQ(kord_load_table(id), 0) << c.name;
    EXPECT_EQ(dump_model(), c.model) << c.name;
    EXPECT_EQ(kord_options.strategy, c.strategy) << c.name;
    EXPECT_EQ(kord_kind, KORD_COLUMNS);
    // After a load each of the eight screens must stand on its first row, or on none when its list
    // is empty.
    for (int32_t kind = 0; kind < 8; ++kind)
      EXPECT_EQ(kord_screens[kind].current, kord_screens[kind].first) << kind;
    // The expected list fits a table with a two-column foreign key and, on the full server, blob
    // columns, so it is compared for shop and emp only.
    if (c.statements) {
      EXPECT_EQ(kord_testing::statements(calls.log.lines), expected_statements(full));
    }
    expect_released(calls.log.lines, c.name);
    expect_balanced(calls.log.lines, c.name);
    EXPECT_EQ(kord_testing::client_records(), records) << c.name;
    EXPECT_FALSE(KordLoad::transaction_open()) << c.name;
  }
}

// The three tables cover the three strategies: shop has no fragments, rr is fragmented by round
// robin and ex by expression. Only the fragmented ones dump a fragment section, since empty kinds
// are left out.
TEST_F(KordLoad, FullServerTablesLoadAsTheCatalogHoldsThem) {
  QvServer server(options(false, kFullSchema));
  connect(server, "logged@qvlocal", 1);
  expect_loads(
      {{"shop", kShopModel, 3, true},
       {"rr", "columns:\n  1 a type 2 len 4 scale 0 nulls y\nround robin:\n  dbs1\n  dbs2\n", 1,
        false},
       {"ex",
        "columns:\n  1 n type 2 len 4 scale 0 nulls y\nexpression:\n  dbs1 \"n < 10\"\n"
        "  dbs2 \"n >= 10\"\n",
        2, false}},
      true);
}

// Connecting with full 0 selects the texts with eight index parts. Both tables keep strategy 3, as
// the fragment readers do not run.
TEST_F(KordLoad, FileKindTablesLoadWithEightPartsAndNoFragments) {
  QvServer server(options(true, kFileSchema));
  connect(server, "filedb@qvlocal", 0);
  expect_loads(
      {{"emp", kEmpModel, 3, true},
       {"dept",
        "columns:\n  1 dno type 2 len 4 scale 0 nulls y\n  2 dname type 0 len 10 scale 0 nulls "
        "y\nunique:\n  *dept_u named 1 column dno head 1\n  *dept_u named 1 column dname head "
        "1\n",
        3, false}},
      false);
}

// A failure at each call of the load stops it there with its status: the
// calls after it only release what was made, no reader follows, nothing is
// left open and the work begun is rolled back.
TEST_F(KordLoad, AFailureAtEachCallStopsTheLoadThere) {
  QvServer server(options(false, kFullSchema));
  connect(server, "logged@qvlocal", 1);
  for (const char* table : {"shop", "ex"}) {
    int32_t id = tabid(table);
    // Pass n makes the nth counted call fail. All passes share one connection, so something left
    // behind by one pass would also disturb the next.
    int32_t n = 1;
    for (;; ++n) {
      fresh_model();
      int32_t records = kord_testing::client_records();
      logged_calls calls(n);
      int32_t result = kord_load_table(id);
      const lines& log = calls.log.lines;
      std::string context = std::string(table) + " at call " + std::to_string(n);
      // Ends the loop: if a load makes 60 counted calls, pass 61 meets no failure and must
      // succeed.
      if (calls.log.calls < n) {  // the load made fewer calls: no failure
        EXPECT_EQ(result, 0) << context;
        break;
      }
      EXPECT_EQ(result, -1) << context;
      // The log's default fail_status. It must still be there after the closes, frees and
      // rollback, which is why the reader saves and restores the codes in end().
      EXPECT_EQ(session.last_code, -243) << context;
      EXPECT_EQ(kord_sql_status(), -243) << context;
      // Finds the failed call; the lines after it may be releases or a rollback, and nothing else.
      size_t at = 0;
      while (at < log.size() && log[at].find("<failed>") == std::string::npos) ++at;
      ASSERT_LT(at, log.size()) << context;
      for (size_t i = at + 1; i < log.size(); ++i)
        EXPECT_TRUE(log[i].rfind("close ", 0) == 0 || log[i].rfind("free ", 0) == 0 ||
                    log[i] == "rollback")
            << context << ": " << log[i];
      expect_released(log, context);
      expect_balanced(log, context);
      EXPECT_EQ(kord_testing::client_records(), records) << context;
      EXPECT_FALSE(transaction_open()) << context;
    }
    // Guards against a loop that ends too soon. The loop stops one past the last counted call, so
    // n above 40 means the load made at least 40 of them.
    EXPECT_GT(n, 40) << table;
  }
}

// How many allocations may still succeed. It is lowered before the test, so with 3 the first three
// succeed and the fourth, at -1, gets a null pointer, as do those after it.
int32_t allocations_left = 0;
void* counted_calloc(size_t n, size_t size) {
  return --allocations_left < 0 ? nullptr : std::calloc(n, size);
}

// Memory that runs out at each allocation of the model stops the load with
// -837 shown, and releases and rolls back as a failed call does.
TEST_F(KordLoad, MemoryRunningOutStopsTheLoad) {
  QvServer server(options(false, kFullSchema));
  connect(server, "logged@qvlocal", 1);
  int32_t id = tabid("shop");
  // Starts at 0, where the very first allocation fails.
  for (int32_t n = 0;; ++n) {
    fresh_model();
    logged_calls calls;
    allocations_left = n;
    // Installed around the load alone, so allocations made by the test's own calls are not
    // counted.
    kord_test_set_calloc(counted_calloc);
    int32_t result = kord_load_table(id);
    kord_test_set_calloc(nullptr);
    std::string context = "allocation " + std::to_string(n);
    // A count that is not negative means that no allocation was refused. This first happens when n
    // equals the number of allocations the load makes, so the next check asks for more than 50.
    if (allocations_left >= 0) {
      EXPECT_EQ(result, 0) << context;
      EXPECT_GT(n, 50);
      break;
    }
    EXPECT_EQ(result, -1) << context;
    EXPECT_EQ(session.last_code, KORD_NO_MEMORY) << context;
    expect_released(calls.log.lines, context);
    expect_balanced(calls.log.lines, context);
    // The rollback comes last because end() frees the cursors and statements before it closes the
    // work.
    EXPECT_EQ(calls.log.lines.back(), "rollback") << context;
  }
}

// During an alteration the lock's transaction is open: the readers and the
// screen checks begin no work of their own and commit nothing.
TEST_F(KordLoad, TheLockTransactionSurvivesTheLoadAndTheChecks) {
  QvServer server(options(false, kFullSchema));
  connect(server, "logged@qvlocal", 1);
  // Both ids are read before the lock, while no transaction is open.
  int32_t shop = tabid("shop"), region = tabid("region");
  // Begins the transaction that must last until the unlock.
  ASSERT_EQ(kord_lock_table("shop"), 0);
  {
    logged_calls calls;
    ASSERT_EQ(kord_load_table(shop), 0);
    int32_t colno = 0;
    EXPECT_EQ(kord_check_ref_column(region, "code", &colno), 0);
    EXPECT_EQ(colno, 2);
    // A column that is not found is an answer shown to the user, not an SQL failure; the check
    // clears the code, so the lookup that follows can run.
    EXPECT_EQ(kord_check_ref_column(region, "nosuch", &colno), -47095);
    EXPECT_EQ(session.last_code, -47095);
    int32_t id = 0;
    EXPECT_EQ(kord_find_tabid("region", &id), 0);
    EXPECT_EQ(id, region);
    EXPECT_EQ(kord_nchar_supported(), 1);
    // "begin refused" lines are allowed: the readers do try to begin, and the refusal tells them
    // to leave the transaction alone.
    for (const std::string& l : calls.log.lines)
      EXPECT_TRUE(l != "begin" && l != "commit" && l != "rollback") << l;
    EXPECT_EQ(dump_model(), kShopModel);
  }
  EXPECT_EQ(kord_unlock_table("shop"), 0);
  // The unlock must have ended the transaction, not just released the table.
  EXPECT_FALSE(transaction_open());
  // A lock that fails rolls back the work begun for it.
  EXPECT_EQ(kord_lock_table("nosuch"), -206);
  EXPECT_EQ(kord_sql_status(), -206);
  EXPECT_FALSE(transaction_open());
}

TEST_F(KordLoad, ScreenChecksOfTheCatalog) {
  QvServer server(options(false, kFullSchema));
  connect(server, "logged@qvlocal", 1);
  int32_t region = tabid("region");
  logged_calls calls;
  int32_t colno = 0;
  EXPECT_EQ(kord_check_ref_column(region, "name", &colno), 0);
  // The column's number in the catalog; name is the third column of region.
  EXPECT_EQ(colno, 3);
  EXPECT_EQ(kord_check_ref_column(region, "nosuch", &colno), -47095);
  EXPECT_EQ(kord_sql_status(), 0);
  EXPECT_EQ(kord_nchar_supported(), 1);
  // The lookup that finds no column still ends in commit, since nothing failed. The national
  // character probe begins no work, so it adds a single line.
  EXPECT_EQ(calls.log.lines,
            (lines{"begin",
                   "execute:  select colno from quorvane . syscolumns where tabid = ? and "
                   "colname = ?",
                   "commit", "begin",
                   "execute:  select colno from quorvane . syscolumns where tabid = ? and "
                   "colname = ?",
                   "commit", "execute:  select site from quorvane . systables where tabid = 91"}));
  // A pending SQL code refuses the check at once.
  calls.log.lines.clear();
  *sqli_thread_sqlcode() = -243;
  EXPECT_EQ(kord_check_ref_column(region, "name", &colno), -243);
  // Not even a begin is logged, as the pending code is tested before anything else.
  EXPECT_TRUE(calls.log.lines.empty());
  // A failed query: its status, shown, and the work rolled back.
  *sqli_thread_sqlcode() = 0;
  // The call counter runs on for the life of the log, so one more than its present value picks the
  // next counted call.
  calls.log.fail_at = calls.log.calls + 1;
  EXPECT_EQ(kord_check_ref_column(region, "name", &colno), -243);
  EXPECT_EQ(session.last_code, -243);
  EXPECT_EQ(calls.log.lines.back(), "rollback");
  // A failed probe is no NCHAR, and leaves no code behind.
  calls.log.fail_at = calls.log.calls + 1;
  EXPECT_EQ(kord_nchar_supported(), 0);
  EXPECT_EQ(kord_sql_status(), 0);
}

TEST_F(KordLoad, NationalCharactersOnTheFileKind) {
  QvServer server(options(true, kFileSchema));
  connect(server, "filedb@qvlocal", 0);
  logged_calls calls;
  // The file kind asks for dirpath where the full server asks for site; a row found by either
  // means yes.
  EXPECT_EQ(kord_nchar_supported(), 1);
  EXPECT_EQ(calls.log.lines,
            (lines{"execute:  select dirpath from quorvane . systables where tabid = 91"}));
}

// In an ANSI database a table named without owner is the login user's own;
// a typed owner is matched exactly.
TEST_F(KordLoad, TheOwnerOfATableLookup) {
  QvServer server(options(false, {"create database ansidb with log mode ansi",
                                  "create table \"zother\".t (a integer)", "create table mine (b integer)",
                                  "create table \"a_b\".u (a integer)", "commit work"}));
  connect(server, "ansidb@qvlocal", 1);
  char login[64] = "";
  ASSERT_EQ(sqli_login_name(login), 0);
  int32_t other = -1, mine = -1, id = 0;
  ASSERT_EQ(kord_find_tabid("zother.t", &other), 0);
  // A return of 0 does not prove that the table exists, so the id itself is checked.
  ASSERT_GT(other, 0);
  // The ANSI flag in the session is still 0 here although the database was created in that mode;
  // the lookup goes by the flag, which the test sets by hand below.
  ASSERT_EQ(kord_find_tabid("t", &id), 0);  // outside ANSI mode any owner
  EXPECT_EQ(id, other);
  session.ansi_database = 1;
  EXPECT_EQ(kord_find_tabid("t", &id), 0);  // not the login user's
  // The id of -1 with a return of 0 is how a lookup says that no table matched.
  EXPECT_EQ(id, -1);
  ASSERT_EQ(kord_find_tabid("mine", &mine), 0);
  EXPECT_GT(mine, 0);
  EXPECT_EQ(kord_find_tabid((std::string(login) + ".mine").c_str(), &id), 0);
  EXPECT_EQ(id, mine);
  // Were the owner used as a LIKE pattern, a%b would match the existing owner a_b and return its
  // table.
  EXPECT_EQ(kord_find_tabid("a%b.u", &id), 0);  // no pattern in a typed owner
  EXPECT_EQ(id, -1);
  EXPECT_EQ(kord_find_tabid("a_b.u", &id), 0);
  EXPECT_GT(id, 0);
}

}  // namespace
