// ALTER TABLE with constraints, defaults and rowids, and ALTER FRAGMENT with
// ATTACH and DETACH: the catalog rows they keep and the errors of their faults.
#include <string>
#include <vector>

#include "server/engine_testing.h"

namespace {

// Runs ALTER TABLE and ALTER FRAGMENT texts through the engine and reads the result back through
// ordinary queries, mostly on the catalog tables. The helpers turn packed rows into short strings
// or numbers, so that a test can compare a whole catalog state in one line. The tests name tables
// by tabid and rely on the first table created getting 100 and the next 101, so the order of the
// CREATE statements matters. Statements in a test build on what the earlier ones left, and failing
// statements are placed between good ones to show that they change nothing.
class EngineAlterTest : public EngineTest {
 protected:
  // The rows of a query, each as its text columns trimmed and its 4-byte
  // integers in decimal, joined by "|" (kinds: 'c' CHAR of the length, 'i').
  std::vector<std::string> rows_of(const std::string& sql, const std::string& kinds,
                                   const std::vector<int>& lengths,
                                   const std::vector<qvs_value>& values = {}) {
    std::vector<std::string> rows, out;
    int rc = query(sql, &rows, values);
    EXPECT_EQ(rc, 0) << sql << ": " << last_.argument;
    for (const std::string& r : rows) {
      std::string line;
      std::size_t at = 0;
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (k) line += "|";
        // An integer always takes 4 big-endian bytes, so its entry in lengths is never read; a
        // caller still has to keep the later entries at the same index as their kinds.
        if (kinds[k] == 'i') {
          line += std::to_string(be32(r, at));
          at += 4;
        } else {
          std::string s = r.substr(at, static_cast<std::size_t>(lengths[k]));
          while (!s.empty() && s.back() == ' ') s.pop_back();
          // A CHAR whose first byte is zero is shown as the word NULL, which keeps it apart from
          // an all-blank value, trimmed to an empty string.
          if (!s.empty() && s[0] == '\0') s = "NULL";
          line += s;
          at += static_cast<std::size_t>(lengths[k]);
        }
      }
      out.push_back(line);
    }
    return out;
  }
  // Ordered by constrid, so the expected lists follow the order in which the constraints were
  // added.
  std::vector<std::string> constraints(int32_t tabid) {
    return rows_of(
        "select constrname, constrtype, idxname from sysconstraints where tabid = ? "
        "order by constrid",
        "ccc", {18, 1, 18}, {int_value(tabid)});
  }
  // Gives -1 when the query fails or does not return exactly one row, so a fault shows up as a
  // wrong count in the caller's comparison.
  int32_t count(const std::string& sql, const std::vector<qvs_value>& values = {}) {
    std::vector<std::string> rows;
    if (query(sql, &rows, values) != 0 || rows.size() != 1) return -1;
    return be32(rows[0], 0);
  }
  // A SMALLINT of one row.
  int32_t small(const std::string& sql, const std::vector<qvs_value>& values = {}) {
    std::vector<std::string> rows;
    if (query(sql, &rows, values) != 0 || rows.size() != 1) return -1;
    return static_cast<int16_t>(
        bo::get_be16(reinterpret_cast<const unsigned char*>(rows[0].data())));
  }
  // A table's fragments in order: "dbspace" and strategy, each followed by a
  // blank; with expressions, each fragment's text and ";".
  std::string fragments(int32_t tabid, bool expressions = false) {
    qvs_prepared* p = nullptr;
    qvs_statement_info info;
    std::string all;
    if (!qvs_engine_prepare(engine_,
                            "select dbspace, strategy, exprtext from quorvane.sysfragments where "
                            "tabid = ? order by evalpos",
                            &p, &info, &last_))
      return "error";
    qvs_engine_bind_values(p, {int_value(tabid)}, &last_);
    qvs_engine_start(p, false, &last_);
    std::string row;
    while (qvs_engine_next(p, &row, &last_) == 1) {
      // The first column fills bytes 0 to 17, so the one-character strategy stands at byte 18.
      std::string space = row.substr(0, 18);
      while (!space.empty() && space.back() == ' ') space.pop_back();
      // The expression text is not in the packed row: it is the row's only blob, and it must be
      // copied here because the next call of qvs_engine_next ends its validity.
      all += expressions ? qvs_engine_row_blobs(p)[0] + ";" : space + row.substr(18, 1) + " ";
      // qvs_engine_next appends to the row; without the clear, the fixed offsets above would read
      // the first fragment again on each turn.
      row.clear();
    }
    qvs_engine_free(p);
    return all;
  }
  std::string expressions(int32_t tabid) { return fragments(tabid, true); }
};

TEST_F(EngineAlterTest, ConstraintsAreAddedAndDroppedInTheCatalog) {
  ASSERT_EQ(run("create table p (id integer, code char(4), n integer)"), 0);  // tabid 100
  ASSERT_EQ(run("insert into p values (1, 'a', 5)"), 0);
  ASSERT_EQ(run("alter table p add constraint primary key (id) constraint p_pk, add constraint "
                "unique (code,n) constraint p_u, add constraint check (n > 0)constraint p_ck"),
            0)
      << last_.offset << " " << qvs_error(last_.id).code;
  // Index names start with a blank, then the tabid and a number, as in " 100_2". A check has no
  // index, so its idxname is NULL.
  EXPECT_EQ(constraints(100),
            (std::vector<std::string>{"p_pk|P| 100_1", "p_u|U| 100_2", "p_ck|C|NULL"}));
  std::vector<std::string> rows;
  ASSERT_EQ(query("select part1, part2 from sysindexes where idxname = ' 100_2'", &rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  // Two SMALLINTs of two bytes each: part1 is 2 (code) and part2 is 3 (n), the column numbers of
  // the unique key in key order.
  EXPECT_EQ(hex(rows[0]), "00020003");
  EXPECT_EQ(rows_of("select checktext from syschecks where type = 'T'", "c", {32}),
            std::vector<std::string>{"n > 0"});
  // Each row breaks one rule only: here id 2 is new and -1 fails n > 0; in the next, n = 1 passes
  // the check and (c,1) is new, but id 1 is taken.
  EXPECT_EQ(run("insert into p values (2, 'b', -1)"), -530);
  EXPECT_EQ(run("insert into p values (1, 'c', 1)"), -239);
  ASSERT_EQ(run("create table c (k integer, pid integer)"), 0);  // 101
  ASSERT_EQ(run("alter table c add constraint foreign key (pid) references p (id)  ON DELETE "
                "CASCADE constraint c_fk"),
            0);
  ASSERT_EQ(query("select primary, ptabid, delrule from sysreferences", &rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(be32(rows[0], 0), 1);    // p_pk
  EXPECT_EQ(be32(rows[0], 4), 100);  // p
  // The rule follows two 4-byte integers, hence offset 8.
  EXPECT_EQ(rows[0].substr(8), "C");
  // A primary key takes the references to it along; a check stops holding.
  ASSERT_EQ(run("alter table p drop constraint  p_pk, drop constraint p_ck"), 0);
  EXPECT_EQ(constraints(100), std::vector<std::string>{"p_u|U| 100_2"});
  // Table c was not named in the statement; its foreign key goes because the primary key it
  // referred to went, and its index goes with it.
  EXPECT_EQ(constraints(101), std::vector<std::string>{});
  EXPECT_EQ(count("select count(*) from sysreferences"), 0);
  EXPECT_EQ(count("select count(*) from sysindexes where tabid = 101"), 0);
  EXPECT_EQ(count("select count(*) from syschecks"), 0);
  EXPECT_EQ(small("select nindexes from systables where tabid = 100"), 1);
  // Repeats id 1 and a negative n, both refused earlier, which proves that the dropped constraints
  // are no longer enforced and not merely gone from the catalog.
  EXPECT_EQ(run("insert into p values (1, 'd', -1)"), 0);
  EXPECT_EQ(count("select count(*) from p"), 2);
}

TEST_F(EngineAlterTest, FaultsOfConstraintsGiveTheirErrors) {
  // Seventeen columns make a key too long for this kind of database, both in ALTER TABLE and in
  // CREATE TABLE.
  std::string seventeen, names;
  for (int i = 1; i <= 17; ++i) {
    seventeen += (i > 1 ? ", c" : "c") + std::to_string(i) + " integer";
    names += (i > 1 ? ",c" : "c") + std::to_string(i);
  }
  ASSERT_EQ(run("create table w (" + seventeen + ")"), 0);
  ASSERT_EQ(run("create table p (id integer, n integer, unique (id) constraint p_u)"), 0);
  ASSERT_EQ(run("insert into p values (1, 5)"), 0);
  // Both rows hold n = 5 on purpose: a unique key on n then meets duplicates (-371), and the check
  // n > 5 meets rows that fail it (-530).
  ASSERT_EQ(run("insert into p values (2, 5)"), 0);
  ASSERT_EQ(run("alter table p add constraint primary key (id) constraint p_pk"), 0);
  struct fault {
    std::string sql;
    int code;
    // Offsets count from 1. In "alter table p drop constraint nosuch" 30 characters precede the
    // name, giving 31; for the unknown column zz the expected 30 is the word unique, not the
    // column.
    int32_t offset;  // 0: not checked
  } faults[] = {
      {"alter table p add constraint unique (n) constraint p_u", -533, 0},
      {"alter table p drop constraint nosuch", -623, 31},
      {"alter table p add constraint unique (zz)", -217, 30},
      {"alter table w add constraint unique (" + names + ")", -540, 30},
      {"create table w2 (a integer, unique (" + names + "))", -540, 0},
      {"alter table p add constraint unique (n)", -371, 0},
      {"create unique index p_n on p (n)", -371, 0},
      {"alter table p add constraint primary key (n) constraint p_pk2", -541, 0},
      {"alter table p add constraint check (n > 5)", -530, 0},
      {"alter table p add constraint foreign key (n) references w (c1)", -297, 0},
      {"alter table p add(x integer default 'abc')", -1213, 0},
      {"alter table p add constraint check (n >)", -201, 0},
  };
  // The cases share the same two tables, so a failed statement that left something behind would
  // also upset the cases after it.
  for (const fault& f : faults) {
    EXPECT_EQ(run(f.sql), f.code) << f.sql;
    if (f.offset != 0) {
      EXPECT_EQ(last_.offset, f.offset) << f.sql;
    }
  }
  // Nothing of a failed statement stays.
  EXPECT_EQ(constraints(101), (std::vector<std::string>{"p_u|U| 101_1", "p_pk|P| 101_2"}));
  // Only id and n remain: the column x, whose default does not fit an integer, was not added.
  EXPECT_EQ(count("select count(*) from syscolumns where tabid = 101"), 2);
}

TEST_F(EngineAlterTest, AddedAndModifiedColumnsKeepTheirDefaultsAndBlobspaces) {
  ASSERT_EQ(run("create table d (id integer, code char(4) default \"q\", n integer)"), 0);
  // Putting s before n moves n from column 3 to 4, so t becomes column 5; the catalog queries
  // below depend on these numbers.
  ASSERT_EQ(run("alter table d add(s char(5) default \"x\" not null before n),modify(code "
                "char(6) default \"zz\"),add(t text IN blobs1)"),
            0)
      << last_.offset << " " << qvs_error(last_.id).code;
  auto defaults = [&] {
    return rows_of("select type, default from sysdefaults where tabid = 100 order by colno", "cc",
                   {1, 256});
  };
  std::vector<std::string> d = defaults();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], "L|zz");  // code, column 2
  EXPECT_EQ(d[1], "L|x");   // s, column 3
  EXPECT_EQ(rows_of("select spacename from sysblobs where tabid = 100 and colno = 5", "c", {18}),
            std::vector<std::string>{"blobs1"});
  ASSERT_EQ(run("insert into d (id) values (1)"), 0);
  std::vector<std::string> rows;
  ASSERT_EQ(query("select code, s from d", &rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  // Both values come from defaults and are padded to the new lengths: "zz" to 6 bytes, "x" to 5.
  EXPECT_EQ(rows[0], "zz    x    ");
  // A definition without a default drops the default.
  ASSERT_EQ(run("alter table d modify(code char(6))"), 0);
  EXPECT_EQ(defaults().size(), 1u);
  ASSERT_EQ(run("insert into d (id) values (2)"), 0);
  // Only the row with id 2 has a null code; the first row keeps the "zz" it was given when
  // inserted.
  EXPECT_EQ(count("select count(*) from d where code is null"), 1);
}

TEST_F(EngineAlterTest, RowidsFollowFragmentation) {
  ASSERT_EQ(run("create table r (a integer) with rowids  fragment by round robin in d1, d2"), 0);
  ASSERT_EQ(run("create table plain (a integer)"), 0);
  auto flags = [&](int32_t tabid) {
    return small("select flags from systables where tabid = ?", {int_value(tabid)});
  };
  EXPECT_EQ(flags(100), 1);
  struct step {
    const char* sql;
    int code;
    // The flags of table r (tabid 100) after the step; -1 skips the comparison, used where the
    // step is about the other table.
    int flags_after;
  } steps[] = {
      {"alter table r add rowids ", -542, 1},
      {"alter table r drop rowids ", 0, 0},
      {"alter table r drop rowids ", -542, 0},
      {"alter table r lock mode (row) , add rowids ", 0, 1},
      {"alter table r add(b integer)", 0, 1},  // the table rebuilt keeps them
      {"alter table plain add rowids ", -542, -1},
      {"alter table plain drop rowids ", -542, -1},
      {" alter fragment on table r init in rootdbs", 0, 0},
      {" alter fragment on table r init with rowids fragment by round robin in d1, d2", 0, 1},
  };
  // Order matters: the same drop succeeds while the flag is 1 and gives -542 once it is 0. The
  // table plain, which is not fragmented, refuses both add and drop.
  for (const step& s : steps) {
    EXPECT_EQ(run(s.sql), s.code) << s.sql;
    if (s.flags_after >= 0) {
      EXPECT_EQ(flags(100), s.flags_after) << s.sql;
    }
  }
  EXPECT_EQ(flags(101), 0);
}

TEST_F(EngineAlterTest, AlterFragmentItemsAttachAndDetach) {
  ASSERT_EQ(run("create table f (n integer) fragment by expression n < 10 in dbs1, n >= 10 in "
                "dbs2"),
            0);                                                                        // 100
  ASSERT_EQ(run("create table rr (n integer) fragment by round robin in r1, r2"), 0);  // 101
  ASSERT_EQ(run("insert into f values (1)"), 0);
  ASSERT_EQ(run("insert into f values (3)"), 0);
  ASSERT_EQ(run("insert into f values (15)"), 0);
  ASSERT_EQ(run(" alter fragment on table f add n >= 100 in dbs3, drop dbs2, MODIFY dbs1 to n < "
                "5 in dbs1"),
            0)
      << last_.offset;
  // The added fragment goes to the end, dbs2 leaves the list, and the modified dbs1 keeps its
  // place.
  EXPECT_EQ(fragments(100), "dbs1E dbs3E ");
  EXPECT_EQ(expressions(100), "n < 5;n >= 100;");
  ASSERT_EQ(run(" alter fragment on table rr add r3, drop r1"), 0) << last_.offset;
  EXPECT_EQ(fragments(101), "r2R r3R ");
  // Attached tables bring their rows and fragments, and go.
  ASSERT_EQ(run("create table a1 (n integer)"), 0);
  ASSERT_EQ(run("create table a2 (n integer) fragment by round robin in x1, x2"), 0);
  ASSERT_EQ(run("insert into a1 values (7)"), 0);
  ASSERT_EQ(run("insert into a2 values (8)"), 0);
  ASSERT_EQ(run(" alter fragment on table rr attach a1, a2"), 0) << last_.offset;
  // The unfragmented a1 comes in as one fragment in rootdbs, while a2 brings its own two, in the
  // order the tables were listed.
  EXPECT_EQ(fragments(101), "r2R r3R rootdbsR x1R x2R ");
  EXPECT_EQ(count("select count(*) from rr"), 2);
  EXPECT_EQ(run("select * from a1"), -206);
  EXPECT_EQ(count("select count(*) from systables where tabname in ('a1', 'a2')"), 0);
  ASSERT_EQ(run("create table b1 (n integer)"), 0);
  ASSERT_EQ(run("insert into b1 values (50)"), 0);
  ASSERT_EQ(run(" alter fragment on table f attach b1 as n >= 40 before dbs3"), 0) << last_.offset;
  EXPECT_EQ(fragments(100), "dbs1E rootdbsE dbs3E ");
  EXPECT_EQ(expressions(100), "n < 5;n >= 40;n >= 100;");
  // The rows 1, 3 and 15 from the start plus the attached 50.
  EXPECT_EQ(count("select count(*) from f"), 4);
  ASSERT_EQ(run("create table b2 (m char(3))"), 0);
  ASSERT_EQ(run("create table b3 (n integer)"), 0);
  // The column of b2 has another name and type than that of rr. The next statement fails for
  // listing b3 twice, and b3 must survive it, since a later detach needs an existing table of that
  // name.
  EXPECT_EQ(run(" alter fragment on table rr attach b2"), -543);
  EXPECT_EQ(run(" alter fragment on table rr attach b3, b3"), -543);
  EXPECT_EQ(run(" alter fragment on table rr attach nosuch"), -206);
  EXPECT_EQ(run(" alter fragment on table f attach b3 as n > 1 after nosuch"), -261);
  // An expression fragment detached takes its rows into the new table.
  ASSERT_EQ(run(" alter fragment on table f detach dbs1 f1"), 0) << last_.offset;
  EXPECT_EQ(fragments(100), "rootdbsE dbs3E ");
  // Rows 1 and 3 meet n < 5 and move to f1, leaving 15 and 50 in f.
  EXPECT_EQ(count("select count(*) from f1"), 2);
  EXPECT_EQ(count("select count(*) from f"), 2);
  // The new table must have its own catalog rows, with column n under the type code of an integer.
  EXPECT_EQ(count("select count(*) from syscolumns, systables where syscolumns.tabid = "
                  "systables.tabid and tabname = 'f1' and colname = 'n' and coltype = 2"),
            1);
  EXPECT_EQ(run(" alter fragment on table f detach nosuch f2"), -261);
  EXPECT_EQ(run(" alter fragment on table f detach dbs3 b3"), -310);
  ASSERT_EQ(run(" alter fragment on table rr detach r2 r_old"), 0);
  EXPECT_EQ(fragments(101), "r3R rootdbsR x1R x2R ");
  EXPECT_EQ(count("select count(*) from r_old"), 0);  // round-robin rows stay
  EXPECT_EQ(run("rename column \"alexandr\".f1.n to m"), 0);
  // Both moved rows are still found through the new column name.
  EXPECT_EQ(count("select count(*) from f1 where m < 5"), 2);
}

TEST_F(EngineAlterTest, TheFullKindTakesNoDirectoryForTheTable) {
  // The same clause is accepted by the file kind, tested below; here it is a syntax error.
  EXPECT_EQ(run("create table t (a char(3)) in \"/data/t\" "), -201);
}

class FileKindAlter : public EngineTest {
 protected:
  // Replaces the base set-up, so these tests run on a file-kind database without logging.
  void SetUp() override { open_db(QVS_KIND_FILE, QVS_LOG_NONE); }
};

TEST_F(FileKindAlter, ADirectoryForTheTableAndKeysOfEightColumns) {
  EXPECT_EQ(run("create table t (a char(3), unique (a) constraint u2) in \"/data/t\" "), 0);
  EXPECT_EQ(run("create table n (c1 integer, c2 integer, c3 integer, c4 integer, c5 integer, "
                "c6 integer, c7 integer, c8 integer, c9 integer)"),
            0);
  // Shows both sides of the limit in this kind: a key of eight columns is taken, one of nine gives
  // -540.
  EXPECT_EQ(run("alter table n add constraint unique (c1,c2,c3,c4,c5,c6,c7,c8)"), 0);
  EXPECT_EQ(run("alter table n add constraint unique (c1,c2,c3,c4,c5,c6,c7,c8,c9)"), -540);
}

}  // namespace
