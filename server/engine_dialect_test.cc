// The dialect onto SQLite: quoting, MATCHES and LIKE, CHAR comparisons, other
// databases and servers, the monitoring database, owners, temporary tables,
// and rows put as an insert cursor puts them.
#include "server/engine_internal.h"
#include "server/engine_testing.h"
#include "server/sql_functions.h"

namespace {

// Runs statements of the dialect on a real engine and compares the rows or error codes that come
// back. Tests on the Dialect fixture start from one table of three rows, while FileKind and Ansi
// open a database of another kind or log mode and start without that table. Rows arrive as packed
// bytes in their stored forms, so the checks read integers and substrings at fixed offsets. A
// failing statement shows as its negative code, which lets one expectation cover both outcomes.
class Dialect : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(run("create table items (id integer, name char(10), note varchar(20))"), 0);
    ASSERT_EQ(run("insert into items values (1, 'Bolt', 'steel')"), 0);
    ASSERT_EQ(run("insert into items values (2, 'nut', 'Brass')"), 0);
    ASSERT_EQ(run("insert into items values (3, 'washer', null)"), 0);
  }
  // The integers of the first column of a query's rows.
  std::vector<int32_t> ids(const std::string& sql, const std::vector<qvs_value>& values = {}) {
    std::vector<std::string> rows;
    std::vector<int32_t> out;
    int rc = query(sql, &rows, values);
    // A failure becomes a list of one negative number, so {-206} in an expectation means the
    // statement failed with -206. This works because the ids and counts used here are not
    // negative.
    if (rc != 0) return {rc};
    // Reads four big-endian bytes at offset 0, so the first selected column must be an INTEGER or
    // a count.
    for (const std::string& r : rows) out.push_back(be32(r, 0));
    return out;
  }
};

using ids_t = std::vector<int32_t>;

// Ids 1, 2 and 3 are Bolt, nut and washer; some wants are counts or codes instead. Grouping by id
// > 1 gives groups of one row and two rows, and HAVING keeps the second, hence {2}. The name 'nut
// ' finds 'nut' because trailing blanks do not count in CHAR comparisons.
TEST_F(Dialect, QueriesAsATable) {
  struct {
    const char* sql;
    ids_t want;
  } cases[] = {
      {"select id from items where name = 'nut   '", {2}},
      {"select id from items where name matches '[Bw]*' order by id desc", {3, 1}},
      {"select id from items where name matches '?ut'", {2}},
      {"select id from items where name like 'b%'", {}},
      {"select id from items where name like 'B%' or note like '%ss'", {1, 2}},
      {"select id from items where note is null", {3}},
      {"select id from items where \"nut\" = name", {2}},
      {"select count(*) from items where id in (select id from items where id > 1)", {2}},
      {"select id from items i where exists (select 1 from items j where j.id = i.id + 1)",
       {1, 2}},
      {"select id from items where id = 1 union select id + 10 from items where id = 2 "
       "order by 1",
       {1, 12}},
      {"select count(*) from items group by id > 1 having count(*) > 1", {2}},
      {"select id, name n from items order by n", {1, 2, 3}},
      {"select first 2 id from items order by id desc", {3, 2}},
      {"select distinct 7 from items", {7}},
      {"select alexandr.items.id from alexandr.items where alexandr.items.id = 2", {2}},
      {"select id from someone.items", {-206}},
      {"select id from items where length(name) = 3", {2}},
      {"select id from items where id = ? + 1", {2}},
      {"select id from items where mod(id, 2) = 0", {2}},
      {"select id from items where id * 1.5e1 = 30 and 2.5E-1 < 1", {2}},
      {"select id from shop:items where id = 3", {3}},
      {"select id from shop@qvlocal:items where id = 3", {3}},
      {"select id from shop@faraway:items", {-908}},
      {"select id from items where", {-201}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<qvs_value> values;
    // The text "? +" marks the one case with a placeholder; with 1 bound it asks for id = 1 + 1
    // and finds 2.
    if (std::string(c.sql).find("? +") != std::string::npos) values.push_back(int_value(1));
    EXPECT_EQ(ids(c.sql, values), c.want);
  }
}

TEST_F(Dialect, DoubleQuotesAreNamesUnderDelimident) {
  // Set on the open engine's own context, so it must take effect without reopening. The second
  // query below finds row 2 when the variable is not set; here "nut" is a column that does not
  // exist, hence -217.
  qvs_engine_ctx(engine_)->env["DELIMIDENT"] = "y";
  EXPECT_EQ(ids("select \"id\" from \"items\" where \"name\" = 'nut'"), (ids_t{2}));
  EXPECT_EQ(ids("select id from items where \"nut\" = name"), (ids_t{-217}));
}

// A pattern must cover the whole text: 'a*b' fails on abcbd because d is left over. '*b?' succeeds
// there only if the star tries again after the first b, which is followed by cbd, and settles on
// the last b with d for the question mark. A bracket left open matches nothing here.
TEST_F(Dialect, MatchesPatterns) {
  struct {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {{"abc", "a*", true},     {"abc", "*c", true},      {"abc", "a?c", true},
               {"abc", "a?", false},    {"abc", "[a-b]bc", true}, {"abc", "[^a]bc", false},
               {"a*c", "a\\*c", true},  {"abc", "a\\*c", false},  {"", "*", true},
               {"abc", "abc*", true},   {"ab", "[ab][ab]", true}, {"abc", "[abc", false},
               {"abcbd", "*b?", true},  {"abcbd", "a*b", false},  {"abab", "*ab*ab", true},
               {"aXbXc", "a*X*c", true}, {"", "?", false},       {"ab", "ab?", false},
               {"xaby", "*[ab]b*", true}, {"a\\", "a\\\\", true},
               // Many stars over a long text that does not match end in time.
               {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                "*a*a*a*a*a*a*a*a*a*a*a*a*b", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.pattern);
    EXPECT_EQ(qvs_matches(c.text, c.pattern, '\\'), c.match);
  }
}

TEST_F(Dialect, OtherDatabasesAreAttachedByName) {
  qvs_db_info info;
  info.owner = "alexandr";
  qvs_failure f;
  // The store's record of the database comes first, then the engine's part of it; both must exist
  // before it can be opened.
  ASSERT_TRUE(qvs_db_create(&store_, "depot", info, &f));
  ASSERT_TRUE(qvs_engine_create_db(&store_, "depot", info, ctx_, &f));
  qvs_engine* depot = nullptr;
  ASSERT_TRUE(qvs_db_open(&store_, "depot", &info, &f));
  ASSERT_TRUE(qvs_engine_open(&store_, "depot", info, ctx_, &depot, &f));
  // The helpers work on engine_, so swapping the pointers makes them run in depot. The second swap
  // must follow before the queries, which are to reach depot from the first database.
  std::swap(depot, engine_);
  ASSERT_EQ(run("create table stock (id integer, qty smallint)"), 0);
  ASSERT_EQ(run("insert into stock values (2, 40)"), 0);
  std::swap(depot, engine_);
  // Only stock row 2 has a partner in items, and 2 + 40 gives 42.
  EXPECT_EQ(ids("select s.id + qty from depot:stock s, items i where s.id = i.id"), (ids_t{42}));
  EXPECT_EQ(ids("select count(*) from depot@qvlocal:quorvane.systables where tabname = 'stock'"),
            (ids_t{1}));
  // Columns qualified with the database, as the catalog displays write them.
  EXPECT_EQ(ids("select count(*) from depot@qvlocal:quorvane.systables, "
                "depot@qvlocal:quorvane.syscolumns where "
                "depot@qvlocal:quorvane.systables.tabname = 'stock' and "
                "depot@qvlocal:quorvane.syscolumns.tabid = depot@qvlocal:quorvane.systables.tabid"),
            (ids_t{2}));
  EXPECT_EQ(ids("select depot:stock.id from depot:stock, items where depot:stock.id = items.id"),
            (ids_t{2}));
  // The qualifier names a real table, but one that is not in the FROM clause, so the column is
  // unknown (-217). An unknown server in the next query gives -908 instead.
  EXPECT_EQ(ids("select shop:items.id from depot:stock"), (ids_t{-217}));
  EXPECT_EQ(ids("select depot@elsewhere:stock.id from depot:stock"), (ids_t{-908}));
  // The synonym lives in the current database while its base table is in the other one, so the
  // query has to attach depot by itself.
  ASSERT_EQ(run("create synonym far for depot:stock"), 0);
  EXPECT_EQ(ids("select id from far"), (ids_t{2}));
  qvs_engine_close(depot);
  qvs_db_close(&store_, "depot");
}

TEST_F(Dialect, TheMonitoringDatabase) {
  std::vector<std::string> rows;
  // Blanks around the colon and dots must not stop the parts from being read as one qualified
  // name.
  ASSERT_EQ(query(" select name , flags from dadevuvuz : quorvane . sysdbstab order by name",
                  &rows),
            0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 7), "rootdbs");
  ASSERT_EQ(query(" select partnum from dadevuvuz : quorvane . sysdatabases where name like ?",
                  &rows, {char_value("shop")}),
            0);
  ASSERT_EQ(rows.size(), 1u);
  // The bits above the lowest 20 must equal 1, so partnum lies from 0x100000 to 0x1FFFFF.
  EXPECT_EQ(be32(rows[0], 0) >> 20, 1);
  EXPECT_EQ(ids(" select count ( * ) from dadevuvuz : quorvane . sysdbstab where 1 = 1"),
            (ids_t{1}));
}

TEST_F(Dialect, TemporaryTablesFromASelect) {
  qvs_exec_result r;
  // The INTO TEMP select reports the rows it stored: ids 2 and 3, so 2. The table answers queries
  // by name and blocks a second one of that name (-310), yet has no row in systables.
  ASSERT_EQ(run("select id, name from items where id > 1 into temp big with no log", {}, &r), 0);
  EXPECT_EQ(r.rows, 2);
  EXPECT_EQ(ids("select id from big order by id"), (ids_t{2, 3}));
  EXPECT_EQ(ids("select count(*) from quorvane.systables where tabname = 'big'"), (ids_t{0}));
  EXPECT_EQ(run("create temp table big (a int)"), -310);
  EXPECT_EQ(run("drop table big"), 0);
  EXPECT_EQ(ids("select id from big"), (ids_t{-206}));
}

TEST_F(Dialect, RowsPutByAnInsertCursor) {
  qvs_prepared* p = nullptr;
  qvs_statement_info info;
  ASSERT_TRUE(qvs_engine_prepare(engine_, "insert into items values (?, ?, ?)", &p, &info, &last_));
  ASSERT_EQ(info.columns.size(), 3u);
  // The stored form is a four-byte integer 9, ten blank-padded characters, then a length byte 4
  // and its text. The explicit length keeps the zero bytes, and the literal is split because the c
  // of clip would otherwise be read as a hex digit of the escape.
  std::string row("\0\0\0\x09" "clip      " "\x04wire", 4 + 10 + 5);
  // A VARCHAR(20) takes 21 bytes in a row whatever its length, so a full row is 35 bytes.
  row.resize(4 + 10 + 21, '\0');
  qvs_exec_result r;
  ASSERT_TRUE(qvs_engine_bind_row(p, reinterpret_cast<const unsigned char*>(row.data()),
                                  row.size(), &last_));
  ASSERT_TRUE(qvs_engine_execute(p, &r, &last_));
  EXPECT_EQ(r.rows, 1);
  // 20 bytes are fewer than the 35 of a row, so the bind is refused; the statement must still take
  // the rows that follow.
  EXPECT_FALSE(qvs_engine_bind_row(p, reinterpret_cast<const unsigned char*>(row.data()), 20,
                                   &last_));
  // Later rows of the statement bind their own values: a long one, then a short one.
  const std::string more[] = {
      std::string("\0\0\0\x0a" "staple    " "\x14" "abcdefghijklmnopqrst", 4 + 10 + 21),
      std::string("\0\0\0\x0b" "tack      " "\x01z", 4 + 10 + 2)};
  // The short value after the 20-byte one shows that nothing of an earlier row stays bound.
  for (std::string next : more) {
    next.resize(4 + 10 + 21, '\0');
    ASSERT_TRUE(qvs_engine_bind_row(p, reinterpret_cast<const unsigned char*>(next.data()),
                                    next.size(), &last_));
    ASSERT_TRUE(qvs_engine_execute(p, &r, &last_));
  }
  qvs_engine_free(p);
  std::vector<std::string> rows;
  ASSERT_EQ(query("select name, note from items where id >= 9 order by id", &rows), 0);
  ASSERT_EQ(rows.size(), 3u);
  // Ten bytes of name, the length byte and four of text make 15; the next rows take 10 + 1 + 20 =
  // 31 and 10 + 1 + 1 = 12.
  EXPECT_EQ(rows[0].substr(0, 15), std::string("clip      \x04wire", 15));
  EXPECT_EQ(rows[1].substr(0, 31), std::string("staple    \x14" "abcdefghijklmnopqrst", 31));
  EXPECT_EQ(rows[2].substr(0, 12), std::string("tack      \x01z", 12));
}

class FileKind : public EngineTest {
 protected:
  void SetUp() override { open_db(QVS_KIND_FILE, QVS_LOG_NONE); }
};

TEST_F(FileKind, TheCatalogHasThePathColumnsAndEightIndexParts) {
  std::vector<std::string> rows;
  // The row with QVS_LOCALE_TABID carries the locale in its path column.
  ASSERT_EQ(query(" select dirpath from quorvane . systables where tabid = 91", &rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 9), "en_US.819");
  ASSERT_EQ(query("select audpath from quorvane.systables", &rows), 0);
  ASSERT_EQ(query("select part8 from quorvane.sysindexes", &rows), 0);
  EXPECT_EQ(query("select part9 from quorvane.sysindexes", &rows), -217);
}

TEST_F(FileKind, ATableHasItsPathInTheCatalog) {
  ASSERT_EQ(run("create table member (a integer)"), 0);
  ASSERT_EQ(run("create table loanhistory (a integer)"), 0);
  ASSERT_EQ(run("create view v as select a from member"), 0);
  struct row {
    const char* table;
    std::string path;
  };
  // The path is at most seven characters of the name followed by a number counting from 100:
  // loanhistory gives loanhis and 101. A view has a single zero byte.
  const row rows[] = {
      {"member", "member100"}, {"loanhistory", "loanhis101"}, {"v", std::string(1, '\0')}};
  for (const row& r : rows) {
    std::vector<std::string> got;
    ASSERT_EQ(query(std::string("select dirpath from systables where tabname = '") + r.table + "'",
                    &got),
              0);
    ASSERT_EQ(got.size(), 1u) << r.table;
    // The path column is 64 bytes padded with blanks. Only blanks are stripped, so the view's zero
    // byte survives the comparison.
    std::string path = got[0].substr(0, 64);
    while (!path.empty() && path.back() == ' ') path.pop_back();
    EXPECT_EQ(path, r.path) << r.table;
  }
}

class Ansi : public EngineTest {
 protected:
  void SetUp() override { open_db(QVS_KIND_FULL, QVS_LOG_ANSI); }
};

// Bob's table is found only with its owner given; the bare name fails with -206. The catalog is
// the exception, as systables is found unqualified although the user does not own it.
TEST_F(Ansi, UnqualifiedNamesAreTheUsersOwn) {
  ASSERT_EQ(run("create table \"bob\".t (a integer)"), 0);
  ASSERT_EQ(run("create table mine (a integer)"), 0);
  std::vector<std::string> rows;
  EXPECT_EQ(query("select a from t", &rows), -206);
  EXPECT_EQ(query("select a from \"bob\".t", &rows), 0);
  EXPECT_EQ(query("select a from mine", &rows), 0);
  EXPECT_EQ(query("select tabname from systables", &rows), 0);
}

}  // namespace
