/*
 * Drives declare, open, fetch, close, free and the related settings of cursors against a scripted
 * peer. A test queues the peer's replies first, makes the client call, then compares the request
 * codes that went out and the flags, ids and links left in the statement records. Expected codes
 * cover only the traffic since the previous check or mark, so the order of checks within a test
 * matters. Records live in the connection's list, which the fixture walks to see whether a call
 * kept or dropped one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/pw_testing.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/request_codes_testing.h"
#include "values/values.h"

namespace {

using codes = std::vector<int>;

class CursorsTest : public StatementPeerTest {
 protected:
  // Compares addresses only and never reads through stmt, so it can be asked about a record that
  // has just been freed.
  bool listed(const sqli_statement* stmt) {
    for (sqli_statement_node* n = conn->statements; n; n = n->next)
      if (n->record == stmt) return true;
    return false;
  }
  size_t record_count() {
    size_t n = 0;
    for (sqli_statement_node* p = conn->statements; p; p = p->next) ++n;
    return n;
  }
  // A cursor declared for statement text.
  sqli_statement* text_cursor(const char* name, const char* text, int32_t flags = 0) {
    // The lookup yields a record to declare into even when the name is new; a later lookup of the
    // same name gives the same record back.
    sqli_statement* cursor = sqli_find_statement(name, SQLI_KIND_CURSOR);
    // The text is passed as an array of pieces that ends at the null pointer.
    const char* pieces[] = {text, nullptr};
    EXPECT_EQ(sqli_declare_text(cursor, name, pieces, nullptr, nullptr, flags), 0);
    return cursor;
  }
  // A cursor declared for a prepared SELECT.
  sqli_statement* prepared_cursor(const char* name, int32_t flags = 0) {
    // The statement is named "s" and the peer describes it with id 7, which is the id tests expect
    // to find on the cursor too.
    sqli_statement* stmt = prepared("s", "select a from t", select_of_one_integer(7));
    sqli_statement* cursor = sqli_find_statement(name, SQLI_KIND_CURSOR);
    EXPECT_EQ(sqli_declare(cursor, name, stmt, flags), 0);
    return cursor;
  }
};

// A cursor of text has no statement record to borrow an id from, so its id lasts from one open to
// the next close: 5, then -1, then 6.
TEST_F(CursorsTest, CursorOfTextIsPreparedAtEachOpen) {
  sqli_statement* cursor = text_cursor("c", "select a from t");
  // Declaring is local work; nothing reaches the server until the open.
  EXPECT_EQ(sent_codes(), codes{});
  // Two replies are queued because this open makes two round trips: one brings the description
  // with id 5, the other ends the open itself.
  replies({select_of_one_integer(5), end_reply()});
  EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  // Two requests, each ending in 12: the prepare is 1 22 49 12 and the open is 4 3 6 12.
  EXPECT_EQ(sent_codes(), (codes{1, 22, 49, 12, 4, 3, 6, 12}));
  EXPECT_EQ(cursor->id, 5);
  EXPECT_TRUE(cursor->flags & SQLI_STMT_OPEN);

  replies({end_reply()});
  EXPECT_EQ(sqli_close(cursor), 0);
  EXPECT_EQ(sent_codes(), (codes{4, 10, 11, 12}));
  // The id is reset because the close also gave up the prepared statement; a stale 5 would name
  // something the server no longer holds.
  EXPECT_EQ(cursor->id, -1);
  EXPECT_FALSE(cursor->flags & SQLI_STMT_OPEN);
  EXPECT_TRUE(cursor->flags & SQLI_STMT_CLOSED);

  // A different id in this reply proves that the second open really prepares again instead of
  // reusing the first result.
  replies({select_of_one_integer(6), end_reply()});
  EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(sent_codes(), (codes{1, 22, 49, 12, 4, 3, 6, 12}));
  EXPECT_EQ(cursor->id, 6);
}

// Cursor and statement point at each other through link, and the cursor borrows the statement's
// columns and id. Freeing either one has to undo that pairing on the other side.
TEST_F(CursorsTest, CursorOfAStatementSharesItsDescriptionAndKeepsItAtClose) {
  sqli_statement* cursor = prepared_cursor("c", SQLI_DECLARE_SCROLL | SQLI_DECLARE_HOLD);
  sqli_statement* stmt = cursor->link;
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->link, cursor);
  EXPECT_TRUE(stmt->flags & SQLI_STMT_HAS_CURSOR);
  // The pointers are equal, so the columns are shared and not copied; the cursor must not outlive
  // them or free them on its own.
  EXPECT_EQ(cursor->columns, stmt->columns);
  EXPECT_EQ(cursor->id, 7);
  replies({end_reply()});
  EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  // A plain open sends 4 3 6 12; the scroll and hold modes add 24 and 43 between the 3 and the 6.
  EXPECT_EQ(sent_codes(), (codes{4, 3, 24, 43, 6, 12}));

  replies({end_reply()});
  EXPECT_EQ(sqli_close(cursor), 0);
  // No 11 here, unlike the close of a cursor of text, because the statement still needs its id for
  // a later open.
  EXPECT_EQ(sent_codes(), (codes{4, 10, 12}));
  EXPECT_EQ(cursor->id, 7);

  // FREE of the cursor sends nothing; FREE of the statement frees it.
  EXPECT_EQ(sqli_free(cursor), 0);
  EXPECT_FALSE(listed(cursor));
  // The statement outlives its cursor, so its back link must be cleared or it would point at a
  // freed record.
  EXPECT_EQ(stmt->link, nullptr);
  EXPECT_FALSE(stmt->flags & SQLI_STMT_HAS_CURSOR);
  replies({end_reply()});
  EXPECT_EQ(sqli_free(stmt), 0);
  EXPECT_EQ(sent_codes(), (codes{4, 11, 12}));
  EXPECT_EQ(record_count(), 0u);
}

// With deferred prepare on, sqli_prepare hands back a record without any traffic, and the declare
// works on it although no id is known yet. The open then carries the prepare along.
TEST_F(CursorsTest, DeferredPrepareTravelsWithTheOpen) {
  ASSERT_EQ(sqli_set_deferred_prepare(1), 0);
  sqli_statement* stmt = sqli_prepare("s", "select a from t");
  ASSERT_NE(stmt, nullptr);
  sqli_statement* cursor = sqli_find_statement("c", SQLI_KIND_CURSOR);
  ASSERT_EQ(sqli_declare(cursor, "c", stmt, 0), 0);
  EXPECT_EQ(sent_codes(), codes{});
  sqli_descriptor* desc = nullptr;
  // There is no description before the open has fetched one, so describe is refused with -1826;
  // the same call succeeds further down.
  EXPECT_EQ(sqli_describe(stmt, &desc, nullptr), -1826);

  // One reply is enough, since prepare and open share a single request with a single closing 12.
  replies({select_of_one_integer(9)});
  EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(sent_codes(), (codes{2, 111, 49, 3, 6, 12}));
  // The one id in the reply has to reach both records, or a later request from either would name
  // the wrong statement.
  EXPECT_EQ(stmt->id, 9);
  EXPECT_EQ(cursor->id, 9);
  EXPECT_EQ(cursor->column_count, 1);
  EXPECT_EQ(sqli_describe(stmt, &desc, nullptr), 0);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->count, 1);
  // The descriptor handed out by describe belongs to the caller, who releases it with free.
  std::free(desc);

  // The second OPEN takes the statement's id over.
  replies({end_reply(), end_reply()});
  EXPECT_EQ(sqli_close(cursor), 0);
  EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(sent_codes(), (codes{4, 10, 12, 4, 3, 6, 12}));
  // The option is kept in the client state and not in the cursor, so it is switched back before
  // the test ends.
  ASSERT_EQ(sqli_set_deferred_prepare(0), 0);
}

// Autofree is asked for on the statement and takes effect at the open, which adds 108 to the
// request. The close then drops both records locally and sends no 11.
TEST_F(CursorsTest, AutofreeCloseDropsTheCursorAndItsStatement) {
  sqli_statement* cursor = prepared_cursor("c");
  ASSERT_EQ(sqli_set_autofree(cursor, 0), 0);
  EXPECT_TRUE(cursor->link->flags & SQLI_STMT_AUTOFREE_ASKED);
  replies({end_reply()});
  EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(sent_codes(), (codes{4, 3, 108, 6, 12}));
  EXPECT_TRUE(cursor->flags & SQLI_STMT_AUTOFREE);

  replies({end_reply()});
  EXPECT_EQ(sqli_close(cursor), 0);
  EXPECT_EQ(sent_codes(), (codes{4, 10, 12}));
  // Both "c" and "s" are gone, so the pointer held in cursor is dead from here on; the rest of the
  // test works by name.
  EXPECT_EQ(record_count(), 0u);

  // FREE of either name makes a record of kind 2 and drops it, silently.
  for (const char* name : {"c", "s"}) {
    sqli_statement* again = sqli_find_statement(name, SQLI_KIND_EITHER);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(sqli_free(again), 0);
    EXPECT_EQ(record_count(), 0u);
  }
  EXPECT_EQ(sent_codes(), codes{});
}

// A null cursor with mode 1 turns autofree on for cursors in general. The close of this cursor of
// text sends 4 10 12, where without autofree it would send 4 10 11 12.
TEST_F(CursorsTest, AutofreeForEveryCursorFreesACursorOfTextAtItsClose) {
  ASSERT_EQ(sqli_set_autofree(nullptr, 1), 0);
  sqli_statement* cursor = text_cursor("c", "select a from t");
  replies({select_of_one_integer(5), end_reply()});
  EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(sent_codes(), (codes{1, 22, 49, 12, 4, 3, 108, 6, 12}));
  replies({end_reply()});
  EXPECT_EQ(sqli_close(cursor), 0);
  EXPECT_EQ(sent_codes(), (codes{4, 10, 12}));
  EXPECT_EQ(record_count(), 0u);
  // Mode 2 turns the general setting off again, so it does not linger in the client state.
  ASSERT_EQ(sqli_set_autofree(nullptr, 2), 0);
}

// Follows deferred_open through its values: 1 after an open that sent nothing, 2 once the first
// fetch has carried the open out, and 0 after the close.
TEST_F(CursorsTest, OptofcOpenSendsNothingAndTheFirstFetchOpens) {
  sqli_statement* cursor = prepared_cursor("c");
  conn->optofc = 1;
  EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(sent_codes(), codes{});
  EXPECT_EQ(cursor->deferred_open, 1);

  // A single reply answers open and fetch together, because both travel in one request ending in
  // one 12.
  replies({exchange({reply::done(0)})});
  EXPECT_EQ(sqli_fetch(cursor, nullptr, nullptr, nullptr, nullptr), SQLI_NOTFOUND);
  // The open of this request and the fetch each name the statement.
  EXPECT_EQ(sent_codes(), (codes{4, 3, 6, 4, 9, 12}));
  EXPECT_EQ(cursor->deferred_open, 2);

  replies({end_reply()});
  EXPECT_EQ(sqli_close(cursor), 0);
  EXPECT_EQ(sent_codes(), (codes{4, 10, 12}));
  EXPECT_EQ(cursor->deferred_open, 0);
}

// The open's values must survive until the fetch, so they are copied at the open. The copy has to
// stop at the declared length, because nothing guarantees readable memory after it.
TEST_F(CursorsTest, DeferredOpenKeepsItsValuesWithoutReadingPastThem) {
  sqli_statement* cursor = prepared_cursor("c");
  conn->optofc = 1;
  // A character host variable of exactly its declared size.
  auto* text = static_cast<char*>(std::malloc(4));
  // Four bytes take "abc" with its terminator and fill the block exactly; a copy that read a fifth
  // byte would run off the allocation.
  std::memcpy(text, "abc", 4);
  int16_t ind = 0;
  sqli_value v{};
  v.type = SQLI_H_STRING;
  v.length = 4;
  v.data = text;
  v.indicator = &ind;
  sqli_descriptor using_desc{1, &v, {}, 1};
  // The last argument is 1, which the record keeps as SQLI_OPEN_FETCH in open_flags for use when
  // the open is finally sent.
  EXPECT_EQ(sqli_open(cursor, &using_desc, nullptr, nullptr, 0, 1), 0);
  // Freed before the first fetch, so the checks below pass only if the saved entry owns its own
  // bytes.
  std::free(text);
  ASSERT_NE(cursor->saved_values, nullptr);
  ASSERT_EQ(cursor->saved_values->count, 1);
  EXPECT_STREQ(static_cast<char*>(cursor->saved_values->values[0].data), "abc");
  EXPECT_EQ(*cursor->saved_values->values[0].indicator, 0);
  EXPECT_TRUE(cursor->open_flags & SQLI_OPEN_FETCH);

  // The first FETCH sends the saved value with the open and the fetch.
  replies({exchange({reply::done(0)})});
  EXPECT_EQ(sqli_fetch(cursor, nullptr, nullptr, nullptr, nullptr), SQLI_NOTFOUND);
  // The 5 is present because there are values to send. In the next test, whose open passes 0 as
  // its last argument, a 6 stands where 87 does here.
  EXPECT_EQ(sent_codes(), (codes{4, 3, 5, 87, 4, 9, 12}));
}

// The descriptor has a count but no entries, which is the shape that makes sqli_using_save copy
// the value records instead.
TEST_F(CursorsTest, DeferredOpenKeepsAListOfValueRecords) {
  sqli_statement* cursor = prepared_cursor("c");
  conn->optofc = 1;
  std::string text = "xy";
  value_record records[2] = {};
  records[0].type = SQLT_INTEGER;
  records[0].length = 2560;
  records[0].v.integer = 5;
  records[1].type = SQLT_CHAR;
  records[1].v.chars.bytes = reinterpret_cast<const unsigned char*>(text.data());
  records[1].v.chars.count = 2;
  sqli_descriptor using_desc{};
  using_desc.count = 2;
  EXPECT_EQ(sqli_open(cursor, &using_desc, nullptr, records, 0, 0), 0);
  text = "zz";  // the caller's storage changes before the first FETCH
  records[0].v.integer = 9;
  // The position is saved because sent_codes() moves the mark on, while sent_since() further down
  // needs the bytes from before the fetch.
  size_t from = mark_;
  replies({exchange({reply::done(0)})});
  EXPECT_EQ(sqli_fetch(cursor, nullptr, nullptr, nullptr, nullptr), SQLI_NOTFOUND);
  EXPECT_EQ(sent_codes(), (codes{4, 3, 5, 6, 4, 9, 12}));
  // The expected bytes hold 5 and "xy", the values at the time of the open, not the 9 and "zz"
  // written afterwards.
  byte_vector values =
      wire().s(sqm_values, 2, SQLT_INTEGER, 0, 2560).l(5).s(SQLT_CHAR, 0, 0).text("xy");
  byte_vector sent = sent_since(from);
  EXPECT_NE(std::search(sent.begin(), sent.end(), values.begin(), values.end()), sent.end());
}

// Redeclaring with the same text and mode leaves an open cursor alone. Trailing blanks do not
// count as a difference, but a changed mode closes the cursor first.
TEST_F(CursorsTest, RedeclaringKeepsAnOpenCursorUnlessTextOrModeDiffer) {
  sqli_statement* cursor = text_cursor("c", "select a from t");
  replies({select_of_one_integer(5), end_reply()});
  ASSERT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  // Drops the open's traffic from the record, so the next check sees only what the redeclaration
  // sends.
  mark();
  const char* same[] = {"select a from t   ", nullptr};
  EXPECT_EQ(sqli_declare_text(cursor, "c", same, nullptr, nullptr, 0), 0);
  EXPECT_EQ(sent_codes(), codes{});
  EXPECT_TRUE(cursor->flags & SQLI_STMT_OPEN);

  replies({end_reply()});
  EXPECT_EQ(sqli_declare_text(cursor, "c", same, nullptr, nullptr, SQLI_DECLARE_SCROLL), 0);
  // The redeclaration closes the cursor as sqli_close would, including the 11 that a cursor of
  // text needs, and leaves it unprepared with id -1.
  EXPECT_EQ(sent_codes(), (codes{4, 10, 11, 12}));
  EXPECT_TRUE(cursor->flags & SQLI_STMT_SCROLL);
  EXPECT_EQ(cursor->id, -1);
}

// The cursor record keeps its address and its place in the list, so pointers held by the program
// stay good, while everything tied to the old statement is removed from it.
TEST_F(CursorsTest, RedeclaringACursorOfAStatementFromTextFreesItInPlace) {
  sqli_statement* cursor = prepared_cursor("c");
  sqli_statement* stmt = cursor->link;
  replies({end_reply()});
  ASSERT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  mark();
  const char* other[] = {"select b from u", nullptr};
  replies({end_reply()});
  EXPECT_EQ(sqli_declare_text(cursor, "c", other, nullptr, nullptr, 0), 0);
  // No 11 is sent: the statement "s" is not the cursor's to free, and only the link between the
  // two is cut.
  EXPECT_EQ(sent_codes(), (codes{4, 10, 12}));
  EXPECT_TRUE(listed(cursor));
  EXPECT_EQ(cursor->link, nullptr);
  EXPECT_EQ(cursor->id, -1);
  EXPECT_STREQ(cursor->text[0], "select b from u");
  EXPECT_EQ(stmt->link, nullptr);
  EXPECT_EQ(sqli_find_statement("c", SQLI_KIND_CURSOR), cursor);
}

TEST_F(CursorsTest, ReservedCursorNameWarnsUnderDbansiwarn) {
  {
    EnvGuard warn("DBANSIWARN", "1");
    // The setting is remembered after it is first read, so it has to be forgotten before a changed
    // variable is noticed.
    sqli_ansiwarn_forget();
    sqli_ansiwarn(0, state);  // DBANSIWARN read, set
    text_cursor("order", "select a from t");
    EXPECT_EQ(sqli_ca.warn[0], 'W');
    EXPECT_EQ(sqli_ca.warn[5], 'W');
    EXPECT_STREQ(sqli_thread_sqlstate(), "01I08");
    // The name has to match a reserved word as a whole: "order" warns, "orders" does not. The
    // second declare also clears the warning left by the first.
    text_cursor("orders", "select a from t");
    EXPECT_EQ(sqli_ca.warn[0], ' ');
    EXPECT_STREQ(sqli_thread_sqlstate(), "00000");
  }
  // The guard's scope has ended, so the remembered answer is stale and must be dropped, or the
  // warning would stay on here and in later tests.
  sqli_ansiwarn_forget();
  sqli_ansiwarn(0, state);  // DBANSIWARN read, unset
  text_cursor("order", "select a from t");
  EXPECT_EQ(sqli_ca.warn[0], ' ');
}

// Each refusal must give its code both as the return value and in sqli_ca.code, and must be
// decided locally without sending anything.
TEST_F(CursorsTest, RefusalsTable) {
  sqli_statement* ins = prepared("i", "insert into t values (?)", insert_of_one_integer());
  sqli_statement* ins_cursor = sqli_find_statement("ic", SQLI_KIND_CURSOR);
  ASSERT_EQ(sqli_declare(ins_cursor, "ic", ins, 0), 0);
  // Looked up but never declared, so it has no text; several rows depend on it staying that way.
  sqli_statement* bare = sqli_find_statement("bare", SQLI_KIND_CURSOR);
  sqli_statement* sel = prepared("s", "select a from t", select_of_one_integer());
  sqli_statement* text = text_cursor("tc", "select a from t");
  struct row {
    const char* what;
    std::function<int()> call;
    int32_t code;
  };
  const row rows[] = {
      {"close of nothing", [] { return sqli_close(nullptr); }, -404},
      {"close without text", [&] { return sqli_close(bare); }, -404},
      {"open without text", [&] { return sqli_open(bare, nullptr, nullptr, nullptr, 0, 0); }, -404},
      {"open of an insert cursor for rows",
       [&] { return sqli_open(ins_cursor, nullptr, nullptr, nullptr, 1, 0); }, -416},
      {"open with a descriptor name",
       [&] { return sqli_open(text, nullptr, "sqlda", nullptr, 0, 0); }, -469},
      {"declare for nothing", [&] { return sqli_declare(bare, "bare", nullptr, 0); }, -481},
      {"declare for a statement without text",
       [&] { return sqli_declare(bare, "bare", sqli_find_statement("none", 1), 0); }, -481},
      {"autofree of a statement", [&] { return sqli_set_autofree(sel, 0); }, -276},
      {"autofree of nothing", [] { return sqli_set_autofree(nullptr, 0); }, -404},
      {"free of nothing", [] { return sqli_free(nullptr); }, -404},
  };
  // The rows run in order on shared records, so a new row must not declare or free what a later
  // one uses.
  for (const row& r : rows) {
    EXPECT_EQ(r.call(), r.code) << r.what;
    EXPECT_EQ(sqli_ca.code, r.code) << r.what;
  }
  EXPECT_EQ(sent_codes(), codes{});
}

TEST_F(CursorsTest, AnsiDatabaseRefusesCloseOfAClosedCursorAndASecondDeferredOpen) {
  // This flag makes the connection behave as one to an ANSI database, where closing a cursor that
  // is not open is an error.
  conn->db_flags[1] = 1;
  sqli_statement* cursor = prepared_cursor("c");
  EXPECT_EQ(sqli_close(cursor), -259);
  conn->optofc = 1;
  EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  // Here the return value is -1 and the real code is found in sqli_ca.code, whereas the refused
  // close above returns its code directly.
  EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), -1);
  EXPECT_EQ(sqli_ca.code, -586);
  EXPECT_EQ(sent_codes(), codes{});
}

TEST_F(CursorsTest, AutofreeAndDeferredPrepareSettings) {
  ASSERT_EQ(sqli_set_autofree(nullptr, 1), 0);
  // Both bits are tested together because turning one on must clear the other; having both set
  // would be ambiguous.
  EXPECT_EQ(state->options & (SQLI_OPT_AUTOFREE_ON | SQLI_OPT_AUTOFREE_OFF), SQLI_OPT_AUTOFREE_ON);
  ASSERT_EQ(sqli_set_autofree(nullptr, 2), 0);
  EXPECT_EQ(state->options & (SQLI_OPT_AUTOFREE_ON | SQLI_OPT_AUTOFREE_OFF), SQLI_OPT_AUTOFREE_OFF);
  ASSERT_EQ(sqli_set_deferred_prepare(1), 0);
  // A nonzero value other than 1 is accepted as well, and the option is still on afterwards.
  ASSERT_EQ(sqli_set_deferred_prepare(7), 0);
  EXPECT_TRUE(state->options & SQLI_OPT_DEFERRED_PREPARE);
  ASSERT_EQ(sqli_set_deferred_prepare(0), 0);
  EXPECT_FALSE(state->options & SQLI_OPT_DEFERRED_PREPARE);
}

// An ordinary prepared statement is freed with 4 11 12. This one is described as a database
// statement, so its record is dropped locally with no request.
TEST_F(CursorsTest, FreeOfADatabaseStatementSendsNothing) {
  sqli_statement* db =
      prepared("dbstmt", "database other", exchange({reply::describe(SQLI_TYPE_DATABASE, 2, {})}));
  EXPECT_EQ(sqli_free(db), 0);
  EXPECT_EQ(sent_codes(), codes{});
  EXPECT_EQ(record_count(), 0u);
}

}  // namespace
