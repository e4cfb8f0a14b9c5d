// The engine: tables made, rows put and read back in stored forms.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "server/engine_testing.h"

namespace {

// Rows go in by placeholder, by literal and with a NULL, then come back as raw bytes: an INTEGER
// as four big-endian bytes, a CHAR blank-padded to its width.
TEST_F(EngineTest, IntegerAndCharRowsRoundTrip) {
  ASSERT_EQ(run("create table items (id integer not null, name char(10))"), 0)
      << last_.argument;
  ASSERT_EQ(run("insert into items values (?, ?)", {int_value(7), char_value("bolt")}), 0);
  // The column list is in the reverse of the table's order, so values must be matched to columns
  // by name and not by position.
  ASSERT_EQ(run("insert into items (name, id) values ('nut', 8)"), 0);
  ASSERT_EQ(run("insert into items values (?, ?)", {int_value(9), null_value(0)}), 0);
  std::vector<std::string> rows;
  qvs_statement_info info;
  ASSERT_EQ(query("select id, name from items where id >= ? order by id", &rows,
                  {int_value(8)}, &info),
            0);
  EXPECT_EQ(info.statement_type, QVS_STMT_SELECT);
  ASSERT_EQ(info.columns.size(), 2u);
  EXPECT_EQ(info.columns[0].name, "id");
  // The type word carries 0x100 for the NOT NULL column; name, which may be NULL, has the bare
  // type 0.
  EXPECT_EQ(info.columns[0].type, 2 | 0x100);
  EXPECT_EQ(info.columns[1].type, 0);
  EXPECT_EQ(info.columns[1].length, 10);
  ASSERT_EQ(rows.size(), 2u);
  // Four bytes of id 8, then "nut" and seven blanks: 4 + 10 = 14. The explicit length is needed
  // because the string starts with zero bytes.
  EXPECT_EQ(rows[0], std::string("\0\0\0\x08nut       ", 14));
  EXPECT_EQ(be32(rows[1], 0), 9);
  EXPECT_EQ(rows[1][4], '\0');  // a NULL CHAR
  // The stored value is padded, yet the unpadded literal must still find it.
  ASSERT_EQ(query("select name from items where name = 'bolt'", &rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "bolt      ");
}

// Placeholders and columns are described in the order of the INSERT's list, c before a, and b is
// left out altogether.
TEST_F(EngineTest, InsertDescribesItsPlaceholders) {
  ASSERT_EQ(run("create table t (a smallint, b varchar(20,4), c decimal(8,2))"), 0);
  qvs_prepared* p = nullptr;
  qvs_statement_info info;
  ASSERT_TRUE(qvs_engine_prepare(engine_, "insert into t (c, a) values (?, ?)", &p, &info, &last_));
  EXPECT_EQ(info.statement_type, QVS_STMT_INSERT);
  ASSERT_EQ(info.inputs.size(), 2u);
  EXPECT_EQ(info.inputs[0].type, 5);
  // Precision is in the high byte and scale in the low one, so decimal(8,2) gives 0x0802.
  EXPECT_EQ(info.inputs[0].length, 0x0802);
  EXPECT_EQ(info.inputs[1].type, 1);
  ASSERT_EQ(info.columns.size(), 2u);
  EXPECT_EQ(info.columns[1].name, "a");
  qvs_engine_free(p);
}

}  // namespace

namespace {

// Unlike open_db, this skips qvs_engine_create_db, so qvs_engine_open itself has to provide the
// system tables that the query counts.
TEST_F(EngineTest, ADatabaseWithoutItsEngineFileGetsOneAtOpen) {
  qvs_db_info info;
  info.owner = "alexandr";
  qvs_failure f;
  ASSERT_TRUE(qvs_db_create(&store_, "older", info, &f));
  ASSERT_TRUE(qvs_db_open(&store_, "older", &info, &f));
  qvs_engine* older = nullptr;
  ASSERT_TRUE(qvs_engine_open(&store_, "older", info, ctx_, &older, &f));
  // query() works on engine_, so the new engine stands in for it during one call. The check
  // between the two swaps is an EXPECT because a fatal one would return with the engines still
  // exchanged, and TearDown would close the wrong one.
  std::swap(older, engine_);
  std::vector<std::string> rows;
  EXPECT_EQ(query("select count(*) from quorvane.systables where tabid < 100", &rows), 0);
  std::swap(older, engine_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_GE(be32(rows[0], 0), 9);
  qvs_engine_close(older);
  qvs_db_close(&store_, "older");
}

// A database file that SQLite cannot use: the engine's error, with the OS
// error behind it as the ISAM code (none when there is none).
TEST_F(EngineTest, ABrokenDatabaseFileGivesTheEngineErrorWithItsOsError) {
  const struct {
    const char* name;
    bool directory;  // else a file of bytes that are no database
    int16_t isam;
  } cases[] = {{"isdir", true, -EISDIR}, {"notadb", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qvs_db_info info;
    info.owner = "alexandr";
    qvs_failure f;
    ASSERT_TRUE(qvs_db_create(&store_, c.name, info, &f));
    std::string path = store_.data_dir + "/" + c.name + QVS_DB_SUFFIX + "/" + QVS_DB_FILE;
    if (c.directory) {
      // A directory where the database file belongs makes opening it fail with EISDIR, which is
      // reported negated as the ISAM code.
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    } else {
      std::FILE* out = std::fopen(path.c_str(), "w");
      ASSERT_NE(out, nullptr);
      std::fputs(std::string(4096, 'x').c_str(), out);
      std::fclose(out);
    }
    // The store's open does not notice the bad file; the failure comes only from qvs_engine_open.
    ASSERT_TRUE(qvs_db_open(&store_, c.name, &info, &f));
    qvs_engine* broken = nullptr;
    EXPECT_FALSE(qvs_engine_open(&store_, c.name, info, ctx_, &broken, &f));
    EXPECT_EQ(qvs_error(f.id).code, -243);
    EXPECT_EQ(f.isam, c.isam);
    qvs_engine_close(broken);
    qvs_db_close(&store_, c.name);
  }
}

}  // namespace
