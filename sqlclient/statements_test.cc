/*
 * Exercises preparing, describing, executing and looking up statements against a scripted peer. A
 * case queues the answers with replies() before the call that reads them, then compares the
 * request codes that went out with the expected ones. Each reading of sent_codes() starts after
 * the last one, so an empty list shows that the calls in between stayed local. The cases share the
 * fixture's connection, its record list and the global sqli_ca, and those that change an option or
 * the environment put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "oslib/oslib.h"
#include "platform/pw_testing.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/request_codes_testing.h"
#include "values/values.h"

namespace {

using codes = std::vector<int>;

// Adds a view of the record list to the peer fixture, since the order of that list is part of what
// is checked.
class StatementsTest : public StatementPeerTest {
 protected:
  // The names of the connection's records, front first.
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    // A record without a name shows as an empty string, so it still counts in the comparison.
    for (sqli_statement_node* n = conn->statements; n; n = n->next)
      names.push_back(n->record->name ? n->record->name : "");
    return names;
  }
};

TEST_F(StatementsTest, NamesAreNormalisedByKindAndDelimident) {
  struct row {
    const char* name;
    int32_t kind;
    bool delimident;
    const char* stored;  // null: refused
  };
  // The limit for checked names shows in pairs: 18 letters pass, also with two blanks behind them,
  // and 19 are refused. A fixed name takes the 19 letters and an inner blank, because it is not
  // checked by characters. Records made by one row stay for the next.
  const row rows[] = {
      {"SObj  ", SQLI_KIND_STATEMENT, false, "sobj"},
      {"SObj  ", SQLI_KIND_STATEMENT, true, "SObj"},
      {"SlctCur", SQLI_KIND_CURSOR, false, "slctcur"},
      {"slctcur", SQLI_KIND_FIXED + SQLI_KIND_CURSOR, false, "slctcur"},
      {"abcdefghijklmnopqrs", SQLI_KIND_STATEMENT, false, nullptr},  // 19 characters
      {"abcdefghijklmnopqrs", SQLI_KIND_CURSOR, false, nullptr},
      {"abcdefghijklmnopqr  ", SQLI_KIND_CURSOR, false, "abcdefghijklmnopqr"},
      {"abcdefghijklmnopqrs", SQLI_KIND_FIXED + SQLI_KIND_STATEMENT, false, "abcdefghijklmnopqrs"},
      {"Fixed Name  ", SQLI_KIND_FIXED + SQLI_KIND_CURSOR, false, "fixed name"},
      {"Fixed Name  ", SQLI_KIND_FIXED + SQLI_KIND_EITHER, true, "Fixed Name"},
      {"1abc", SQLI_KIND_STATEMENT, false, nullptr},
      {"a b", SQLI_KIND_STATEMENT, false, nullptr},
      {"slctcur", SQLI_KIND_CURSOR, true, "slctcur"},
      {"c1x9  ", SQLI_KIND_STATEMENT, false, "c1x9"},
      {"c1x9", SQLI_KIND_STATEMENT, true, "c1x9"},
      {"abcdefghijklmnopqr", SQLI_KIND_STATEMENT, true, "abcdefghijklmnopqr"},
      {"abcdefghijklmnopqrs", SQLI_KIND_STATEMENT, true, nullptr},
      {"9ab", SQLI_KIND_STATEMENT, true, "9ab"},
      {"9ab", SQLI_KIND_CURSOR, false, nullptr},
      {"a_b", SQLI_KIND_STATEMENT, false, "a_b"},
      {"a-b", SQLI_KIND_STATEMENT, false, nullptr},
      {"a-b", SQLI_KIND_STATEMENT, true, "a-b"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The connection holds a strdup copy, so the old one is freed before each replacement.
    std::free(conn->delimident);
    conn->delimident = r.delimident ? strdup("y") : nullptr;
    sqli_statement* stmt = sqli_find_statement(r.name, r.kind);
    if (!r.stored) {
      EXPECT_EQ(stmt, nullptr);
      // The look-up refuses a name with a null result and no code; raising one is left to callers
      // such as sqli_prepare.
      EXPECT_EQ(sqli_ca.code, 0);
      continue;
    }
    ASSERT_NE(stmt, nullptr);
    EXPECT_STREQ(stmt->name, r.stored);
    EXPECT_EQ(stmt->id, -1);
    EXPECT_EQ(stmt->type, 0);
    // The second look-up must find the record just made and not create another.
    EXPECT_EQ(sqli_find_statement(r.name, r.kind), stmt);
  }
  // Without the connection's value, the environment's DELIMIDENT keeps the case.
  std::free(conn->delimident);
  conn->delimident = nullptr;
  // The variable is unset right after the look-up and before the next ASSERT, which could leave
  // the function early and let it leak into other cases.
  setenv("DELIMIDENT", "y", 1);
  sqli_statement* kept = sqli_find_statement("EnvCur", SQLI_KIND_FIXED + SQLI_KIND_CURSOR);
  unsetenv("DELIMIDENT");
  ASSERT_NE(kept, nullptr);
  EXPECT_STREQ(kept->name, "EnvCur");
  // Finding and creating records needs no request to the server.
  EXPECT_EQ(sent_codes(), codes{});
}

TEST_F(StatementsTest, StatementAndCursorOfOneNameAreTwoRecordsAndFindsMoveToTheFront) {
  sqli_statement* stmt = sqli_find_statement("q", SQLI_KIND_STATEMENT);
  sqli_statement* cursor = sqli_find_statement("q", SQLI_KIND_CURSOR);
  sqli_statement* other = sqli_find_statement("r", SQLI_KIND_STATEMENT);
  ASSERT_NE(stmt, nullptr);
  EXPECT_NE(stmt, cursor);
  // New records enter at the front, so the latest name is first.
  EXPECT_EQ(listed(), (std::vector<std::string>{"r", "q", "q"}));
  // The list is now r, the cursor q, the statement q, and the either kind takes the first match.
  // Once the statement has been looked up it stands in front, and the same call gives it instead.
  EXPECT_EQ(sqli_find_statement("q", SQLI_KIND_EITHER), cursor);
  EXPECT_EQ(sqli_find_statement("q", SQLI_KIND_STATEMENT), stmt);
  EXPECT_EQ(sqli_find_statement("q", SQLI_KIND_EITHER), stmt);
  EXPECT_EQ(conn->statements->record, stmt);
  // The drop deletes other, so its pointer is not used again.
  sqli_statement_drop(other);
  EXPECT_EQ(listed(), (std::vector<std::string>{"q", "q"}));
}

TEST_F(StatementsTest, FindingAgainGivesWhatTheLookUpGives) {
  constexpr int32_t fixed_cursor = SQLI_KIND_FIXED + SQLI_KIND_CURSOR;
  sqli_statement* stmt = sqli_find_statement("q", SQLI_KIND_FIXED + SQLI_KIND_STATEMENT);
  sqli_statement* cursor = sqli_find_statement("q", fixed_cursor);
  // DELIMIDENT is set while this record is made, so its key keeps the capitals.
  conn->delimident = strdup("y");
  sqli_statement* capitals = sqli_find_statement("EnvCur", fixed_cursor);
  std::free(conn->delimident);
  conn->delimident = nullptr;
  struct row {
    const char* front;  // looked up first, with its own kind
    int32_t front_kind;
    sqli_statement* last;
    const char* name;
    int32_t kind;
  };
  // Only the first row meets every condition of the short way. The others each break it, by kind,
  // by a front record other than last, by a name that is not its own key or by a null last, and
  // must end in the full look-up.
  const row rows[] = {
      {"q", fixed_cursor, cursor, "q", fixed_cursor},
      {"q", fixed_cursor, cursor, "q", SQLI_KIND_FIXED + SQLI_KIND_STATEMENT},
      {"q", SQLI_KIND_FIXED + SQLI_KIND_STATEMENT, cursor, "q", fixed_cursor},
      {"q", SQLI_KIND_FIXED + SQLI_KIND_STATEMENT, stmt, "q", fixed_cursor},
      {"q", fixed_cursor, cursor, "r", fixed_cursor},
      {"q", fixed_cursor, cursor, "q  ", fixed_cursor},
      {"q", fixed_cursor, cursor, "Q", fixed_cursor},
      {"q", fixed_cursor, cursor, "q", SQLI_KIND_CURSOR},
      {"q", fixed_cursor, nullptr, "q", fixed_cursor},
      {"EnvCur", fixed_cursor, capitals, "EnvCur", fixed_cursor},  // now downshifted
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.front) + " then " + r.name);
    // The value is there for the first look-up alone. With it gone, "EnvCur" is downshifted to
    // "envcur", so the record with capitals must not be returned although it stands in front.
    conn->delimident = std::strcmp(r.front, "EnvCur") == 0 ? strdup("y") : nullptr;
    sqli_find_statement(r.front, r.front_kind);
    std::free(conn->delimident);
    conn->delimident = nullptr;
    sqli_statement* again = sqli_find_statement_again(r.last, r.name, r.kind);
    // The short way has to run first: a full look-up before it would move the right record to the
    // front and hide a wrong answer.
    EXPECT_EQ(again, sqli_find_statement(r.name, r.kind));
    EXPECT_EQ(conn->statements->record, again);
  }
  // A dropped record is not the front one, whatever its name.
  sqli_find_statement("q", fixed_cursor);
  sqli_statement_drop(cursor);
  // The pointer is dead by now, and the call may compare it but not follow it. fresh is not
  // expected to differ from it, as the allocator can hand out the same address again.
  sqli_statement* fresh = sqli_find_statement_again(cursor, "q", fixed_cursor);
  EXPECT_EQ(conn->statements->record, fresh);
  EXPECT_EQ(sqli_find_statement("q", fixed_cursor), fresh);
}

TEST_F(StatementsTest, StatementKindFromTheFirstWord) {
  struct row {
    const char* text;
    int16_t kind;
  };
  // "selected" is too long for the word buffer, while "selectx" fits and fails the comparison. A
  // tab or line break ends the word as a blank does.
  const row rows[] = {
      {"  SELECT a from t", SQLI_TYPE_SELECT},
      {"insert into t values (1)", SQLI_TYPE_INSERT},
      {"Execute procedure p()", SQLI_TYPE_PROCEDURE},
      {"selected", -1},
      {"selectx * from t", -1},
      {"   ", -1},
      {"", -1},
      {"update t set a = 1", -1},
      {"select", SQLI_TYPE_SELECT},
      {"select\n  a from t", SQLI_TYPE_SELECT},
      {"\tinsert\tinto t values (1)", SQLI_TYPE_INSERT},
  };
  for (const row& r : rows) EXPECT_EQ(sqli_statement_kind(r.text), r.kind) << r.text;
}

TEST_F(StatementsTest, PrepareSendsTheTextAndKeepsTheDescription) {
  replies({select_of_one_integer(7)});
  sqli_statement* stmt = sqli_prepare("Sobj", "select a from t  ");
  ASSERT_NE(stmt, nullptr);
  // 2 carries the text, 22 asks for the description, 49 ends the prepare and 12 closes the
  // request.
  EXPECT_EQ(sent_codes(), (codes{2, 22, 49, 12}));
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_STREQ(stmt->name, "sobj");
  EXPECT_EQ(stmt->type, SQLI_TYPE_SELECT);
  EXPECT_EQ(stmt->id, 7);
  EXPECT_EQ(stmt->flags & (SQLI_STMT_PREPARED | SQLI_STMT_ON_SERVER),
            SQLI_STMT_PREPARED | SQLI_STMT_ON_SERVER);
  ASSERT_NE(stmt->text, nullptr);
  // The trailing blanks are kept, because preparing stores the text as it was given.
  EXPECT_STREQ(stmt->text[0], "select a from t  ");
  EXPECT_EQ(stmt->column_count, 1);

  // A second PREPARE of the name frees the server statement first.
  replies({end_reply(), exchange({reply::describe(5, 9, {})})});
  sqli_statement* again = sqli_prepare("sobj", "delete from t");
  EXPECT_EQ(again, stmt);
  // Two requests went out, which is why two replies were queued: 4 with the old id, 11 to free it
  // and 12, then the same four codes as before.
  EXPECT_EQ(sent_codes(), (codes{4, 11, 12, 2, 22, 49, 12}));
  EXPECT_EQ(stmt->id, 9);
  // The type comes from the reply and not from the words of the text.
  EXPECT_EQ(stmt->type, 5);
  EXPECT_STREQ(stmt->text[0], "delete from t");
}

TEST_F(StatementsTest, FailedPrepareDropsTheRecordAndRefusedNamesAre481) {
  replies({exchange({reply::error(-201)})});
  EXPECT_EQ(sqli_prepare("bad", "selec a"), nullptr);
  EXPECT_EQ(sqli_ca.code, -201);
  // A failed prepare leaves no record behind, so the pointer from an earlier look-up would be
  // dead.
  EXPECT_TRUE(listed().empty());

  EXPECT_EQ(sqli_prepare("9lives", "select 1"), nullptr);
  EXPECT_EQ(sqli_ca.code, -481);
  EXPECT_EQ(sqli_prepare("abcdefghijklmnopqrs", "select 1"), nullptr);
  EXPECT_EQ(sqli_ca.code, -481);
  // The codes belong to the first prepare alone; both refused names were turned away before
  // anything was sent.
  EXPECT_EQ(sent_codes(), (codes{2, 22, 49, 12}));
}

TEST_F(StatementsTest, DescribeGivesTheColumnsAndTheTypeOfOtherStatements) {
  sqli_statement* sel = prepared(
      "s", "select a, b from t",
      exchange({reply::describe(SQLI_TYPE_SELECT, 3,
                                {{SQLT_INTEGER, 4, "a"}, {SQLT_CHAR | 0x100, 10, "bee"}})}));
  sqli_descriptor* desc = nullptr;
  EXPECT_EQ(sqli_describe(sel, &desc, nullptr), 0);
  ASSERT_NE(desc, nullptr);
  ASSERT_EQ(desc->count, 2);
  EXPECT_EQ(desc->values[0].type, SQLT_INTEGER);
  EXPECT_EQ(desc->values[0].length, 4);
  EXPECT_STREQ(desc->values[0].name, "a");
  EXPECT_EQ(desc->values[1].type, SQLT_CHAR);
  EXPECT_EQ(desc->values[1].length, 10);
  EXPECT_STREQ(desc->values[1].name, "bee");
  // Describing fills type, length and name; the data pointer is left null for the caller to set.
  EXPECT_EQ(desc->values[1].data, nullptr);
  // One free is enough, as the values lie in the same block as the descriptor.
  std::free(desc);

  sqli_statement* ins = prepared("i", "insert into t values (?)", insert_of_one_integer());
  desc = nullptr;
  // For a statement other than a SELECT the positive type is both the result and the code.
  EXPECT_EQ(sqli_describe(ins, &desc, nullptr), SQLI_TYPE_INSERT);
  EXPECT_EQ(sqli_ca.code, SQLI_TYPE_INSERT);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->count, 1);
  std::free(desc);

  sqli_statement* del = prepared("d", "delete from t", exchange({reply::describe(32, 4, {})}));
  desc = nullptr;
  EXPECT_EQ(sqli_describe(del, &desc, nullptr), 32);
  EXPECT_EQ(sqli_ca.warn[0], 'W');
  EXPECT_EQ(sqli_ca.warn[4], 'W');
  // The warning may stand anywhere among the diagnostics, so all of them are searched.
  bool listed_warning = false;
  for (int32_t i = 0; i < state->diag_count; ++i)
    listed_warning = listed_warning || std::strcmp(state->diags[i].sqlstate, "01I07") == 0;
  EXPECT_TRUE(listed_warning);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->count, 0);
  // Without columns the descriptor still exists, with a null values pointer.
  EXPECT_EQ(desc->values, nullptr);
  std::free(desc);

  EXPECT_EQ(sqli_describe(sel, nullptr, "sqlda"), -469);
  // The look-up creates the record, so this is the error of a known name that was not prepared,
  // unlike the null record below.
  EXPECT_EQ(sqli_describe(sqli_find_statement("never", SQLI_KIND_STATEMENT), &desc, nullptr), -410);
  EXPECT_EQ(sqli_describe(nullptr, &desc, nullptr), -404);
  // Describing works from what the prepare left in the record, and the refused calls send nothing
  // either.
  EXPECT_EQ(sent_codes(), codes{});
}

TEST_F(StatementsTest, ExecuteSendsTheIdTheValuesAndTheExecute) {
  sqli_statement* upd = prepared("u", "update t set a = ?", exchange({reply::describe(4, 11, {})}));
  replies({done_reply(3)});
  EXPECT_EQ(sqli_execute(upd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  // 4 names the statement by its id, 7 executes it and 12 closes the request.
  EXPECT_EQ(sent_codes(), (codes{4, 7, 12}));
  EXPECT_EQ(sqli_ca.errd[2], 3);

  host_int a(5);
  replies({done_reply(1)});
  EXPECT_EQ(sqli_execute(upd, &a.desc, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  // The input values go out as 5, between the id and the execute.
  EXPECT_EQ(sent_codes(), (codes{4, 5, 7, 12}));

  EXPECT_EQ(sqli_execute(upd, nullptr, "sqlda", nullptr, nullptr, nullptr, nullptr, 0), -469);
  EXPECT_EQ(sqli_execute(sqli_find_statement("never", SQLI_KIND_STATEMENT), nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, 0),
            -410);
  // Both calls fail before the first code is written.
  EXPECT_EQ(sent_codes(), codes{});
}

TEST_F(StatementsTest, ExecuteSendsLargeObjectValuesAfterTheValues) {
  sqli_statement* ins =
      prepared("i", "insert into t values (?)", exchange({reply::describe(6, 13, {})}));
  std::string value(1500, 'q');
  blob_locator loc{};
  loc.kind = BLOB_LOC_MEMORY;
  loc.buffer = value.data();
  loc.buffer_size = loc.size = static_cast<int32_t>(value.size());
  loc.column_type = SQLT_BYTE;
  sqli_value v{};
  v.type = SQLI_H_LOCATOR;
  v.data = &loc;
  sqli_descriptor using_desc{1, &v, {}, 1};
  replies({done_reply(1)});
  EXPECT_EQ(sqli_execute(ins, &using_desc, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  // 41 carries the large object. It follows the ordinary values and has to come before the
  // execute.
  EXPECT_EQ(sent_codes(), (codes{4, 5, 41, 7, 12}));
}

TEST_F(StatementsTest, ValuesThatCannotGoOutEndTheRequestWithoutTheExecute) {
  sqli_statement* upd = prepared("u", "update t set b = ?", exchange({reply::describe(4, 11, {})}));
  std::string long_text(70000, 'x');
  sqli_value v{};
  v.type = SQLI_H_STRING;
  v.data = long_text.data();
  sqli_descriptor using_desc{1, &v, {}, 1};
  replies({end_reply()});
  EXPECT_EQ(sqli_execute(upd, &using_desc, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -460);
  // The id was already out when the value of 70000 bytes was refused, so the request is closed
  // with 12 and the execute, 7, is missing.
  EXPECT_EQ(sent_codes(), (codes{4, 12}));

  // In an ANSI database a character value needs its terminator: nothing is sent.
  conn->db_flags[1] = 1;
  char unterminated[3] = {'a', 'b', 'c'};
  v.data = unterminated;
  v.length = 3;
  EXPECT_EQ(sqli_execute(upd, &using_desc, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -766);
  // This check comes before the id is written, so unlike the value that was too long it leaves no
  // request to close.
  EXPECT_EQ(sent_codes(), codes{});
}

TEST_F(StatementsTest, ExecuteOfAStatementWithACursorIs765) {
  sqli_statement* sel = prepared("s", "select a from t", select_of_one_integer());
  sqli_statement* cursor = sqli_find_statement("c", SQLI_KIND_CURSOR);
  // Declaring the cursor ties it to the prepared record, and that tie is what makes the execute
  // below fail.
  ASSERT_EQ(sqli_declare(cursor, "c", sel, 0), 0);
  EXPECT_EQ(sqli_execute(sel, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -765);
  EXPECT_EQ(sent_codes(), codes{});
}

TEST_F(StatementsTest, ExecuteOfADatabaseStatementDropsEveryRecord) {
  // The result is not needed; the record is there to be swept away by the change of database.
  prepared("s", "select a from t", select_of_one_integer());
  sqli_statement* db =
      prepared("dbstmt", "database other", exchange({reply::describe(SQLI_TYPE_DATABASE, 2, {})}));
  replies({exchange({reply::done(0, 0x02)})});  // an ANSI database
  EXPECT_EQ(sqli_execute(db, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(sent_codes(), (codes{4, 7, 12}));
  // Both records are gone, the executed one included, so db must not be used from here on.
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(conn->db_flags[1], 1);
  EXPECT_EQ(conn->database_open, 1);
}

TEST_F(StatementsTest, DeferredPrepareSendsNothingUntilExecute) {
  ASSERT_EQ(sqli_set_deferred_prepare(1), 0);
  sqli_statement* stmt = sqli_prepare("ins", " INSERT into t values (1)");
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(sent_codes(), codes{});
  // With no reply yet, the type was taken from the first word, past the leading blank and whatever
  // its case.
  EXPECT_EQ(stmt->type, SQLI_TYPE_INSERT);
  EXPECT_TRUE(stmt->flags & SQLI_STMT_DEFERRED);
  sqli_descriptor* desc = nullptr;
  EXPECT_EQ(sqli_describe(stmt, &desc, nullptr), -1826);
  // The refused describe leaves the output pointer as it was.
  EXPECT_EQ(desc, nullptr);

  // One reply answers both the prepare and the execute, because they travel in the same request.
  replies({exchange({reply::describe(SQLI_TYPE_INSERT, 12, {}), reply::done(1)})});
  EXPECT_EQ(sqli_execute(stmt, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  // 111 stands where 22 goes in an ordinary prepare. There is no 12 between 49 and 7, and no 4,
  // since the id was not known when the codes were written.
  EXPECT_EQ(sent_codes(), (codes{2, 111, 49, 7, 12}));
  EXPECT_EQ(stmt->id, 12);
  EXPECT_EQ(sqli_ca.errd[2], 1);
  // The option is switched off again so that it does not defer the prepares that follow.
  ASSERT_EQ(sqli_set_deferred_prepare(0), 0);
}

TEST_F(StatementsTest, SingletonSelectSendsTextValuesAndFetchInOneRequest) {
  // This record belongs to the case and is in no connection's list, so it has to be cleared by
  // hand at the end.
  sqli_statement own{};
  const char* pieces[] = {"select a from t where b = ?", nullptr};
  host_int b(3), a;
  replies({exchange({reply::describe(SQLI_TYPE_SELECT, 0, {{SQLT_INTEGER, 4, "a"}}),
                     reply::row({0, 0, 0, 42}), reply::done(1)})});
  EXPECT_EQ(sqli_execute_into(&own, pieces, 1, &b.v, 1, &a.v, 0), 0);
  // Text, describe, values, execute, free and end go out together, so the server keeps no
  // statement.
  EXPECT_EQ(sent_codes(), (codes{1, 22, 5, 16, 11, 12}));
  EXPECT_EQ(a.value, 42);
  // The release after the reply puts the id back to -1, and that is what lets the second call send
  // its text again.
  EXPECT_EQ(own.id, -1);
  EXPECT_EQ(own.columns, nullptr);

  replies(
      {exchange({reply::describe(SQLI_TYPE_SELECT, 0, {{SQLT_INTEGER, 4, "a"}}), reply::done(0)})});
  // The reply completes without a row, which turns into the not-found code.
  EXPECT_EQ(sqli_execute_into(&own, pieces, 1, &b.v, 1, &a.v, 0), SQLI_NOTFOUND);
  EXPECT_EQ(sent_codes(), (codes{1, 22, 5, 16, 11, 12}));
  sqli_statement_clear(&own);
}

TEST_F(StatementsTest, PreparedSelectExecutesIntoItsOutputAndKeepsItsStatement) {
  sqli_statement* sel = prepared("s", "select a from t", select_of_one_integer(6));
  host_int a;
  replies({exchange({reply::row({0, 0, 1, 0}), reply::done(1)})});
  EXPECT_EQ(sqli_execute(sel, nullptr, nullptr, nullptr, &a.desc, nullptr, nullptr, 0), 0);
  EXPECT_EQ(sent_codes(), (codes{4, 16, 12}));
  // The row's bytes 0, 0, 1, 0 are read with the highest first, which gives 256.
  EXPECT_EQ(a.value, 256);
  // Executing a prepared statement sends no free, so its id remains usable.
  EXPECT_EQ(sel->id, 6);
}

// A reply that breaks the protocol drops the connection with every record of
// it; no call touches a record afterwards.
TEST_F(StatementsTest, ABrokenReplyDropsTheConnectionAndItsRecords) {
  // The next exchange reads a reply of no known code.
  auto breaks = [&] { replies({wire().s(99)}); };
  // Each row brings the connection to some state, queues the broken reply last and makes the call
  // that has to meet it.
  struct row {
    const char* what;
    std::function<void()> call;
  };
  auto text_cursor = [] {
    sqli_statement* c = sqli_find_statement("tc", SQLI_KIND_CURSOR);
    const char* pieces[] = {"select a from t", nullptr};
    sqli_declare_text(c, "tc", pieces, nullptr, nullptr, 0);
    return c;
  };
  const row rows[] = {
      {"prepare",
       [&] {
         breaks();
         sqli_prepare("s", "select a from t");
       }},
      {"prepare again",
       [&] {
         prepared("s", "select a from t", select_of_one_integer());
         breaks();
         // The broken reply here answers the free of the old statement, so the new text is not
         // reached.
         sqli_prepare("s", "select b from t");
       }},
      {"execute",
       [&] {
         sqli_statement* s =
             prepared("u", "update t set a = 1", exchange({reply::describe(4, 3, {})}));
         breaks();
         sqli_execute(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
       }},
      {"execute into",
       [&] {
         breaks();
         // The record is the caller's own, so it outlives the dropped connection and is still
         // cleared below.
         sqli_statement own{};
         const char* pieces[] = {"select a from t", nullptr};
         host_int a;
         sqli_execute_into(&own, pieces, 0, nullptr, 1, &a.v, 0);
         sqli_statement_clear(&own);
       }},
      {"open of a text cursor",
       [&] {
         sqli_statement* c = text_cursor();
         breaks();
         sqli_open(c, nullptr, nullptr, nullptr, 0, 0);
       }},
      {"open",
       [&] {
         sqli_statement* s = prepared("s", "select a from t", select_of_one_integer());
         sqli_statement* c = sqli_find_statement("c", SQLI_KIND_CURSOR);
         sqli_declare(c, "c", s, 0);
         breaks();
         sqli_open(c, nullptr, nullptr, nullptr, 0, 0);
       }},
      {"close",
       [&] {
         sqli_statement* c = text_cursor();
         // Opening takes both of these replies, which leaves the broken one for the close.
         replies({select_of_one_integer(), end_reply()});
         sqli_open(c, nullptr, nullptr, nullptr, 0, 0);
         breaks();
         sqli_close(c);
       }},
      {"free",
       [&] {
         sqli_statement* s = prepared("s", "select a from t", select_of_one_integer());
         breaks();
         sqli_free(s);
       }},
      {"redeclare",
       [&] {
         sqli_statement* s = prepared("s", "select a from t", select_of_one_integer());
         sqli_statement* c = sqli_find_statement("c", SQLI_KIND_CURSOR);
         sqli_declare(c, "c", s, 0);
         replies({end_reply()});
         sqli_open(c, nullptr, nullptr, nullptr, 0, 0);
         const char* other[] = {"select b from u", nullptr};
         breaks();
         // The text differs from the one the cursor has, so the old statement must be given up
         // first, and that exchange meets the broken reply.
         sqli_declare_text(c, "c", other, nullptr, nullptr, 0);
       }},
  };
  for (const row& r : rows) {
    // The row before has lost its connection, so each one starts on a fresh fixture. The order
    // also keeps the calls paired: this takes down the set-up made by gtest, and gtest takes down
    // the last one made here.
    TearDown();
    SetUp();
    r.call();
    // Code and missing connection are all that is looked at, because the records went with the
    // connection.
    EXPECT_EQ(sqli_ca.code, -408) << r.what;
    EXPECT_EQ(state->current, nullptr) << r.what;
  }
}

TEST(LoginName, IsTheUsersNameCutToEightCharacters) {
  RegSandbox reg;
  // The guard gives the variable its value for the length of this case, and the sandbox above is
  // seeded for the same server name.
  EnvGuard server("ZEZEVEVEZIZIVO", "srv1");
  reg.seed_minimal("srv1");
  ASSERT_EQ(ntsec_init(), 0);
  char name[16];
  ASSERT_EQ(sqli_login_name(name), 0);
  os_passwd* pw = os_getpwuid(os_getuid());
  ASSERT_NE(pw, nullptr);
  std::string full = pw->pw_name;
  // For a name shorter than eight characters substr returns all of it, so the comparison holds for
  // both lengths.
  EXPECT_EQ(name, full.substr(0, 8));
  ntsec_term();
}

TEST_F(StatementsTest, InterruptAndBusy) {
  EXPECT_EQ(sqli_busy(), 0);
  // The flag is set by hand to imitate a reply that is still on its way, without a real request.
  state->reply_pending = 1;
  EXPECT_EQ(sqli_busy(), -439);
  EXPECT_EQ(sqli_interrupt(), 0);
  EXPECT_EQ(loopback_requests().back().type, ASF_REQ_INTERRUPT);
  state->reply_pending = 0;
  sqli_connection* current = state->current;
  // With no current connection there is nothing to interrupt: the call answers 1 and clears the
  // old code.
  state->current = nullptr;
  sqli_ca.code = -201;
  EXPECT_EQ(sqli_interrupt(), 1);
  EXPECT_EQ(sqli_ca.code, 0);
  // The connection is put back so that the fixture finds it when it ends.
  state->current = current;
}

}  // namespace
