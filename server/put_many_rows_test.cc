// Rows put through an insert cursor go into the table many at once when a
// message holds several; what is stored and what a SELECT reads back are
// those of the same rows put one per message, which go one by one: every
// column type with its NULL, limits, decimals that SQLite keeps in another
// form, dates, multi-byte text and empty VARCHAR beside NULL, with the
// columns named in the table's order and in another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/engine_internal.h"
#include "server/session_testing.h"

namespace {

// A column of the test table and forms of its values, in hex (zero bytes
// make up the rest of the column's size).
struct column_forms {
  const char* name;
  const char* type;
  std::vector<const char*> forms;
};

const std::vector<column_forms>& columns() {
  static const std::vector<column_forms> all = {
      {"i", "integer", {"00000007", "FFFFFFF9", "80000000", "7FFFFFFF", "80000001", "00000000"}},
      {"s", "smallint", {"0007", "8000", "FFFF", "7FFF", "8001"}},
      // CHAR with its blanks, NULL (a first byte 0), UTF-8 of two and three
      // bytes, all blanks.
      {"c",
       "char(6)",
       {"616263202020", "00", "C3A9C3A92020", "E282AC616220", "202020202020", "616263646566",
        "612062202020"}},
      // VARCHAR: its length byte, then the text: empty, NULL (one byte 0),
      // one blank, multi-byte, full.
      {"v",
       "varchar(8)",
       {"03616263", "00", "0100", "0120", "04C3A9C3A9", "086162636465666768", "03E282AC"}},
      // Decimals as SQLite keeps them, and those it keeps in another form
      // (leading zero digits, zero).
      {"d",
       "decimal(12,2)",
       {"C101", "C10C22384E5A0C", "C10C22", "C10005", "3E63", "3E0105", "3E6305", "3E00", "80",
        "00", "C032"}},
      {"e",
       "decimal(32)",
       {"D00C22384E5A0C22384E5A0C22384E5A0C", "00", "2F0C22384E5A0C22384E5A0C22384E5A0C"}},
      {"dt", "date", {"0000B0FA", "80000000", "FFFFFFFF", "00000000", "002D2D2D"}},
      {"m", "money(16,2)", {"C10C32", "00", "3E0C32"}},
      {"ts", "datetime year to second", {"C71418010F0A1E2D", "00"}},
      {"iv", "interval day(3) to hour", {"C4050700", "00"}},
      {"f", "float", {"000000000000F83F", "FFFFFFFFFFFFFFFF", "0000000000000000"}},
      {"sf", "smallfloat", {"0000C03F", "FFFFFFFF"}},
  };
  return all;
}

std::string bytes_of_hex(const std::string& hex) {
  std::string s;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return s;
}

// A value as SQLite stores it: its kind and its bytes (a number's bits).
std::string stored_value(sqlite3_stmt* st, int col) {
  const int kind = sqlite3_column_type(st, col);
  std::string v(1, static_cast<char>('0' + kind));
  if (kind == SQLITE_INTEGER) v += std::to_string(sqlite3_column_int64(st, col));
  if (kind == SQLITE_FLOAT) {
    const double d = sqlite3_column_double(st, col);
    v.append(reinterpret_cast<const char*>(&d), sizeof d);
  }
  if (kind == SQLITE_TEXT || kind == SQLITE_BLOB) {
    const auto* b = static_cast<const char*>(sqlite3_column_blob(st, col));
    v.append(b != nullptr ? b : "", static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
  }
  return v;
}

class PutManyRows : public Sessions {
 protected:
  void SetUp() override {
    Sessions::SetUp();
    SetUpSession();
  }
  // The rows of a table as SQLite stores them, by rowid.
  std::vector<std::string> stored(const std::string& table) {
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "select rowid, * from " + table + " order by rowid";
    EXPECT_EQ(sqlite3_prepare_v2(s_.engine->db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) row += stored_value(st, c) + '|';
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    return rows;
  }
  // The rows a SELECT of the table fetches (in the order they were put), as
  // the client receives them.
  std::vector<qvs_bytes> selected(const std::string& table) {
    const int id = prepare("select * from " + table);
    EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), (qvs_bytes{0, 12}));
    std::vector<qvs_bytes> rows;
    for (;;) {
      std::vector<qvs_bytes> some =
          qvs_reply_rows(ask(qvs_request().s16(4).s16(id).s16(9).s16(4096).end().bytes()));
      if (some.empty()) break;
      rows.insert(rows.end(), some.begin(), some.end());
    }
    run_bytes(qvs_request().s16(4).s16(id).s16(10).s16(11).end().bytes());
    return rows;
  }
  // Prepares and opens an insert cursor: its id, and the size of its rows.
  int open_insert(const std::string& text, std::size_t* row_size) {
    const int id = prepare(text);
    EXPECT_GT(id, 0);
    EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), (qvs_bytes{0, 12}));
    *row_size = 0;
    auto it = s_.statements.find(static_cast<int16_t>(id));
    if (it == s_.statements.end()) return id;
    for (const qvs_engine_column& c : it->second.prepared->plan.info.columns)
      *row_size += static_cast<std::size_t>(qvs_form_size(c));
    return id;
  }
  // Puts rows through a cursor, per_message in each message: the rows the
  // replies counted.
  int32_t put(int id, std::size_t row_size, const std::vector<std::string>& rows,
              std::size_t per_message) {
    int32_t counted = 0;
    for (std::size_t at = 0; at < rows.size(); at += per_message) {
      const std::size_t n = std::min(per_message, rows.size() - at);
      qvs_request req = qvs_request()
                            .s16(4)
                            .s16(id)
                            .s16(17)
                            .s16(static_cast<int>(row_size))
                            .s16(static_cast<int>(n));
      for (std::size_t r = at; r < at + n; ++r) {
        req.raw(qvs_bytes(rows[r].begin(), rows[r].end()));
        if (row_size % 2 != 0) req.raw(qvs_bytes{0});  // each row to an even size
      }
      qvs_reply reply = ask(req.end().bytes());
      EXPECT_EQ(reply.codes, (std::vector<int16_t>{15, 12}))
          << at << " " << qvs_reply_error_code(reply);
      counted += qvs_reply_done_rows(reply);
    }
    return counted;
  }
};

// The rows of the test table with the columns in the order given (indexes
// into columns()): each row takes its columns' forms in turn.
std::vector<std::string> make_rows(const std::vector<std::size_t>& order, std::size_t count,
                                   const std::vector<std::size_t>& sizes) {
  std::vector<std::string> rows;
  for (std::size_t r = 0; r < count; ++r) {
    std::string row;
    for (std::size_t k = 0; k < order.size(); ++k) {
      const column_forms& c = columns()[order[k]];
      std::string form = bytes_of_hex(c.forms[(r + 3 * order[k]) % c.forms.size()]);
      EXPECT_LE(form.size(), sizes[k]) << c.name;
      form.resize(sizes[k], '\0');
      row += form;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_F(PutManyRows, StoredAndSelectedAsTheSameRowsPutOneByOne) {
  std::string definition;
  std::vector<std::size_t> in_order, reversed;
  for (std::size_t k = 0; k < columns().size(); ++k) {
    definition += std::string(k == 0 ? "" : ", ") + columns()[k].name + " " + columns()[k].type;
    in_order.push_back(k);
    reversed.insert(reversed.begin(), k);
  }
  // 61 rows in one put: statements of 32, 16, 8 and 4 rows, and a row
  // alone; in puts of 29: 16, 8, 4 and 1, then all 29, then 2 and 1.
  constexpr std::size_t kRows = 61;
  const struct {
    const char* table;
    std::size_t per_message;
  } tables[] = {{"one", 1}, {"many", kRows}, {"puts", 29}};
  for (const char* create : {"create database d", "create database d with log"}) {
    for (const std::vector<std::size_t>* order : {&in_order, &reversed}) {
      SCOPED_TRACE(std::string(create) + (order == &in_order ? ", in order" : ", reversed"));
      statements({create});
      for (const auto& t : tables)
        statements({"create table " + std::string(t.table) + " (" + definition + ")"});
      std::string names, marks;
      for (std::size_t k : *order) {
        names += std::string(names.empty() ? "" : ", ") + columns()[k].name;
        marks += marks.empty() ? "?" : ", ?";
      }
      std::vector<std::size_t> sizes;
      std::size_t row_size = 0;
      for (const auto& t : tables) {
        const int id = open_insert(
            "insert into " + std::string(t.table) + " (" + names + ") values (" + marks + ")",
            &row_size);
        const qvs_statement& st = s_.statements.at(static_cast<int16_t>(id));
        ASSERT_EQ(qvs_engine_rows_at_once(st.prepared.get(), kRows, false), 32u);
        sizes.clear();
        for (const qvs_engine_column& c : st.prepared->plan.info.columns)
          sizes.push_back(static_cast<std::size_t>(qvs_form_size(c)));
        const std::vector<std::string> rows = make_rows(*order, kRows, sizes);
        EXPECT_EQ(put(id, row_size, rows, t.per_message), static_cast<int32_t>(kRows));
        run_bytes(qvs_request().s16(4).s16(id).s16(10).s16(11).end().bytes());
      }
      const std::vector<std::string> one = stored("one");
      ASSERT_EQ(one.size(), kRows);
      const std::vector<qvs_bytes> read = selected("one");
      ASSERT_EQ(read.size(), kRows);
      for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        EXPECT_EQ(stored(t.table), one);
        EXPECT_EQ(selected(t.table), read);
      }
      statements({"close database", "drop database d"});
    }
  }
}

// Which INSERTs take many rows at once, and how many: those that give every
// column of the table from its placeholder and make no SERIAL.
TEST_F(PutManyRows, OnlyInsertsOfPlaceholdersForEveryColumnTakeManyRows) {
  statements({"create database d", "create table t (a integer, b char(4), c date)",
              "create table w (a serial, b integer)", "create table x (a integer)"});
  std::string forty;
  for (int k = 0; k < 40; ++k) forty += (k == 0 ? "c" : ", c") + std::to_string(k) + " integer";
  statements({"create table wide (" + forty + ")"});
  std::string forty_marks = "?";
  for (int k = 1; k < 40; ++k) forty_marks += ", ?";
  const struct {
    std::string text;
    std::vector<std::size_t> wholes;  // whole puts of these rows before
    std::size_t rows;                 // still to insert of a put
    bool whole;                       // ... all the rows of the put
    std::size_t at_once;
  } cases[] = {
      {"insert into t values (?, ?, ?)", {}, 100, false, 32},
      {"insert into t values (?, ?, ?)", {}, 31, false, 16},
      {"insert into t values (?, ?, ?)", {}, 3, false, 2},
      {"insert into t values (?, ?, ?)", {}, 1, false, 1},
      {"insert into t (c, a, b) values (?, ?, ?)", {}, 9, false, 8},
      {"insert into x values (?)", {}, 32, false, 32},
      {"insert into t values ((?), ?, ?)", {}, 100, false, 32},
      // A put of as many rows as the put before goes whole, up to 64 rows.
      {"insert into t values (?, ?, ?)", {}, 53, true, 32},
      {"insert into t values (?, ?, ?)", {53}, 53, true, 53},
      {"insert into t values (?, ?, ?)", {53}, 53, false, 32},
      {"insert into t values (?, ?, ?)", {53, 17}, 53, true, 32},
      {"insert into t values (?, ?, ?)", {64}, 64, true, 64},
      {"insert into t values (?, ?, ?)", {65}, 65, true, 32},
      {"insert into t values (?, ?, ?)", {1}, 1, true, 1},
      // A default or a serial made per row, or a value made of a placeholder.
      {"insert into t (a, b) values (?, ?)", {}, 100, false, 1},
      {"insert into t (a, b) values (?, ?)", {20}, 20, true, 1},
      {"insert into t values (?, ?, today)", {}, 100, false, 1},
      {"insert into t values (?, ? || 'x', ?)", {}, 100, false, 1},
      {"insert into w values (?, ?)", {}, 100, false, 1},
      {"insert into w (b) values (?)", {}, 100, false, 1},
      {"insert into t select a, b, c from t", {}, 100, false, 1},
      // No more parameters to a statement than SQLite always takes.
      {"insert into wide values (" + forty_marks + ")", {}, 100, false, 16},
      {"insert into wide values (" + forty_marks + ")", {24}, 24, true, 24},
      {"insert into wide values (" + forty_marks + ")", {25}, 25, true, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " of " + std::to_string(c.rows));
    const int id = prepare(c.text);
    ASSERT_GT(id, 0);
    qvs_prepared* p = s_.statements.at(static_cast<int16_t>(id)).prepared.get();
    for (std::size_t n : c.wholes) qvs_engine_rows_at_once(p, n, true);
    EXPECT_EQ(qvs_engine_rows_at_once(p, c.rows, c.whole), c.at_once);
    run_bytes(qvs_request().s16(4).s16(id).s16(11).end().bytes());
  }
}

}  // namespace
