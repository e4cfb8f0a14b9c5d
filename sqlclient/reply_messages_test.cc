/*
 * Feeds scripted server replies to the reply readers and checks the statement record, the
 * communication area and the state of the connection. The fixture connects, links an empty
 * statement record to the connection and opens a request. Its reply helper scripts the bytes and
 * then runs sqli_read_reply, whose sent request end releases them. Well-formed replies must leave
 * the stream aligned, often shown by a further message behind the one under test. Malformed ones
 * must end in -408 with the connection dropped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/pw_testing.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/script_peer_testing.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

class ReplyMessagesTest : public ScriptPeerTest {
 protected:
  void SetUp() override {
    ScriptPeerTest::SetUp();
    ASSERT_EQ(connect_named("db@lbserver"), 0);
    conn = state->current;
    stmt = new sqli_statement{};
    sqli_statement_reset(stmt);
    // The record hangs in the connection's statement list, and the fixture does not delete it
    // itself. Tests whose connection is dropped therefore look at sqli_ca and state, not at stmt.
    conn->statements = new sqli_statement_node{0, stmt, nullptr};
    sqli_begin_request(state);
  }
  // Sends the end of a request and reads the scripted reply.
  void reply(const byte_vector& bytes) {
    // Scripted first, because the bytes are released by the request end that sqli_read_reply
    // sends. Passing 0 for defer makes it read even under optmsg.
    loopback_reply_on_send(bytes);
    sqli_read_reply(stmt, 0, state);
  }
  // Checks the named list as well, since a connection could stop being current and still be
  // listed.
  bool dropped() { return state->current == nullptr && sqli_named_connections == nullptr; }
  // Each reply, read on a fresh connection, is the protocol error.
  void expect_broken(std::initializer_list<byte_vector> replies) {
    for (const byte_vector& bytes : replies) {
      // The previous reply cost the fixture its connection, so each one starts from a new one.
      TearDown();
      SetUp();
      reply(bytes);
      EXPECT_EQ(sqli_ca.code, -408);
      EXPECT_TRUE(dropped());
      EXPECT_EQ(state->reply_pending, 0);
      EXPECT_EQ(state->redirect_received, 0);
    }
  }
  // A description of one column of the type and length in a row of the size.
  static byte_vector describe(int16_t type, int16_t length, int16_t row_size,
                              int16_t stmt_type = 2) {
    // After the type, the id 5 and a long come the row size, one column and two name bytes; then
    // the column's name offset, row offset, type and length. The name is built with an explicit
    // size so that its NUL is kept.
    return wire()
        .s(sqr_describe, stmt_type, 5)
        .l(0)
        .s(row_size, 1, 2, 0, 0, type, length)
        .raw(std::string("c\0", 2))
        .s(sqr_end);
  }
  // Gives the record a fetch buffer as if a description had been read; a buffer size of 0 stands
  // for 4096.
  void described(int16_t row_size, int16_t buffer = 0) {
    stmt->row_size = row_size;
    stmt->buffer_size = buffer ? buffer : 4096;
    stmt->row_buffer = static_cast<unsigned char*>(std::malloc(stmt->buffer_size));
    stmt->position = stmt->row_buffer;
  }

  sqli_connection* conn = nullptr;
  sqli_statement* stmt = nullptr;
};

TEST_F(ReplyMessagesTest, DescriptionFillsTheRecord) {
  // Two columns in a 10-byte row: a CHAR(6) at 0 and an INTEGER at 6. Their names share five
  // bytes, "a" at offset 0 and "bc" at offset 2. The 0x100 in the first type is a flag, not part
  // of the type.
  reply(wire()
            .s(sqr_describe, 2, 7)
            .l(99)
            .s(10, 2, 5, 0, 0, 0x100 | SQLT_CHAR, 6, 2, 6, SQLT_INTEGER, 4)
            .raw(std::string("a\0bc\0", 5))
            .s(sqr_end));
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_EQ(stmt->type, 2);
  EXPECT_EQ(stmt->id, 7);
  EXPECT_EQ(sqli_ca.errd[3], 99);
  EXPECT_EQ(stmt->row_size, 10);
  ASSERT_EQ(stmt->column_count, 2);
  // The flag bit has been taken off the type and shows up as nullable 0 instead.
  EXPECT_EQ(stmt->columns[0].type, SQLT_CHAR);
  EXPECT_EQ(stmt->columns[0].nullable, 0);
  EXPECT_EQ(stmt->columns[1].nullable, 1);
  EXPECT_EQ(stmt->columns[1].row_offset, 6);
  EXPECT_STREQ(stmt->names + stmt->columns[0].name_offset, "a");
  EXPECT_STREQ(stmt->names + stmt->columns[1].name_offset, "bc");
  EXPECT_EQ(stmt->buffer_size, 4096);
  EXPECT_EQ(stmt->position, stmt->row_buffer);
  // For a query the field counts the rows fetched so far, hence 0; for an insert it counts free
  // places.
  EXPECT_EQ(stmt->rows, 0);
  EXPECT_EQ(state->reply_pending, 0);
}

TEST_F(ReplyMessagesTest, DescriptionOfOtherStatementTypesIsReadAndDropped) {
  // The type is 1 here, so the column is read off the stream but not kept. The sqr_done behind it
  // is recognised only if exactly the right number of bytes was consumed.
  reply(wire()
            .s(sqr_describe, 1, 3)
            .l(0)
            .s(4, 1, 1, 0, 0, 2, 4)
            .raw("x")
            .s(sqr_done, 0)
            .l(0, 0, 0)
            .s(sqr_end));
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_EQ(stmt->type, 1);
  EXPECT_EQ(stmt->column_count, 0);
  EXPECT_TRUE(stmt->flags & SQLI_STMT_COMPLETE);  // the stream stayed aligned
  EXPECT_TRUE(state->options & SQLI_OPT_KIND_WARNING);
}

TEST_F(ReplyMessagesTest, AnInsertDescriptionCountsItsFreeRows) {
  reply(describe(SQLT_INTEGER, 4, 4, 6));
  EXPECT_EQ(stmt->buffer_size, 4096);
  // 4096 / 4 = 1024 rows of one INTEGER fit before the first flush.
  EXPECT_EQ(stmt->rows, 1024);
}

TEST_F(ReplyMessagesTest, BrokenDescriptionsAreTheProtocolError) {
  // Each description breaks one bound. In the first, for example, an INTEGER at offset 0 ends at
  // byte 4 of a 3-byte row; accepted, it would let later conversions read outside the row or the
  // names.
  expect_broken({
      describe(SQLT_INTEGER, 4, 3),  // the value passes the row
      describe(SQLT_CHAR, 20, 10),   // so does this one
      describe(SQLT_CHAR, -1, 10),   // negative length
      wire()
          .s(sqr_describe, 2, 5)
          .l(0)
          .s(4, 1, 2, 0, -1, 2, 4)
          .raw(std::string("c\0", 2))
          .s(sqr_end),  // negative row offset
      wire()
          .s(sqr_describe, 2, 5)
          .l(0)
          .s(4, 1, 2, 2, 0, 2, 4)
          .raw(std::string("c\0", 2))
          .s(sqr_end),  // name offset past the names
      wire().s(sqr_describe, 2, 5).l(0).s(4, 1, 2, 0, 0, 2, 4).raw("cd").s(sqr_end),  // name
                                                                                      // without its
                                                                                      // NUL
      wire().s(sqr_describe, 2, 5).l(0).s(-4, 0, 0, sqr_end),  // negative row size
      wire().s(sqr_describe, 9, 5).l(0).s(4, -1, 0, sqr_end),  // negative count
  });
}

TEST_F(ReplyMessagesTest, FetchBufferSizes) {
  struct size_case {
    int32_t row_size;
    int has_blob;
    int deferred;
    const char* fet;
    int32_t size;
  };
  // The default is 4096, and a longer row raises it to the row size. FET_BUF_SIZE is cut to 16
  // bits: 70000 becomes 4464 and 75536 becomes 10000, while 40000 and 98304 turn negative and are
  // ignored like "-5". With a large object the variable counts only when the prepare is deferred.
  const size_case cases[] = {
      {300, 0, 0, nullptr, 4096},  {6000, 0, 0, nullptr, 6000},   {300, 0, 0, "10000", 10000},
      {70, 1, 0, nullptr, 4096},   {70, 1, 1, "16384", 16384},    {70, 1, 0, "16384", 4096},
      {1000, 0, 0, nullptr, 4096}, {20000, 0, 0, nullptr, 20000}, {300, 0, 0, "40000", 4096},
      {300, 0, 0, "-5", 4096},     {32767, 1, 0, nullptr, 32767}, {300, 0, 0, "70000", 4464},
      {300, 0, 0, "75536", 10000}, {70, 1, 1, "98304", 4096},
  };
  for (const size_case& c : cases) {
    // The guard lives for one pass, so a setting does not leak into the next case.
    EnvGuard fet("FET_BUF_SIZE", c.fet);
    EXPECT_EQ(sqli_fetch_buffer_size(c.row_size, c.has_blob, c.deferred), c.size)
        << c.row_size << " " << (c.fet ? c.fet : "-");
  }
  EnvGuard fet("FET_BUF_SIZE", "16384");
  // The same rule seen through a real description: the TEXT column makes the setting of 16384 have
  // no effect.
  reply(describe(SQLT_TEXT, 56, 70));
  EXPECT_EQ(stmt->buffer_size, 4096);
}

TEST_F(ReplyMessagesTest, ServerClosedTheCursor) {
  reply(wire().s(sqr_closed, sqr_end));
  // Closing the cursor is recorded on the statement alone, and the connection stays usable.
  EXPECT_TRUE(stmt->open_flags & SQLI_OPEN_SERVER_CLOSED);
  EXPECT_FALSE(dropped());
}

TEST_F(ReplyMessagesTest, AnUnknownCodeIsTheProtocolError) {
  // A code that the protocol knows but the reply loop has no case for, so it is treated like an
  // unknown one.
  reply(wire().s(sqr_dblist_wait, sqr_end));
  EXPECT_EQ(sqli_ca.code, -408);
  EXPECT_TRUE(dropped());
  // The last request is an abort, not an orderly release, because the position in the stream is
  // lost.
  EXPECT_EQ(loopback_requests().back().type, ASF_REQ_ABORT);
  EXPECT_EQ(loopback_requests().back().flags, SQLI_ASF_ABORT_FLAG);
}

TEST_F(ReplyMessagesTest, ErrorReplies) {
  struct error_case {
    const char* name;
    byte_vector bytes;
    int32_t code;
    std::string message;
    int32_t isam, offset;
  };
  std::string hundred(100, 'q');
  // Marks the last character that is kept: the message holds 71 characters, indexes 0 to 70, so a
  // cut one too early would lose the "L".
  hundred[70] = 'L';
  // The long texts check that the part that does not fit is still read off the stream, with an
  // even and an odd length. An error of code 0 is turned into -407, -368 is followed by no text
  // length at all, and -619 leaves no error behind.
  const error_case cases[] = {
      {"plain", wire().s(sqr_error, -206, -111, 15).text("customer").s(sqr_end), -206, "customer",
       -111, 15},
      {"long text cut, stream aligned",
       wire().s(sqr_error, -201, 0, 3).text(hundred).s(sqr_done, 0).l(4, 0, 0).s(sqr_end), -201,
       hundred.substr(0, 71), 0, 3},
      {"odd long text", wire().s(sqr_error, -201, 0, 3).text(hundred + "x").s(sqr_end), -201,
       hundred.substr(0, 71), 0, 3},
      {"code 0", wire().s(sqr_error, 0, 0, 0).text("x").s(sqr_end), -407, "x", 0, 0},
      {"-368 has no text", wire().s(sqr_error, -368, -5, 0, sqr_end), -368, "", -5, 0},
      {"-619 is skipped", wire().s(sqr_error, -619, -1, 2).text("gone").s(sqr_end), 0, "", 0, 0},
      {"rows, then the error",
       wire().s(sqr_error_rows).l(12).s(-239, -100, 0).text("t_pk").s(sqr_end), -239, "t_pk", -100,
       0},
  };
  for (const error_case& c : cases) {
    sqli_begin_request(state);
    // Reset for each case so that the 12 checked after the loop can only come from the last reply.
    sqli_ca.errd[2] = 0;
    reply(c.bytes);
    EXPECT_EQ(sqli_ca.code, c.code) << c.name;
    EXPECT_EQ(std::string(sqli_ca.message), c.message) << c.name;
    EXPECT_EQ(sqli_ca.errd[1], c.isam) << c.name;
    EXPECT_EQ(sqli_ca.errd[4], c.offset) << c.name;
    EXPECT_FALSE(dropped()) << c.name;
  }
  EXPECT_EQ(sqli_ca.errd[2], 12);
  EXPECT_EQ(std::string(sqli_ca.message), "t_pk");
}

TEST_F(ReplyMessagesTest, ErrorRepliesWithANegativeLengthAreTheProtocolError) {
  // The second case takes the path that skips the text of -619, which has to check the length as
  // well before it skips.
  expect_broken({
      wire().s(sqr_error, -201, 0, 0, -3, sqr_end),
      wire().s(sqr_error, -619, 0, 0, -3, sqr_end),
      wire().s(sqr_error_rows).l(1).s(-201, 0, 0, -100, sqr_end),
  });
}

TEST_F(ReplyMessagesTest, RowsGoIntoTheFetchBuffer) {
  described(4);
  // Set beforehand to show that an arriving row clears it again.
  stmt->flags |= SQLI_STMT_COMPLETE;
  reply(wire().s(sqr_row, 0x41, 4).l(7).s(sqr_row, 0, 4).l(8).s(sqr_end));
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_EQ(stmt->rows, 2);
  EXPECT_EQ(stmt->position, stmt->row_buffer + 8);
  // The INTEGER arrives with its high byte first, so the value 7 is found in the fourth byte of
  // the row.
  EXPECT_EQ(stmt->row_buffer[3], 7);
  EXPECT_EQ(stmt->row_buffer[7], 8);
  EXPECT_FALSE(stmt->flags & SQLI_STMT_COMPLETE);
  // Bit n of the warning word sets character n + 1, and character 0 is set along with any other.
  // 0x41 has bits 0 and 6, hence characters 1 and 7.
  EXPECT_EQ(std::string(sqli_ca.warn, 8), "WW     W");

  // A row of another size is skipped with -403; the reply stays aligned.
  sqli_begin_request(state);
  // Three bytes are announced for a record with rows of 4. The count stays at 2, and the
  // completion behind the row is still understood.
  reply(wire().s(sqr_row, 0, 3).raw("abc").s(sqr_done, 0).l(2, 0, 0).s(sqr_end));
  EXPECT_EQ(sqli_ca.code, -403);
  EXPECT_EQ(stmt->rows, 2);
  EXPECT_TRUE(stmt->flags & SQLI_STMT_COMPLETE);
}

TEST_F(ReplyMessagesTest, RowsBeyondTheBufferAreTheProtocolError) {
  described(1024);
  wire w;
  std::string row(1024, 'r');
  // 4096 / 1024 = 4 rows fit, so the fifth would be written past the end of the buffer.
  for (int i = 0; i < 5; ++i) w.s(sqr_row, 0, 1024).raw(row);
  reply(w.s(sqr_end));
  EXPECT_EQ(sqli_ca.code, -408);
  EXPECT_TRUE(dropped());
}

TEST_F(ReplyMessagesTest, ARowOfNegativeSizeOrWithoutARecordIsTheProtocolError) {
  described(4);
  // The negative size must be refused before it is used as a byte count.
  reply(wire().s(sqr_row, 0, -2, sqr_end));
  EXPECT_EQ(sqli_ca.code, -408);
  EXPECT_TRUE(dropped());
}

TEST_F(ReplyMessagesTest, CompletionAndTheAnsiWarningRule) {
  {
    EnvGuard unset("DBANSIWARN", nullptr);
    // The setting is read once per thread, so the cached reading has to go before the changed
    // environment can take effect.
    sqli_ansiwarn_forget();
    // 0x10 is the single bit that is suppressed when the variable is unset. The word becomes 0,
    // which leaves the warning characters blank and the state at 00000.
    reply(wire().s(sqr_done, 0x10).l(3, 101, -7).s(sqr_end));
    EXPECT_EQ(sqli_ca.code, 0);
    EXPECT_EQ(sqli_ca.errd[2], 3);
    EXPECT_EQ(sqli_ca.errd[5], 101);
    EXPECT_EQ(sqli_ca.errd[1], -7);
    EXPECT_TRUE(stmt->flags & SQLI_STMT_COMPLETE);
    EXPECT_EQ(std::string(sqli_ca.warn, 8), "        ");
    EXPECT_STREQ(sqli_thread_sqlstate(), "00000");
  }
  sqli_ansiwarn_forget();
  EnvGuard set("DBANSIWARN", "1");
  sqli_begin_request(state);
  reply(wire().s(sqr_done, 0x12).l(0, 0, 0).s(sqr_end));
  // 0x12 has bits 1 and 4, which set characters 2 and 5 as well as character 0.
  EXPECT_EQ(std::string(sqli_ca.warn, 8), "W W  W  ");
  EXPECT_STREQ(sqli_thread_sqlstate(), "01003");
  bool ansi_state = false;
  // The thread's SQLSTATE shows one state only, 01003, so the second warning has to be looked for
  // among the diagnostics.
  for (int32_t i = 0; i < state->diag_count; ++i)
    ansi_state |= std::string(state->diags[i].sqlstate) == "01I06";
  EXPECT_TRUE(ansi_state);
}

TEST_F(ReplyMessagesTest, AReplyCutShortKeepsTheNetworkError) {
  // The code and warning word arrive, but the three numbers do not. The error of the failed
  // receive must stand and not be replaced by -408.
  reply(wire().s(sqr_done, 0));  // the rest never comes
  EXPECT_EQ(sqli_ca.code, ASF_E_IO);
  EXPECT_TRUE(dropped());
}

TEST_F(ReplyMessagesTest, AReplyCutShortIsReadNoFurtherThanTheFailedReceive) {
  // The fields before the counts may each ask once more; the announced
  // columns and bytes must not.
  constexpr int HANDFUL = 12;
  struct cut_case {
    const char* name;
    byte_vector bytes;
  };
  const cut_case cases[] = {
      {"a description announcing 32767 columns", wire().s(sqr_describe, 2, 5).l(0).s(0, 32767, 0)},
      {"a description announcing 32767 name bytes", wire().s(sqr_describe, 2, 5).l(0).s(0, 0, 32767)},
      {"a skipped error announcing 32767 text bytes", wire().s(sqr_error, -619, 0, 0, 32767)},
  };
  for (const cut_case& c : cases) {
    TearDown();
    SetUp();
    size_t mark = loopback_requests().size();
    reply(c.bytes);
    int receives = 0;
    // Counts only the receives made after the mark, leaving out those of the connection setup.
    for (size_t i = mark; i < loopback_requests().size(); ++i)
      receives += loopback_requests()[i].type == ASF_REQ_RECV;
    EXPECT_LE(receives, HANDFUL) << c.name;
    // Each failed receive may store a diagnostic, so this list would grow just as the requests do.
    EXPECT_LE(state->diag_count, HANDFUL) << c.name;
    EXPECT_EQ(sqli_ca.code, ASF_E_IO) << c.name;
    EXPECT_TRUE(dropped()) << c.name;
  }
}

TEST_F(ReplyMessagesTest, RowPositionAndCost) {
  described(4);
  reply(wire()
            .s(sqr_row, 0, 4)
            .l(1)
            .s(sqr_row, 0, 4)
            .l(2)
            .s(sqr_row_position)
            .l(11)
            .s(sqr_cost)
            .l(5, 6)
            .s(sqr_end));
  EXPECT_EQ(stmt->first_row, 11);
  // The number names the first row in the buffer: with two rows, the last is 11 + 2 - 1 = 12.
  EXPECT_EQ(stmt->last_row, 12);
  EXPECT_EQ(sqli_ca.errd[0], 5);
  EXPECT_EQ(sqli_ca.errd[3], 6);
  // Without rows the number is read and dropped.
  stmt->rows = 0;
  stmt->first_row = 0;
  reply(wire().s(sqr_row_position).l(40).s(sqr_end));
  EXPECT_EQ(stmt->first_row, 0);
  EXPECT_FALSE(dropped());
}

TEST_F(ReplyMessagesTest, ARowPositionOutOfRangeIsTheProtocolError) {
  described(4);
  // A row is buffered, so the number is really used here, and 0 is not a valid position.
  reply(wire().s(sqr_row, 0, 4).l(1).s(sqr_row_position).l(0).s(sqr_end));
  EXPECT_EQ(sqli_ca.code, -408);
  EXPECT_TRUE(dropped());
}

TEST_F(ReplyMessagesTest, TheServerEndsTheConnection) {
  size_t mark = loopback_sent().size();
  reply(wire().s(sqr_exit));
  EXPECT_TRUE(dropped());
  // Two codes of two bytes: the 12 that ended the request, then the client's own exit as its
  // answer to the server's.
  EXPECT_EQ(sent_since(mark), (byte_vector{0x00, 0x0C, 0x00, 0x38}));
  // An orderly end, so the association is released and not aborted.
  EXPECT_EQ(loopback_requests().back().type, ASF_REQ_RELEASE);
  EXPECT_EQ(state->reply_pending, 0);
}

TEST_F(ReplyMessagesTest, RedirectFillsTheRedirectBlock) {
  // The order is server, database, kind, flags, location and option value, where each text carries
  // its own length.
  reply(wire()
            .s(sqr_redirect)
            .text("srv2")
            .text("stores")
            .s(3)
            .l(0x40)
            .text("")
            .text("opt")
            .s(sqr_end));
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_EQ(state->redirect_received, 1);
  EXPECT_STREQ(state->redirect.server, "srv2");
  EXPECT_STREQ(state->redirect.database, "stores");
  EXPECT_EQ(state->redirect.kind, 3);
  EXPECT_EQ(state->redirect.flags, 0x40u);
  // An empty text is stored as a null pointer, not as an empty string.
  EXPECT_EQ(state->redirect.location, nullptr);
  EXPECT_STREQ(state->redirect.option_value, "opt");
}

TEST_F(ReplyMessagesTest, BrokenRedirectsAreTheProtocolError) {
  // The first and third replies carry a server name of 19 and a database name of 129 characters,
  // too long for the block. The other two have a negative length, for the database and the
  // location.
  expect_broken({
      wire().s(sqr_redirect).text(std::string(19, 's')).text("db").s(2).l(0).s(0, 0, sqr_end),
      wire().s(sqr_redirect).text("srv").s(-1, 2).l(0).s(0, 0, sqr_end),
      wire().s(sqr_redirect).text("srv").text(std::string(129, 'd')).s(2).l(0).s(0, 0, sqr_end),
      wire().s(sqr_redirect).text("srv").text("db").s(2).l(0).s(-2, 0, sqr_end),
  });
}

TEST_F(ReplyMessagesTest, CompletionReadAfterAStatusRequest) {
  loopback_reply_on_send(wire().s(sqr_done, 0).l(9, 0, 0).s(sqr_cost).l(1, 2).s(sqr_end));
  sqli_send_end(state);
  sqli_read_completion(state);
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_EQ(sqli_ca.errd[2], 9);
  EXPECT_EQ(sqli_ca.errd[3], 2);
  EXPECT_EQ(state->reply_pending, 0);
  // A row is legal in the general loop, but sqli_read_completion accepts only a completion or an
  // error first.
  loopback_reply_on_send(wire().s(sqr_row, 0, 0, sqr_end));
  sqli_send_end(state);
  sqli_read_completion(state);
  EXPECT_EQ(sqli_ca.code, -408);
  EXPECT_TRUE(dropped());
}

TEST_F(ReplyMessagesTest, UnderOptmsgARequestWaitsForTheNextOne) {
  conn->optmsg = 1;
  size_t mark = loopback_sent().size();
  // The code is written to the stream only, and with defer set to 1 the read returns before the
  // end of the request is sent.
  sqli_send_code(sqm_begin, state);
  sqli_read_reply(stmt, 1, state);
  EXPECT_TRUE(sent_since(mark).empty());
  EXPECT_EQ(state->reply_pending, 0);
  // Storing a status first sends the waiting request and reads its reply,
  // whose error stands.
  loopback_reply_on_send(wire().s(sqr_error, -255, 0, 0, 0, sqr_end));
  // The -201 raised here loses to the -255 of the waiting request, since that one happened first.
  sqli_raise(-201);
  EXPECT_EQ(sqli_ca.code, -255);
  // 0x23 is the begin code that was held back, and 0x0C is the end that finally let it go.
  EXPECT_EQ(sent_since(mark), (byte_vector{0x00, 0x23, 0x00, 0x0C}));
  EXPECT_EQ(conn->optmsg, 1);
}

TEST_F(ReplyMessagesTest, InterruptIsRequestedOnTheAssociation) {
  EXPECT_EQ(sqli_asf_interrupt(conn->stream->ctl.assoc, state), 0);
  EXPECT_EQ(loopback_requests().back().type, ASF_REQ_INTERRUPT);
  // Makes the next interrupt request fail, to show that the association's error reaches both the
  // return value and the SQL code.
  loopback_inject_failure(ASF_REQ_INTERRUPT, ASF_E_STATE, 0);
  EXPECT_EQ(sqli_asf_interrupt(conn->stream->ctl.assoc, state), -1);
  EXPECT_EQ(sqli_ca.code, ASF_E_STATE);
}

}  // namespace
