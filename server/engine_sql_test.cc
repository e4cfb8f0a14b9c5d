// Statement texts of the dialect through the engine: their statement types,
// descriptions and outcomes, and the catalog rows that DDL keeps.
#include "server/engine_testing.h"
#include "values/values.h"

#include <algorithm>

namespace {

// One step of a scripted session. A type of 0 goes with an error of prepare; a nonzero type with a
// nonzero code says that the text prepared and failed later, as the insert of a null name does:
// QVS_STMT_INSERT with -391.
struct sql_case {
  const char* sql;
  int16_t type;    // the statement type of a prepared statement (0: not prepared)
  int code;        // 0 or the error of prepare or execute
  int32_t offset;  // the error's offset (0: not checked)
};

// The rows run top to bottom on one engine, so a row relies on what earlier ones made or dropped:
// the first "drop index ix_name" succeeds and the next fails with -319. Moving or removing a row
// can change the outcome of later ones. Offsets count from 1 and point at the offending word: in
// "select * from nothere" the table name starts at character 15. An error at the end of the text
// points at its last character, as 25 does for the text that stops after "where".
const sql_case kSession[] = {
    {"create table items (id serial, name char(20) not null, price money(8,2), added date, "
     "note varchar(40))",
     QVS_STMT_CREATE_TABLE, 0, 0},
    {"create table Items (a int)", 0, -310, 14},
    {"create table x (a int, A char(2))", 0, -246, 24},
    {"insert into items values (0, 'bolt', 1.25, '01/15/2024', 'steel')", QVS_STMT_INSERT, 0, 0},
    {"insert into items (name, price) values ('nut', 0.5)", QVS_STMT_INSERT, 0, 0},
    {"insert into items (name) values (null)", QVS_STMT_INSERT, -391, 0},
    {"insert into items (name, price) values ('x', 1234567.8)", QVS_STMT_INSERT, -1226, 0},
    {"insert into items (name) values ('a', 'b')", 0, -236, 0},
    {"select * from nothere", 0, -206, 15},
    {"select nosuch from items", 0, -217, 8},
    {"selec * from items", 0, -201, 1},
    {"select * from items where", 0, -201, 25},
    {"select * from items where name = 'x", 0, -282, 34},
    {"select name from items where price > 1 order by name", QVS_STMT_SELECT, 0, 0},
    {"select name from items where name matches 'b*' and name like 'bo%'", QVS_STMT_SELECT, 0, 0},
    {"select first 1 name from items where note is null or added = today", QVS_STMT_SELECT, 0, 0},
    {"select * from items where \"bolt\" = name", QVS_STMT_SELECT, 0, 0},
    {"create index ix_name on items (name desc, id)", QVS_STMT_CREATE_INDEX, 0, 0},
    {"create unique index ix_name on items (id)", QVS_STMT_CREATE_INDEX, -316, 0},
    {"create view cheap (n, p) as select name, price from items where price < 5",
     QVS_STMT_CREATE_VIEW, 0, 0},
    {"create synonym goods for items", QVS_STMT_CREATE_SYNONYM, 0, 0},
    {"select count(*) from goods where name in ('bolt', 'nut')", QVS_STMT_SELECT, 0, 0},
    {"select n from cheap where p between 0 and 1", QVS_STMT_SELECT, 0, 0},
    {"drop index ix_name", QVS_STMT_DROP_INDEX, 0, 0},
    {"drop index ix_name", 0, -319, 12},
    {"create  index ix_name on items(name) fillfactor 80", QVS_STMT_CREATE_INDEX, 0, 0},
    {"create index ix_fill on items(id) fillfactor", 0, -201, 44},
    {"drop index ix_name", QVS_STMT_DROP_INDEX, 0, 0},
    {"drop view cheap", QVS_STMT_DROP_VIEW, 0, 0},
    {"drop synonym goods", QVS_STMT_DROP_SYNONYM, 0, 0},
    {"alter table items add (qty smallint before note), modify (note varchar(10))",
     QVS_STMT_ALTER_TABLE, 0, 0},
    {"alter table items lock mode (row) ", QVS_STMT_ALTER_TABLE, 0, 0},
    {"alter table items modify next size 16 , lock mode (page) ", QVS_STMT_ALTER_TABLE, 0, 0},
    {"alter table items lock mode (table)", 0, -201, 30},
    {"update items set qty = 3 where id = 1", QVS_STMT_UPDATE, 0, 0},
    {"update items set (qty, note) = (4, 'x') where name = 'nut'", QVS_STMT_UPDATE, 0, 0},
    {"delete from items where qty = 3", QVS_STMT_DELETE, 0, 0},
    {"lock table items in exclusive mode", QVS_STMT_LOCK_TABLE, 0, 0},
    {"unlock table items", QVS_STMT_UNLOCK_TABLE, 0, 0},
    {"set isolation to dirty read", QVS_STMT_SET_ISOLATION, 0, 0},
    {"set lock mode to wait 5", QVS_STMT_SET_LOCK_MODE, 0, 0},
    {"set lock mode to not wait", QVS_STMT_SET_LOCK_MODE, 0, 0},
    {"update statistics for table items", QVS_STMT_UPDATE_STATISTICS, 0, 0},
    {"grant select on items to public", QVS_STMT_GRANT, 0, 0},
    {"revoke all on items from public", QVS_STMT_REVOKE, 0, 0},
    {"select audpath from quorvane.systables", 0, -217, 8},
    {"select dirpath from quorvane . systables where tabid = ?", 0, -217, 8},
    {"select * from items into temp t1 with no log", QVS_STMT_SELECT_INTO_TEMP, 0, 0},
    {"select count(*) from t1", QVS_STMT_SELECT, 0, 0},
    {"select * from other@elsewhere:items", 0, -908, 15},
    {"select * from nodb:items", 0, -329, 15},
    {"drop table items", QVS_STMT_DROP_TABLE, 0, 0},
    {"drop table items", 0, -206, 12},
};

TEST_F(EngineTest, StatementTypesAndOutcomesAsATable) {
  // One engine serves the whole table, and a mismatch is reported with EXPECT so that the
  // remaining steps still run; the trace names the text at fault.
  for (const sql_case& c : kSession) {
    SCOPED_TRACE(c.sql);
    qvs_prepared* p = nullptr;
    qvs_statement_info info;
    qvs_failure f;
    bool ok = qvs_engine_prepare(engine_, c.sql, &p, &info, &f);
    if (ok) {
      EXPECT_EQ(info.statement_type, c.type);
      qvs_exec_result r;
      // The vector takes its size from the inputs, because qvs_engine_bind_values refuses any
      // other count.
      std::vector<qvs_value> none(info.inputs.size(), int_value(91));
      ok = qvs_engine_bind_values(p, none, &f);
      if (ok && info.returns_rows) {
        ok = qvs_engine_start(p, false, &f);
        std::string row;
        // A negative result turns ok off and keeps the failure, while 0 leaves the loop with ok
        // still set, so an empty result counts as success. The rows themselves are not looked at,
        // and row need not be cleared between calls.
        while (ok) {
          int n = qvs_engine_next(p, &row, &f);
          ok = n >= 0;
          if (n <= 0) break;
        }
      } else if (ok) {
        ok = qvs_engine_execute(p, &r, &f);
      }
      // Freed after a failed execution as well. The failure lives in f, not in the statement, so
      // it can still be read below.
      qvs_engine_free(p);
    } else {
      EXPECT_EQ(c.type, 0) << "prepare failed: " << qvs_error(f.id).code << " at " << f.offset;
    }
    // By now ok and f stand for whichever stage came last: prepare, bind, start, fetch or execute.
    // The table therefore needs a single code for a failure at any of them.
    EXPECT_EQ(code(ok, f), c.code) << f.argument;
    if (c.offset != 0 && !ok) {
      EXPECT_EQ(f.offset, c.offset);
    }
  }
}

// Nothing is started or fetched here, and the table is empty, so the types below can come only
// from the translation of the text and the declared columns.
TEST_F(EngineTest, ExpressionsAreTypedBeforeTheFirstRow) {
  ASSERT_EQ(run("create table e (n integer, m money(8,2), d date, c char(4), s smallint)"), 0);
  qvs_prepared* p = nullptr;
  qvs_statement_info info;
  ASSERT_TRUE(qvs_engine_prepare(engine_,
                                 "select count(*), sum(m), avg(n), max(d), d + 1, d - d, 1, 'ab', "
                                 "2.50, m * 2, n + s, n / 2, sum(s), min(c) from e",
                                 &p, &info, &last_));
  // One entry for each select item, in order. A money or decimal length packs the digits in the
  // high byte and the scale in the low one: the literal 2.50 has three digits, two of them
  // decimals, hence 0x0302, and sum(m) widens money(8,2) to 32 digits and keeps the scale, 0x2002.
  // A date plus a number stays a date, but a date minus a date becomes an integer. The division n
  // / 2 is a decimal, not an integer.
  struct want {
    int16_t type, length;
  } wants[] = {{2, 4},      {8, 0x2002}, {5, 0x20FF}, {7, 4},      {7, 4},
               {2, 4},      {2, 4},      {0, 2},      {5, 0x0302}, {8, 0x2002},
               {2, 4},      {5, 0x20FF}, {5, 0x2000}, {0, 4}};
  // An assertion that stops the test, since the loop indexes the columns by the size of wants.
  ASSERT_EQ(info.columns.size(), std::size(wants));
  for (std::size_t i = 0; i < std::size(wants); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(info.columns[i].type, wants[i].type);
    EXPECT_EQ(info.columns[i].length, wants[i].length);
  }
  // An expression without an alias is named by its own text in parentheses.
  EXPECT_EQ(info.columns[0].name, "(count(*))");
  qvs_engine_free(p);
}

TEST_F(EngineTest, TheCatalogKeepsTypesLengthsAndIndexParts) {
  // The columns are chosen to give four different length encodings, and the unique clause makes an
  // index of its own beside the one created next.
  ASSERT_EQ(run("create table parts (id serial not null, name varchar(30, 5) not null, "
                "cost decimal(10,2), made datetime year to minute, unique (name))"),
            0);
  ASSERT_EQ(run("create index px on parts (cost desc, id)"), 0);
  std::vector<std::string> rows;
  ASSERT_EQ(query("select tabid, owner, ncols, rowsize, tabtype from quorvane.systables "
                  "where tabname = 'parts'",
                  &rows),
            0);
  ASSERT_EQ(rows.size(), 1u);
  // User tables are numbered from 100 up; lower numbers belong to the catalog's own rows, such as
  // 91 further down.
  EXPECT_GE(be32(rows[0], 0), 100);
  EXPECT_EQ(rows[0].substr(4, 8), "alexandr");
  int32_t tabid = be32(rows[0], 0);
  // Rows come packed, without padding, and integers in them are big-endian, so a column's place is
  // the sum of the widths before it: tabid takes 4 bytes and owner 8, which puts ncols at 12 and
  // rowsize at 14.
  auto s16 = [](const std::string& r, std::size_t at) {
    return static_cast<int16_t>(bo::get_be16(reinterpret_cast<const unsigned char*>(r.data()) + at));
  };
  EXPECT_EQ(s16(rows[0], 12), 4);
  // The serial takes 4 bytes, varchar(30) a length byte and 30 characters, decimal(10,2) five
  // bytes of digit pairs and one more, and year to minute six pairs for its 12 digits and one
  // more: 48 in all.
  EXPECT_EQ(s16(rows[0], 14), 4 + 31 + 6 + 7);
  EXPECT_EQ(rows[0].substr(16), "T");
  ASSERT_EQ(query("select coltype, collength from syscolumns where tabid = ? order by colno", &rows,
                  {int_value(tabid)}),
            0);
  ASSERT_EQ(rows.size(), 4u);
  // 256 is added to the type of a column declared not null. The datetime column allows nulls and
  // shows its bare type, 10.
  EXPECT_EQ(s16(rows[0], 0), 6 + 256);
  EXPECT_EQ(s16(rows[1], 0), 13 + 256);
  // A varchar packs its reserve above its maximum: 5 * 256 + 30 = 1310. The decimal below packs
  // digits above scale in the same way: 10 * 256 + 2 = 2562.
  EXPECT_EQ(s16(rows[1], 2), (5 << 8) | 30);
  EXPECT_EQ(s16(rows[2], 2), (10 << 8) | 2);
  EXPECT_EQ(s16(rows[3], 0), 10);
  // The high byte, 12, is the number of digits from year to minute: four for the year and two each
  // for month, day, hour and minute.
  EXPECT_EQ(s16(rows[3], 2), 0x0C08);
  ASSERT_EQ(query("select idxtype, part1, part2, part3 from sysindexes where tabid = ? "
                  "order by idxname",
                  &rows, {int_value(tabid)}),
            0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], 'U');  // " 1xx_1" sorts first
  // Parts hold column numbers, starting after the one byte of idxtype. Here name is column 2.
  EXPECT_EQ(s16(rows[0], 1), 2);
  EXPECT_EQ(rows[1][0], 'D');
  // A descending part is stored as the negative column number: cost is column 3, so -3, followed
  // by 1 for id. A part that the index does not use is 0.
  EXPECT_EQ(s16(rows[1], 1), -3);
  EXPECT_EQ(s16(rows[1], 3), 1);
  EXPECT_EQ(s16(rows[1], 5), 0);
  // The omitted cost and made accept nulls, so the first insert passes; the second repeats the
  // name and meets the unique constraint.
  EXPECT_EQ(run("insert into parts (name) values ('a')"), 0);
  EXPECT_EQ(run("insert into parts (name) values ('a')"), -239);
  ASSERT_EQ(query("select tabname, site from quorvane.systables where tabid = 91", &rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 9), " GL_CTYPE");
  // tabname is 18 characters wide, which puts site at 18.
  EXPECT_EQ(rows[0].substr(18, 9), "en_US.819");
}

}  // namespace

namespace {

// Covers both sides of stored code: a procedure whose body is a return of expressions yields a
// row, while other bodies and triggers are stored and take no action. The row count of acct near
// the end depends on both.
TEST_F(EngineTest, ProceduresReturningExpressionsRunAndTriggersAreKept) {
  ASSERT_EQ(run("create table acct (id integer, bal money(10,2))"), 0);
  const char* proc =
      "create procedure bonus (amount money(10,2), times integer)\n"
      "  returning money(12,2), integer;\n"
      "  return amount * times + 1, times * 2;\n"
      "end procedure";
  ASSERT_EQ(run(proc), 0) << last_.offset;
  // The same text a second time passes through prepare again and must find the name taken.
  EXPECT_EQ(run(proc), -673);
  qvs_prepared* p = nullptr;
  qvs_statement_info info;
  ASSERT_TRUE(qvs_engine_prepare(engine_, "execute procedure bonus(2.50, ?)", &p, &info, &last_))
      << qvs_error(last_.id).code;
  EXPECT_EQ(info.statement_type, QVS_STMT_EXECUTE_PROCEDURE);
  EXPECT_TRUE(info.returns_rows);
  ASSERT_EQ(info.columns.size(), 2u);
  EXPECT_EQ(info.columns[0].type, SQLT_MONEY);
  // The result column follows the returning clause, not the expression: money(12,2) packs to 12 *
  // 256 + 2.
  EXPECT_EQ(info.columns[0].length, 0x0C02);
  // The literal argument is no input; the one placeholder stands for times and takes that
  // parameter's type, integer.
  ASSERT_EQ(info.inputs.size(), 1u);
  EXPECT_EQ(info.inputs[0].type, SQLT_INTEGER);
  ASSERT_TRUE(qvs_engine_bind_values(p, {int_value(3)}, &last_));
  ASSERT_TRUE(qvs_engine_start(p, false, &last_));
  std::string row;
  ASSERT_EQ(qvs_engine_next(p, &row, &last_), 1);
  // 2.50 * 3 + 1 = 8.50. The bytes 08 and 32 (hex) are the digit pairs 8 and 50. Money of 12
  // digits takes 7 bytes, so the integer starts at 7 and holds 3 * 2 = 6.
  EXPECT_EQ(row.substr(0, 3), std::string("\xC1\x08\x32", 3));  // 8.50
  EXPECT_EQ(be32(row, 7), 6);
  qvs_engine_free(p);
  // A wrong number of arguments gives the same error as an unknown procedure, because a procedure
  // is looked up together with its argument count.
  EXPECT_EQ(run("execute procedure bonus(1)"), -674);
  EXPECT_EQ(run("execute procedure nothere()"), -674);
  ASSERT_EQ(run("create procedure noisy () insert into acct values (1, 2); end procedure"), 0);
  EXPECT_EQ(run("execute procedure noisy()"), 0);  // nothing returned, nothing run
  ASSERT_EQ(run("create trigger t_ins insert on acct referencing new as n for each row "
                "(insert into acct values (2, 3))"),
            0)
      << last_.offset;
  std::vector<std::string> rows;
  ASSERT_EQ(query("select event, new from systriggers where trigname = 't_ins'", &rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 2), "In");
  ASSERT_EQ(query("select count(*) from sysprocbody where datakey = 'T'", &rows), 0);
  EXPECT_EQ(be32(rows[0], 0), 2);
  ASSERT_EQ(run("insert into acct values (5, 1)"), 0);
  // Just the row (5, 1) is there. Had the body of noisy run, or had the trigger fired, the count
  // would be higher.
  ASSERT_EQ(query("select count(*) from acct", &rows), 0);
  EXPECT_EQ(be32(rows[0], 0), 1);  // the trigger does not fire
  EXPECT_EQ(run("drop trigger t_ins"), 0);
  EXPECT_EQ(run("drop trigger t_ins"), -746);
  EXPECT_EQ(run("drop procedure bonus"), 0);
  // The argument count is right this time, so the error can come only from the drop.
  EXPECT_EQ(run("execute procedure bonus(1, 2)"), -674);
}

}  // namespace

namespace {

// Every prefix of a set of statements prepares or fails with an error of the
// table (a cut statement is no crash and no SQLite message).
TEST_F(EngineTest, CutStatementsFailCleanly) {
  // The texts below are prepared and never executed, so this table stays as it is for every
  // prefix, and the procedure p of one text does not exist for the next, which explains -674 among
  // the accepted codes.
  ASSERT_EQ(run("create table c (a integer, b char(4), d date, m money(8,2), "
                "t datetime year to second)"),
            0);
  const char* texts[] = {
      "select a, count(*) from c where b matches 'x*' and d > today - 3 group by 1 having "
      "count(*) > 1 order by 1 desc",
      "insert into c (a, b, m) values (?, 'x', 1.5)",
      "update c set (a, m) = (a + 1, m * 2) where t < current year to second",
      "delete from c where a in (select a from c where b like 'q%' escape '!')",
      "create index ci on c (a desc, b)",
      "create view cv (x, y) as select a, sum(m) from c group by a",
      "alter table c add (e smallint before b), drop (d), modify (b char(8) not null)",
      "select extend(d, year to day), t + interval(1 02) day to hour, 2 units day from c",
      "create procedure p (x integer) returning integer; return x + 1; end procedure",
      "execute procedure p(1)",
      "select * from shop@qvlocal:alexandr.c into temp tc with no log",
  };
  for (const char* text : texts) {
    std::string s = text;
    // n runs from the empty text to the complete one, both included.
    for (std::size_t n = 0; n <= s.size(); ++n) {
      SCOPED_TRACE(s.substr(0, n));
      qvs_prepared* p = nullptr;
      qvs_statement_info info;
      qvs_failure f;
      // A cut can leave a complete statement, such as "delete from c" out of the longer delete.
      // Such a prefix has to be freed, and there is no error to examine.
      if (qvs_engine_prepare(engine_, s.substr(0, n), &p, &info, &f)) {
        qvs_engine_free(p);
        continue;
      }
      int code = qvs_error(f.id).code;
      // QVS_E_ENGINE stands for a failure of SQLite that has no better match. qvs_engine_prepare
      // turns it into a syntax error at offset 1, so it must not show up here.
      EXPECT_NE(f.id, QVS_E_ENGINE);
      EXPECT_TRUE(code == -201 || code == -282 || code == -206 || code == -217 || code == -310 ||
                  code == -236 || code == -674 || code == -1262 || code == -1268 ||
                  code == -1261 || code == -1264 || code == -1260)
          << code;
      EXPECT_GE(f.offset, 0);
      // Offsets start at 1, so n + 1 is the place just past the last character; an error about
      // missing text may point there but no further.
      EXPECT_LE(f.offset, static_cast<int32_t>(n) + 1);
    }
  }
}

TEST_F(EngineTest, AlterTableKeepsRowsSerialsAndTheIndexesItCan) {
  // Column numbers matter below: n is 1, b is 2 and c is 3 until b is dropped.
  ASSERT_EQ(run("create table a (n serial, b char(3), c integer)"), 0);
  ASSERT_EQ(run("create index a_c on a (c)"), 0);
  ASSERT_EQ(run("create index a_b on a (b, c)"), 0);
  ASSERT_EQ(run("insert into a (b, c) values ('x', 7)"), 0);
  // Three clauses in one statement: each of them changes the column list, and the rows, the serial
  // counter and the indexes have to follow the final one.
  ASSERT_EQ(run("alter table a drop (b), add (d decimal(5,1)), modify (c smallint)"), 0);
  std::vector<std::string> rows;
  ASSERT_EQ(query("select idxname, part1 from sysindexes order by idxname", &rows), 0);
  // a_b used the dropped column and went with it. a_c remains, and its part reads 2 because c
  // moved up from 3; idxname is 18 wide, so the part starts at 18.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 3), "a_c");
  EXPECT_EQ(static_cast<int16_t>(bo::get_be16(reinterpret_cast<const unsigned char*>(rows[0].data()) + 18)), 2);
  qvs_exec_result r;
  ASSERT_EQ(run("insert into a (c) values (8)", {}, &r), 0);
  // The counter outlives the rebuild: the row inserted before it took 1, so this one takes 2
  // rather than starting over.
  EXPECT_EQ(r.serial, 2);
  ASSERT_EQ(query("select n, c from a order by n", &rows), 0);
  ASSERT_EQ(rows.size(), 2u);
  // Four bytes for n = 1 and two for c = 7: the old row was converted to the new smallint width,
  // not merely relabelled.
  EXPECT_EQ(hex(rows[0]), "000000010007");
  // The added column repeats a name the table has, and the error refuses the whole statement,
  // including its valid modify clause.
  EXPECT_EQ(run("alter table a modify (c smallint not null), add (c integer)"), -246);
  // 40000 exceeds 32767, the largest smallint; the integer that c used to be would have taken it.
  EXPECT_EQ(run("insert into a (c) values (40000)"), -1214);
}

}  // namespace

namespace {

TEST_F(EngineTest, GrantsAndRevokesAreKeptForTheDisplays) {
  ASSERT_EQ(run("create table g (a integer, b char(2), c date)"), 0);
  // The string has one place for each privilege: a small letter is a plain grant, a capital one
  // carries the grant option, and * says that there are grants on single columns. "none" stands
  // for no row at all.
  auto tabauth = [&](const std::string& grantee) {
    std::vector<std::string> rows;
    query("select tabauth from systabauth where grantee = ?", &rows, {char_value(grantee)});
    return rows.empty() ? std::string("none") : rows[0];
  };
  // Table 100 is g, the first user table of a fresh engine. Each entry is the three characters of
  // colauth and the column number; colno is two big-endian bytes from 3, so r[4] is its low byte
  // and is enough for small numbers.
  auto colauth = [&](const std::string& grantee) {
    std::vector<std::string> rows;
    query(" select colauth , colno from quorvane . syscolauth where tabid = ? and grantee = ? "
          "order by colno",
          &rows, {int_value(100), char_value(grantee)});
    std::string all;
    for (const std::string& r : rows) all += r.substr(0, 3) + std::to_string(r[4]) + " ";
    return all;
  };
  // A new table grants public select, update, insert, delete and index without being asked, but
  // neither alter nor references.
  EXPECT_EQ(tabauth("public"), "su-idx--");
  ASSERT_EQ(run("grant select, insert, update (b, c) on g to bob, \"carol\" with grant option"), 0);
  // Update was granted on b and c alone, so its own place stays empty and the * points to the
  // column rows. Select and insert are capitals because of the grant option.
  EXPECT_EQ(tabauth("bob"), "S-*I----");
  EXPECT_EQ(colauth("carol"), "-U-2 -U-3 ");
  ASSERT_EQ(run("grant references (a), alter on g to bob"), 0);
  EXPECT_EQ(tabauth("bob"), "S-*I--a-");
  EXPECT_EQ(colauth("bob"), "--r1 -U-2 -U-3 ");
  ASSERT_EQ(run("revoke update, alter on g from bob"), 0);
  // Revoking update without a column list removes it from columns 2 and 3 as well. The * remains
  // because the references grant on column 1 is still there.
  EXPECT_EQ(tabauth("bob"), "S-*I----");
  EXPECT_EQ(colauth("bob"), "--r1 ");
  // Takes the column rows along with the table row, and for public also the privileges it got when
  // the table was made.
  ASSERT_EQ(run("revoke all on g from bob, public"), 0);
  EXPECT_EQ(tabauth("bob"), "none");
  EXPECT_EQ(colauth("bob"), "");
  EXPECT_EQ(tabauth("public"), "none");
  // The rows of a dropped column disappear and those of later columns are renumbered: of carol's
  // grants on 2 and 3, the one on 3 is left, as 2.
  ASSERT_EQ(run("alter table g drop (b)"), 0);
  EXPECT_EQ(colauth("carol"), "-U-2 ");  // c is column 2 now
  EXPECT_EQ(run("grant select (z) on g to bob"), -217);
  EXPECT_EQ(run("grant connect to bob"), 0);
  EXPECT_EQ(run("drop table g"), 0);
  // carol was not part of any revoke, so her row can have gone only with the table.
  EXPECT_EQ(tabauth("carol"), "none");
}

}  // namespace

namespace {

TEST_F(EngineTest, ConstraintsAndDefaultsAreKeptAndChecksEnforced) {
  // This becomes table 100 and the next one 101, numbers that the look-ups below use directly. m
  // brings three constraints: primary key, unique and check.
  ASSERT_EQ(run("create table m (id serial primary key constraint m_pk, code char(4) unique, "
                "qty smallint default 1 check (qty >= 0), who char(8) default user, "
                "since date default today)"),
            0)
      << last_.offset << " " << qvs_error(last_.id).code << " " << last_.argument;
  ASSERT_EQ(run("create table l (n integer, mid integer references m (id) on delete cascade, "
                "note char(10) default 'none', check (n > 0) constraint l_pos)"),
            0)
      << last_.offset << " " << qvs_error(last_.id).code << " " << last_.argument;
  // A reference needs a column with a primary key or unique constraint; qty has only a check.
  EXPECT_EQ(run("create table x (a integer references m (qty))"), -297);
  std::vector<std::string> rows;
  ASSERT_EQ(query("select constrname, constrtype, idxname from sysconstraints order by constrid",
                  &rows),
            0);
  // Ordered by constrid, the three of m come first, followed by the reference of l and its named
  // check.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].substr(0, 18 + 1), std::string("m_pk") + std::string(14, ' ') + "P");
  EXPECT_EQ(rows[1].substr(18, 1), "U");
  EXPECT_EQ(rows[2].substr(18, 1), "C");
  EXPECT_EQ(rows[3].substr(18, 1), "R");
  EXPECT_EQ(rows[4].substr(0, 5), "l_pos");
  ASSERT_EQ(query("select checktext from syschecks where type = 'T' order by constrid, seqno",
                  &rows),
            0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 8), "qty >= 0");
  // Joins the reference to its constraint by constrid. Two names of 18 characters put primary at
  // 36, ptabid at 40 and delrule at 44, where C stands for cascade.
  ASSERT_EQ(query("select idxname, constrname, primary, ptabid, delrule from "
                  "quorvane.sysconstraints c, quorvane.sysreferences r where c.tabid = ? and "
                  "c.constrtype = 'R' and c.constrid = r.constrid",
                  &rows, {int_value(101)}),
            0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(be32(rows[0], 36), 1);    // the primary key's constraint
  EXPECT_EQ(be32(rows[0], 40), 100);  // m
  EXPECT_EQ(rows[0].substr(44), "C");
  ASSERT_EQ(query("select colname, default, type, coltype from quorvane.syscolumns, "
                  "quorvane.sysdefaults, quorvane.systables where quorvane.syscolumns.tabid = "
                  "quorvane.sysdefaults.tabid and quorvane.syscolumns.tabid = "
                  "quorvane.systables.tabid and quorvane.syscolumns.colno = "
                  "quorvane.sysdefaults.colno and tabname = ? and owner = ?",
                  &rows, {char_value("m"), char_value("alexandr")}),
            0);
  // Three of the five columns of m have a default. That of l.note is kept out by the table name.
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::string> defaults;
  // Squeezes a row into the first letters of the column name, the first character of the default's
  // text and its type, which follows the 256 characters of the text. A literal shows its value, 1;
  // user and today show a blank and are told apart by U and T. Sorting is needed because the query
  // has no order.
  for (const std::string& r : rows) defaults.push_back(r.substr(0, 3) + r.substr(18, 1) + r.substr(18 + 256, 1));
  std::sort(defaults.begin(), defaults.end());
  EXPECT_EQ(defaults, (std::vector<std::string>{"qty1L", "sin T", "who U"}));
  // Defaults and checks at work, and after a rebuild.
  ASSERT_EQ(run("insert into m (code) values ('a')"), 0);
  EXPECT_EQ(run("insert into m (code, qty) values ('b', -1)"), -530);
  EXPECT_EQ(run("insert into m (code) values ('a')"), -239);
  ASSERT_EQ(run("alter table m add (extra char(2))"), 0);
  // Code 'c' is new, so the check on qty is the one that refuses this row, which shows that it was
  // carried over to the altered table.
  EXPECT_EQ(run("insert into m (code, qty) values ('c', -1)"), -530);
  ASSERT_EQ(run("insert into m (code) values ('d')"), 0);
  ASSERT_EQ(query("select qty, who from m where code = 'd'", &rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  // Both values come from defaults: qty is 1 as a two-byte integer, and who is the user's name,
  // which fills its 8 characters.
  EXPECT_EQ(rows[0], std::string("\0\1", 2) + "alexandr");
  // A check on a dropped column has to go with it, or later inserts would refer to a column that
  // no longer exists.
  ASSERT_EQ(run("alter table m drop (qty)"), 0);
  ASSERT_EQ(query("select count(*) from sysconstraints where constrtype = 'C'", &rows), 0);
  EXPECT_EQ(be32(rows[0], 0), 1);  // l_pos only
  ASSERT_EQ(run("drop table l"), 0);
  ASSERT_EQ(query("select count(*) from sysconstraints", &rows), 0);
  // Of the five constraints, one went with qty and two with table l, which leaves the primary key
  // and the unique constraint of m.
  EXPECT_EQ(be32(rows[0], 0), 2);
}

}  // namespace

namespace {

TEST_F(EngineTest, FragmentsAndRenames) {
  ASSERT_EQ(run("create table f (n integer, s char(4) default \"ab\" , w datetime year to "
                "second default current) fragment by expression n < 10 in dbs1, n >= 10 in "
                "dbs2"),
            0)
      << last_.offset << " " << qvs_error(last_.id).code;
  // Lists the fragments in order as space, strategy and expression. The expression is a large
  // object and does not travel in the row's bytes, so the rows are fetched by hand and the blob is
  // read before the next fetch replaces it. dbspace is 18 wide, hence the strategy at 18.
  auto fragments = [&]() {
    std::vector<std::string> rows;
    qvs_prepared* p = nullptr;
    qvs_statement_info info;
    std::string all;
    if (!qvs_engine_prepare(engine_,
                            "select dbspace, strategy, evalpos, exprtext from "
                            "quorvane.sysfragments where tabid = ? order by evalpos",
                            &p, &info, &last_))
      return std::string("error");
    qvs_engine_bind_values(p, {int_value(100)}, &last_);
    qvs_engine_start(p, false, &last_);
    std::string row;
    while (qvs_engine_next(p, &row, &last_) == 1) {
      std::string space = row.substr(0, 4);
      all += space + row.substr(18, 1) + ":" + qvs_engine_row_blobs(p)[0] + " ";
      row.clear();
    }
    qvs_engine_free(p);
    return all;
  };
  EXPECT_EQ(fragments(), "dbs1E:n < 10 dbs2E:n >= 10 ");
  // Two changes in one statement: dbs3 takes a place ahead of dbs2 and dbs1 leaves, so the
  // evaluation order becomes dbs3, dbs2.
  ASSERT_EQ(run(" alter fragment on table f add n > 100 in dbs3 before dbs2 drop dbs1"), 0)
      << last_.offset;
  EXPECT_EQ(fragments(), "dbs3E:n > 100 dbs2E:n >= 10 ");
  // The fragment changes its expression and its space but keeps its place in the order.
  ASSERT_EQ(run(" alter fragment on table f MODIFY dbs2 to n >= 20 in dbs4"), 0);
  EXPECT_EQ(fragments(), "dbs3E:n > 100 dbs4E:n >= 20 ");
  EXPECT_EQ(run(" alter fragment on table f drop nosuch"), -261);
  ASSERT_EQ(run(" alter fragment on table f init with rowids fragment by round robin in r1, r2"),
            0);
  // Round robin has no expressions, so nothing follows the colon; the names are padded because
  // four characters are cut from the column.
  EXPECT_EQ(fragments(), "r1  R: r2  R: ");
  ASSERT_EQ(run(" alter fragment on table f init in rootdbs"), 0);
  // A table placed in a single space is not fragmented and keeps no rows in sysfragments.
  EXPECT_EQ(fragments(), "");
  // The row is made before the renames, with s filled from its default, so that the select below
  // shows the data surviving both.
  ASSERT_EQ(run("insert into f (n) values (1)"), 0);
  ASSERT_EQ(run("rename column f.s to t"), 0);
  ASSERT_EQ(run("rename table f to g"), 0);
  std::vector<std::string> rows;
  ASSERT_EQ(query("select t from g", &rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "ab  ");
  EXPECT_EQ(run("select s from g"), -217);
  // A catalog table's name counts as taken, just as a user table's does.
  EXPECT_EQ(run("rename table g to systables"), -310);
}

}  // namespace

// t holds the single row (1, 'one'), so each statement's contribution to u can be told from its
// offset to a.
TEST_F(EngineTest, InsertSelectNamesTheRowsItTakes) {
  ASSERT_EQ(run("create table t (a integer, b char(4))"), 0);
  ASSERT_EQ(run("insert into t values (1, 'one')"), 0);
  ASSERT_EQ(run("create table u (x integer, y char(4))"), 0);
  struct row {
    const char* sql;
    int code;
  } table[] = {
      {"insert into u select * from t", 0},
      {"insert into u select t.* from t", 0},
      {"insert into u (y, x) select b, a + 1 from t", 0},
      {"insert into u select a + 2 as n, b from t where a in (select a from t)", 0},
      {"insert into u select a, b from t union select a + 3, b from t", 0},
      {"insert into u (x) select a, b from t", -236},
  };
  for (const row& r : table) EXPECT_EQ(run(r.sql), r.code) << r.sql;
  std::vector<std::string> rows;
  ASSERT_EQ(query("select x from u order by x", &rows), 0);
  std::vector<int32_t> got;
  for (const std::string& r : rows) got.push_back(be32(r, 0));
  // The first two statements add 1 each, the third a + 1 = 2, the fourth a + 2 = 3 and the union 1
  // and 4. The last one names one column for two values and adds nothing.
  EXPECT_EQ(got, (std::vector<int32_t>{1, 1, 1, 2, 3, 4}));
}
