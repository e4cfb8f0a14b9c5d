/*
 * Runs sqli_dblist against a scripted loopback peer: a test queues the server's replies, calls
 * list(), then compares the names, the returned code and the bytes sent. list() resets the
 * fixture's buffer, pointer array and count before the call fills them, and listed() reads them
 * back, so results have to be taken before the next list(). Some tests start from one named
 * connection, others from none, where the servers to open come from the configured candidates and
 * DBPATH. The last test checks sqli_server_names instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "platform/pw_testing.h"
#include "sqlclient/script_peer_testing.h"

namespace {

class DblistTest : public ScriptPeerTest {
 protected:
  // The closing 0 stands where another name would begin and so ends the list.
  static byte_vector names_reply(std::initializer_list<const char*> names, int code = sqr_dblist) {
    wire w;
    w.s(code);
    for (const char* n : names) w.text(n);
    return w.s(0, sqr_end);
  }
  // Runs the list into a buffer of the room and capacity.
  int list(int32_t room = 512, int32_t capacity = 16) {
    buffer.assign(static_cast<size_t>(room), '\0');
    names.assign(static_cast<size_t>(capacity), nullptr);
    // Starts at -1 so that a test expecting 0 proves the call stored the count.
    count = -1;
    return sqli_dblist(&count, names.data(), capacity, buffer.data(), room);
  }
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(names[static_cast<size_t>(i)]);
    return out;
  }
  std::vector<std::string> opened_names() {
    std::vector<std::string> out;
    // Failed opens are recorded too, in the order they were tried.
    for (const loopback_record& r : loopback_requests())
      if (r.type == ASF_REQ_OPEN) out.push_back(r.name_text);
    return out;
  }

  std::string buffer;
  std::vector<char*> names;
  int32_t count = 0;
};

TEST_F(DblistTest, TheCurrentServersDatabasesInCollationOrder) {
  ASSERT_EQ(connect_named("@lbserver"), 0);
  // Taken after the connect, so sent_since() leaves out the bytes of the connect exchange.
  size_t mark = loopback_sent().size();
  // Out of order and with "sales" twice: four names received become three listed.
  loopback_reply_on_send(names_reply({"stores", "sales", "accounts", "sales"}));
  EXPECT_EQ(list(), 0);
  EXPECT_EQ(listed(),
            (std::vector<std::string>{"accounts@lbserver", "sales@lbserver", "stores@lbserver"}));
  EXPECT_EQ(sent_since(mark), (byte_vector{0x00, 0x1A, 0x00, 0x0C}));
  EXPECT_EQ(state->reply_pending, 0);
}

TEST_F(DblistTest, NamesThatDoNotFitAreSkippedAndTheReplyConsumed) {
  ASSERT_EQ(connect_named("@lbserver"), 0);
  // Room for "ab@lbserver" and "cd@lbserver" (12 bytes each) and no more.
  loopback_reply_on_send(names_reply({"ab", "cd", "efgh", "i"}));
  // 12 + 12 bytes leave 1 of 25, too little for "efgh@lbserver" (14) or "i@lbserver" (11).
  EXPECT_EQ(list(25), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"ab@lbserver", "cd@lbserver"}));
  // An array of one.
  loopback_reply_on_send(names_reply({"zz", "yy"}));
  // The first name received takes the only slot; "yy" sorts lower but comes too late.
  EXPECT_EQ(list(512, 1), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"zz@lbserver"}));
  // The stream is where it belongs: the next exchange works.
  loopback_reply_on_send(wire().s(sqr_xact, 0, sqr_end));
  // Bytes left over from the list reply would be read here in place of the sqr_xact answer.
  EXPECT_EQ(sqli_xact_check(state->current, MSG_BAD_TRANSACTION_STATE, state), 0);
  EXPECT_NE(state->current, nullptr);
}

TEST_F(DblistTest, RepliesOfErrorsWaitsAndBrokenNames) {
  ASSERT_EQ(connect_named("@lbserver"), 0);
  loopback_reply_on_send(wire().s(sqr_error, -349, 0, 0, 0, sqr_end));
  EXPECT_EQ(list(), -349);
  EXPECT_EQ(count, 0);

  size_t mark = loopback_sent().size();
  loopback_reply_on_send(names_reply({"one"}, sqr_dblist_wait));
  loopback_reply_on_send(wire().s(sqr_done, 0).l(0, 0, 0).s(sqr_end));
  EXPECT_EQ(list(), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"one@lbserver"}));
  // The wait form of the reply costs one more short on the wire, 0x0038.
  EXPECT_EQ(sent_since(mark), (byte_vector{0x00, 0x1A, 0x00, 0x0C, 0x00, 0x38}));

  // The bad length follows a good name, yet "a" is not reported and the connection is dropped.
  loopback_reply_on_send(wire().s(sqr_dblist).text("a").s(0xFFFF, sqr_end));
  EXPECT_EQ(list(), -408);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(state->current, nullptr);
}

TEST_F(DblistTest, WithoutAConnectionEveryServerOfTheSearchIsVisitedOnce) {
  loopback_configure().candidates = {{"srv0", ""}};
  // srv2 appears twice and ahead of srv1, but is opened once and last, so the replies are queued
  // for srv0, srv1, srv2.
  EnvGuard dbpath("DBPATH", "//srv2/dir://srv1:/local://srv2");
  loopback_reply_on_send(names_reply({"b0", "a0"}));
  loopback_reply_on_send(names_reply({"x1"}));
  loopback_reply_on_send(names_reply({"z2", "y2"}));
  EXPECT_EQ(list(), 0);
  EXPECT_EQ(opened_names(), (std::vector<std::string>{"@srv0", "@srv1", "@srv2"}));
  EXPECT_EQ(listed(),
            (std::vector<std::string>{"a0@srv0", "b0@srv0", "x1@srv1", "y2@srv2", "z2@srv2"}));
  EXPECT_EQ(requests_of(ASF_REQ_RELEASE), 3u);
  EXPECT_EQ(state->current, nullptr);
  EXPECT_EQ(sqli_named_connections, nullptr);
  EXPECT_EQ(sqli_default_connection, nullptr);
}

TEST_F(DblistTest, AnUnreachableServerIs908WithItsName) {
  loopback_configure().candidates = {{"srv0", ""}};
  EnvGuard dbpath("DBPATH", "//srv1://srv2");
  loopback_inject_failure(ASF_REQ_OPEN, ASF_E_CONNECT, 111, "srv1", 1);
  // Two replies for three servers: the failed open of srv1 uses none.
  loopback_reply_on_send(names_reply({"a0"}));
  loopback_reply_on_send(names_reply({"a2"}));
  EXPECT_EQ(list(), -908);
  // The names that srv0 and srv2 did return are withheld once one server fails.
  EXPECT_EQ(count, 0);
  EXPECT_STREQ(sqli_ca.message, "srv1");
  EXPECT_EQ(opened_names().size(), 3u);  // the walk went on
  EXPECT_EQ(state->current, nullptr);
}

TEST_F(DblistTest, AnotherOpenFailureEndsTheWalk) {
  loopback_configure().candidates = {{"srv0", ""}};
  EnvGuard dbpath("DBPATH", "//srv1://srv2");
  // Unlike a connect failure, this code is returned unchanged and srv1 and srv2 are not tried.
  loopback_inject_failure(ASF_REQ_OPEN, ASF_E_NOENTRY, 0, "srv0");
  EXPECT_EQ(list(), ASF_E_NOENTRY);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(opened_names().size(), 1u);
}

TEST_F(DblistTest, ServerNamesOfTheCurrentConnection) {
  const char* server = nullptr;
  const char* host = nullptr;
  char kind = 0;
  EXPECT_EQ(sqli_server_names(&server, &host, &kind), -1);
  ASSERT_EQ(connect_named("@lbserver"), 0);
  EXPECT_EQ(sqli_server_names(&server, &host, &kind), 0);
  EXPECT_STREQ(server, "lbserver");
  EXPECT_STREQ(host, "lbhost");
  EXPECT_EQ(kind, 's');
}

}  // namespace
