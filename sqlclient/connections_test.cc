/*
 * Runs the connection life cycle against a loopback peer: connecting, switching, disconnecting,
 * redirects, and the mode that decides whether a statement may connect by itself. The tests share
 * the process-wide registry, the connect mode and the client state, and check them together with
 * the recorded requests and the bytes sent. Replies are consumed in the order they were queued.
 * When a connection is already current, a connect, switch or disconnect first asks it about an
 * open transaction, so that answer is queued ahead of the others.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/pw_testing.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/script_peer_testing.h"
#include "sqlclient/wire.h"

namespace {

class ConnectionsTest : public ScriptPeerTest {
 protected:
  // The replies of a transaction check answering open or not.
  static byte_vector xact(int open) { return wire().s(sqr_xact, open, sqr_end); }
  static byte_vector exit_answer() { return wire().s(sqm_exit); }
  // Queues the new connection's own replies just before connecting. An answer to the transaction
  // check of the current connection must therefore be queued before this is called.
  int connect(int32_t kind, const char* designation, const char* name = nullptr,
              const std::string& version = "9.21") {
    script_connect(version);
    return sqli_connect(kind, designation, name, nullptr, nullptr, 0);
  }
  // Connects the way a statement does, through sqli_ensure_connection; the script is needed only
  // when no connection is current yet.
  int implicit(const std::string& version = "9.21") {
    script_connect(version);
    return sqli_ensure_connection(nullptr, state);
  }
  // Searches from the newest request backwards and gives null when there is none. A later request
  // of the same type is seen only by asking again.
  const loopback_record* last_of(uint32_t type) {
    const auto& all = loopback_requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->type == type) return &*it;
    return nullptr;
  }
  // Counts the named list only; the default connection is not in it.
  int count_named() {
    int n = 0;
    for (sqli_connection* c = sqli_named_connections; c; c = c->next) ++n;
    return n;
  }
};

TEST_F(ConnectionsTest, ConnectNamesTheConnectionByItsDesignation) {
  EnvGuard optofc("OPTOFC", "1");
  EnvGuard optmsg("OPTMSG", "10");
  EnvGuard delim("DELIMIDENT", "y");
  // No name is passed, so the designation itself becomes the name in the registry.
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "stores@lbserver"), 0);
  sqli_connection* c = state->current;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(sqli_named_connections, c);
  EXPECT_STREQ(c->name, "stores@lbserver");
  EXPECT_EQ(c->database_open, 1);
  EXPECT_EQ(c->capabilities, 0x43);
  EXPECT_EQ(c->optofc, 1);
  // The 10 in OPTMSG does not switch the option on, whereas the 1 in OPTOFC does.
  EXPECT_EQ(c->optmsg, 0);
  EXPECT_STREQ(c->delimident, "y");
  EXPECT_STREQ(c->server_name, "lbserver");
  EXPECT_STREQ(c->host, "lbhost");
  EXPECT_EQ(c->server_kind, 's');
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_EXPLICIT);
  EXPECT_EQ(osl_get_connected(), 1);
  const loopback_record* open = last_of(ASF_REQ_OPEN);
  ASSERT_NE(open, nullptr);
  // The designation goes out whole as the open's name, while the login arguments below carry it
  // split into server and database.
  EXPECT_EQ(open->name_kind, 3u);
  EXPECT_EQ(open->name_text, "stores@lbserver");
  EXPECT_EQ(open->service, "ruduvod");
  EXPECT_EQ(open->version, "7.30.TC2  ");
  EXPECT_EQ(open->protocol, "sqli");
  EXPECT_EQ(open->login_kind, ASF_CK_CONNECT);
  EXPECT_EQ(open->login_flags, 3);
  EXPECT_EQ(open->login_server, "lbserver");
  EXPECT_EQ(open->login_database, "stores");
}

TEST_F(ConnectionsTest, FirstUseInitialisesTheLayerOncePerThread) {
  // The first-use mark is thread-local, so a new thread is sure to start without it, whatever the
  // fixture has done in this one.
  std::thread t([&] {
    size_t inits = requests_of(ASF_REQ_INIT);
    EXPECT_EQ(sqli_first_use(state), 0);
    EXPECT_EQ(sqli_first_use(state), 0);
    // One more INIT after two calls: the second call returns early.
    EXPECT_EQ(requests_of(ASF_REQ_INIT), inits + 1);
  });
  // The join comes before the records are read, so the thread is no longer adding to them.
  t.join();
  const loopback_record* init = last_of(ASF_REQ_INIT);
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init->flags, static_cast<uint32_t>(state->app_mode) | 0x11u);
  EXPECT_EQ(init->app_word, state->app_mode);
  EXPECT_EQ(init->numbers[0], 10);
  EXPECT_EQ(init->numbers[1], 0);
  EXPECT_EQ(init->numbers[2], 100);
  EXPECT_EQ(init->proto_count, 1);
  EXPECT_EQ(init->mode, ASF_SYNC);
  EXPECT_EQ(init->timeout, -1);
}

// With nothing before the @ there is no database to open. Version 5.01 gives capabilities 0, which
// sets the connection's flag and the warning.
TEST_F(ConnectionsTest, AServerDesignationOpensNoDatabaseAndAnOldServerGetsWarn4) {
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "@lbserver", "c1", "5.01"), 0);
  sqli_connection* c = state->current;
  EXPECT_STREQ(c->name, "c1");
  EXPECT_EQ(c->database_open, 0);
  EXPECT_EQ(c->capabilities, 0);
  EXPECT_EQ(c->db_flags[3], 1);
  EXPECT_EQ(sqli_ca.warn[4], 'W');
}

// Starts with one named and one default connection, then makes calls that must each fail with
// their code and leave the registry, the current connection and the mode as they were.
TEST_F(ConnectionsTest, RegistryRules) {
  struct rule {
    const char* name;
    std::function<int()> call;
    int32_t code;
  };
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver", "one"), 0);
  loopback_reply_on_send(xact(0));
  ASSERT_EQ(connect(SQLI_CONNECT_DEFAULT, nullptr), 0);
  // The first three calls get as far as the transaction check and so queue an answer; the others
  // are refused on their arguments and queue none.
  const rule rules[] = {
      {"same name again",
       [&] {
         loopback_reply_on_send(xact(0));
         return sqli_connect(SQLI_CONNECT_NAMED, "db@lbserver", "one", nullptr, nullptr, 0);
       },
       -1802},
      {"second default",
       [&] {
         loopback_reply_on_send(xact(0));
         return sqli_connect(SQLI_CONNECT_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0);
       },
       -1802},
      {"implicit after explicit",
       [&] {
         loopback_reply_on_send(xact(0));
         return sqli_connect(SQLI_CONNECT_IMPLICIT, nullptr, nullptr, nullptr, nullptr, 0);
       },
       -1811},
      {"empty designation",
       [] { return sqli_connect(SQLI_CONNECT_NAMED, "", nullptr, nullptr, nullptr, 0); }, -1804},
      {"no designation",
       [] { return sqli_connect(SQLI_CONNECT_NAMED, nullptr, nullptr, nullptr, nullptr, 0); },
       -1804},
      {"empty name", [] { return sqli_connect(SQLI_CONNECT_NAMED, "db", "", nullptr, nullptr, 0); },
       -1805},
      {"bad kind", [] { return sqli_connect(3, "db", nullptr, nullptr, nullptr, 0); }, -1812},
      {"disconnect unknown", [] { return sqli_disconnect(SQLI_CONNECT_NAMED, "two", 0, 0); },
       -1803},
      {"disconnect empty name", [] { return sqli_disconnect(SQLI_CONNECT_NAMED, "", 0, 0); },
       -1805},
      {"disconnect bad kind", [] { return sqli_disconnect(6, "one", 0, 0); }, -1812},
      {"set unknown", [] { return sqli_set_connection(SQLI_CONNECT_NAMED, "two"); }, -1803},
      {"set empty", [] { return sqli_set_connection(SQLI_CONNECT_NAMED, ""); }, -1805},
      {"set bad kind", [] { return sqli_set_connection(2, "one"); }, -1812},
  };
  sqli_connection* current = state->current;
  for (const rule& r : rules) {
    // The code has to come back both as the result and in the communication area.
    EXPECT_EQ(r.call(), r.code) << r.name;
    EXPECT_EQ(sqli_ca.code, r.code) << r.name;
    EXPECT_EQ(count_named(), 1) << r.name;
    EXPECT_NE(sqli_default_connection, nullptr) << r.name;
    EXPECT_EQ(state->current, current) << r.name;
  }
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_EXPLICIT);
}

TEST_F(ConnectionsTest, ModesFromImplicitToExplicitAndBack) {
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_NONE);
  ASSERT_EQ(implicit(), 0);
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_IMPLICIT);
  EXPECT_EQ(sqli_default_kind, SQLI_DEFAULT_IMPLICIT);
  EXPECT_TRUE(sqli_current_is_implicit(state));
  EXPECT_EQ(state->current->database_open, 1);
  // With no designation the open names no database: the login kind is ASF_CK_NODB and the name
  // kind 7.
  EXPECT_EQ(last_of(ASF_REQ_OPEN)->login_kind, ASF_CK_NODB);
  EXPECT_EQ(last_of(ASF_REQ_OPEN)->name_kind, 7u);
  // Nothing is scripted here, because an existing current connection is used without a new open.
  EXPECT_EQ(sqli_ensure_connection(nullptr, state), 0);  // the current one serves

  // A CONNECT after the implicit connection: explicit mode.
  loopback_reply_on_send(xact(0));
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver"), 0);
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_EXPLICIT);
  loopback_reply_on_send(xact(0));
  // Disconnecting takes two answers: one to the transaction check and one to the exit message.
  loopback_reply_on_send(exit_answer());
  ASSERT_EQ(sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0), 0);
  EXPECT_EQ(state->current, nullptr);
  // In explicit mode a statement without a current connection fails instead of connecting
  // implicitly.
  EXPECT_EQ(sqli_ensure_connection(nullptr, state), -1803);

  // Only DISCONNECT ALL returns to mode 0; then a statement connects implicitly.
  loopback_reply_on_send(exit_answer());
  // Only the exit answer is queued. No connection is current, so none is asked about a
  // transaction, but the default one is still registered and has to be ended.
  ASSERT_EQ(sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0), 0);
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_NONE);
  EXPECT_EQ(sqli_default_connection, nullptr);
  EXPECT_EQ(osl_get_connected(), 0);
  sqli_begin_request(state);
  ASSERT_EQ(implicit(), 0);
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_IMPLICIT);
}

// Explicit mode outlives its last connection. The third argument of the disconnect, 1 instead of
// 0, makes the difference between a refusal and a return to mode 0.
TEST_F(ConnectionsTest, AnAbortingDisconnectAllWithNothingLeftEndsExplicitMode) {
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver"), 0);
  loopback_reply_on_send(xact(0));
  loopback_reply_on_send(exit_answer());
  ASSERT_EQ(sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0), 0);
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_EXPLICIT);
  // Mode 0 refuses with -1807; any other mode still ends the explicit mode.
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0), -1807);
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_EXPLICIT);
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0), 0);
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_NONE);
  EXPECT_EQ(sqli_default_kind, 0);
}

TEST_F(ConnectionsTest, ALostImplicitConnectionIsMadeAgain) {
  ASSERT_EQ(implicit(), 0);
  // A protocol error drops the current connection and, as it was the default one, clears that
  // pointer too.
  sqli_protocol_error(state);
  EXPECT_EQ(sqli_default_connection, nullptr);
  EXPECT_EQ(osl_get_connected(), 0);
  sqli_begin_request(state);
  // Losing an implicit connection does not lead to the -1803 of explicit mode; the next statement
  // connects again.
  ASSERT_EQ(implicit(), 0);
  EXPECT_NE(sqli_default_connection, nullptr);
}

// The transaction check comes before anything is closed, so an open transaction leaves both
// connections and their associations alone.
TEST_F(ConnectionsTest, DisconnectAllWithAnOpenTransactionClosesNothing) {
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0), -1807);
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver", "one"), 0);
  loopback_reply_on_send(xact(0));
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver", "two"), 0);
  // The totals are taken before the call so that the unchanged numbers afterwards prove that no
  // association was ended.
  size_t releases = requests_of(ASF_REQ_RELEASE), aborts = requests_of(ASF_REQ_ABORT);
  size_t mark = loopback_sent().size();
  loopback_reply_on_send(xact(1));
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0), -1800);
  EXPECT_EQ(count_named(), 2);
  EXPECT_STREQ(state->current->name, "two");
  EXPECT_EQ(requests_of(ASF_REQ_RELEASE), releases);
  EXPECT_EQ(requests_of(ASF_REQ_ABORT), aborts);
  EXPECT_EQ(sent_since(mark), (byte_vector{0x00, 0x54, 0x00, 0x0C}));  // only the current asked

  // Without the transaction each association ends with 56 and a release.
  mark = loopback_sent().size();
  // Three answers are needed: one for the check on the current connection and one exit answer for
  // each of the two connections.
  loopback_reply_on_send(xact(0));
  loopback_reply_on_send(exit_answer());
  loopback_reply_on_send(exit_answer());
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0), 0);
  EXPECT_EQ(count_named(), 0);
  EXPECT_EQ(state->current, nullptr);
  EXPECT_EQ(requests_of(ASF_REQ_RELEASE), releases + 2);
  // One check (84, 12) followed by the exit message 56 (0x38) twice.
  EXPECT_EQ(sent_since(mark), (byte_vector{0x00, 0x54, 0x00, 0x0C, 0x00, 0x38, 0x00, 0x38}));
}

TEST_F(ConnectionsTest, ConnectOrSwitchWhileATransactionIsOpenIs1801) {
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver", "one"), 0);
  loopback_reply_on_send(xact(0));
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver", "two"), 0);
  loopback_reply_on_send(xact(1));
  EXPECT_EQ(sqli_connect(SQLI_CONNECT_NAMED, "db@lbserver", "three", nullptr, nullptr, 0), -1801);
  EXPECT_EQ(count_named(), 2);
  loopback_reply_on_send(xact(1));
  EXPECT_EQ(sqli_set_connection(SQLI_CONNECT_NAMED, "one"), -1801);
  EXPECT_STREQ(state->current->name, "two");
  // The refused switch must not leave its target claimed, or no later switch could take it.
  EXPECT_EQ(sqli_find_named_connection("one")->in_use, 0);
  // To the current connection itself: checked the same way; it stays claimed.
  loopback_reply_on_send(xact(1));
  EXPECT_EQ(sqli_set_connection(SQLI_CONNECT_NAMED, "two"), -1801);
  EXPECT_STREQ(state->current->name, "two");
  EXPECT_EQ(state->current->in_use, 1);
}

TEST_F(ConnectionsTest, SetConnectionSwitchesAndShowsTheDatabaseFlags) {
  EnvGuard ansi("DBANSIWARN", "1");
  // The setting is kept per thread once it has been read, so without this the variable set above
  // could go unnoticed.
  sqli_ansiwarn_forget();
  // The warning 0x40 in the connect reply shows up as db_flags[5] of the connection opened next;
  // it is cleared again before the second connect so that only the first one carries it.
  loopback_configure().response_warning = 0x40;
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver", "one"), 0);
  sqli_connection* one = state->current;
  EXPECT_EQ(one->db_flags[5], 1);
  loopback_configure().response_warning = 0;
  loopback_reply_on_send(xact(0));
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver", "two"), 0);
  sqli_connection* two = state->current;
  loopback_reply_on_send(xact(0));
  ASSERT_EQ(sqli_set_connection(SQLI_CONNECT_NAMED, "one"), 0);
  EXPECT_EQ(state->current, one);
  EXPECT_EQ(one->in_use, 1);
  EXPECT_EQ(two->in_use, 0);
  // Positions 0, 5 and 7 are set. Position 5 matches the flag kept from the connect of "one",
  // which shows that switching brings back the flags of the connection and not those of the last
  // reply.
  EXPECT_EQ(std::string(sqli_ca.warn, 8), "W    W W");
  EXPECT_STREQ(sqli_thread_sqlstate(), "01I06");
  loopback_reply_on_send(xact(0));
  // Switching to the current connection succeeds although it is already claimed, and it stays
  // claimed.
  ASSERT_EQ(sqli_set_connection(SQLI_CONNECT_NAMED, "one"), 0);  // to itself
  EXPECT_EQ(one->in_use, 1);
}

TEST_F(ConnectionsTest, ARefusedConnectLeavesTheRegistryAsItWas) {
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver", "one"), 0);
  sqli_connection* one = state->current;
  loopback_config& c = loopback_configure();
  // The peer refuses the open but still supplies a connect reply; its error, isam code, message
  // text and message code are checked one by one below.
  c.open_status = ASF_REFUSED;
  c.response_error = -329;
  c.response_isam = -111;
  c.response_message = "nosuchdb";
  c.response_message_code = 9;
  loopback_reply_on_send(xact(0));
  EXPECT_EQ(sqli_connect(SQLI_CONNECT_NAMED, "nosuchdb@lbserver", nullptr, "kim", "pw", 0), -329);
  EXPECT_EQ(sqli_ca.errd[1], -111);
  EXPECT_EQ(sqli_ca.errd[4], 9);
  EXPECT_STREQ(sqli_ca.message, "nosuchdb");
  // A refused open can still leave an association behind, which has to be aborted.
  EXPECT_EQ(loopback_requests().back().type, ASF_REQ_ABORT);
  EXPECT_EQ(loopback_requests().back().flags, SQLI_ASF_ABORT_FLAG);
  EXPECT_EQ(count_named(), 1);
  // The previous connection stays current, since the new one takes its place only after a
  // successful open.
  EXPECT_EQ(state->current, one);
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_EXPLICIT);
}

TEST_F(ConnectionsTest, AFailedOpenStoresTheNetworkError) {
  // This open fails without any connect reply, so the error comes from the control block: the
  // layer's code as -908, the OS error negated, and the host text as the message.
  loopback_inject_failure(ASF_REQ_OPEN, ASF_E_CONNECT, 111, "lbserver");
  EXPECT_EQ(sqli_connect(SQLI_CONNECT_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0), -908);
  EXPECT_EQ(sqli_ca.errd[1], -111);  // as the message files number OS errors
  EXPECT_STREQ(sqli_ca.message, "lbserver");
  EXPECT_EQ(sqli_default_connection, nullptr);
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_NONE);
  EXPECT_EQ(state->current, nullptr);
}

// Positive numbers are negated and negative ones kept. A number beyond 16 bits wraps first: 40000
// - 65536 = -25536, which is already negative and stays so.
TEST_F(ConnectionsTest, TheLayersOsErrorsAreStoredNegative) {
  struct os_case {
    int32_t os_error, stored;
  } cases[] = {{61, -61}, {47, -47}, {32767, -32767}, {40000, -25536}, {-951, -951}};
  for (const os_case& c : cases) {
    loopback_inject_failure(ASF_REQ_OPEN, ASF_E_CONNECT, c.os_error, "lbserver");
    EXPECT_EQ(sqli_connect(SQLI_CONNECT_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0), -908);
    EXPECT_EQ(sqli_ca.errd[1], c.stored) << c.os_error;
  }
}

TEST_F(ConnectionsTest, ABrokenConnectReplyIsRefusedAndTheAssociationAborted) {
  // A response of another kind.
  struct bad_response_peer {
    static int request(asf_ctl* ctl, asf_req* req) {
      // Lets the loopback do the real open and changes only the kind of the reply, so the client
      // meets a successful open with an unusable answer.
      int rc = loopback_request(ctl, req);
      if (req->type == ASF_REQ_OPEN && rc == 0)
        static_cast<asf_connect_response*>(req->p.open.response->record)->kind = ASF_RESP_NAMES;
      return rc;
    }
  };
  sqli_test_set_assoc(bad_response_peer::request, nullptr);
  EXPECT_EQ(sqli_connect(SQLI_CONNECT_NAMED, "db@lbserver", nullptr, nullptr, nullptr, 0), -408);
  // The plain loopback is put back before the checks, so later requests run unchanged.
  sqli_test_set_assoc(loopback_request, nullptr);
  EXPECT_EQ(loopback_requests().back().type, ASF_REQ_ABORT);
  EXPECT_EQ(sqli_named_connections, nullptr);
}

TEST_F(ConnectionsTest, TheOpenCarriesTimeOutAndRetriesAndNoPasswordIsKept) {
  struct env_case {
    const char* time;
    const char* retry;
    int32_t timeout;
    int32_t retries;
  };
  // Unset, zero, negative and unreadable times all give -1, and retries never fall below 1. The
  // huge time is limited to 2147483 s, that is 2147483000 ms.
  const env_case cases[] = {
      {"5", "0", 5000, 1}, {nullptr, nullptr, -1, 1}, {"0", "7", -1, 7},
      {"-3", "-2", -1, 1}, {"-1", "x", -1, 1},        {"99999999999", "3", 2147483000, 3},
  };
  for (const env_case& c : cases) {
    EnvGuard t("QUORVANECONTIME", c.time);
    EnvGuard r("QUORVANECONRETRY", c.retry);
    EXPECT_EQ(sqli_connect_timeout_ms(), c.timeout) << (c.time ? c.time : "-");
    EXPECT_EQ(sqli_connect_retries(), c.retries) << (c.retry ? c.retry : "-");
  }
  EnvGuard t("QUORVANECONTIME", "5");
  script_connect();
  ASSERT_EQ(sqli_connect(SQLI_CONNECT_NAMED, "db@lbserver", nullptr, "kim", "secret", 0), 0);
  const loopback_record* open = last_of(ASF_REQ_OPEN);
  EXPECT_EQ(open->timeout, 5000);
  EXPECT_EQ(open->user, "kim");
  // The record notes that a password reached the open, while the connection itself must not keep
  // one.
  EXPECT_TRUE(open->password_given);
  EXPECT_STREQ(state->current->user, "kim");
  EXPECT_EQ(state->current->password, nullptr);
  // The 5000 ms applied to the open only; the stream is back to waiting without limit.
  EXPECT_EQ(state->current->stream->ctl.timeout, -1);
}

TEST_F(ConnectionsTest, DisconnectEndsWithMessage56AndARelease) {
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver", "one"), 0);
  size_t mark = loopback_sent().size();
  loopback_reply_on_send(xact(0));
  loopback_reply_on_send(exit_answer());
  EXPECT_EQ(sqli_disconnect(SQLI_CONNECT_NAMED, "one", 0, 0), 0);
  // The check (84, 12), then message 56 (0x38) alone, without an end code.
  EXPECT_EQ(sent_since(mark), (byte_vector{0x00, 0x54, 0x00, 0x0C, 0x00, 0x38}));
  EXPECT_EQ(loopback_requests().back().type, ASF_REQ_RELEASE);
  EXPECT_EQ(sqli_named_connections, nullptr);
  EXPECT_EQ(state->current, nullptr);
  EXPECT_EQ(osl_get_connected(), 0);
}

TEST_F(ConnectionsTest, ASilentServerAfter56IsAborted) {
  ASSERT_EQ(connect(SQLI_CONNECT_DEFAULT, nullptr), 0);
  loopback_reply_on_send(xact(0));
  // The second receive, the wait for the answer to 56, times out.
  loopback_inject_failure(ASF_REQ_RECV, ASF_WOULDBLOCK, 0, "", 1);
  // The silence is not reported to the caller. The connection is gone all the same, ended by an
  // abort instead of a release.
  EXPECT_EQ(sqli_disconnect(SQLI_CONNECT_DEFAULT, nullptr, 0, 0), 0);
  const loopback_record* recv = last_of(ASF_REQ_RECV);
  EXPECT_EQ(recv->timeout, SQLI_EXIT_WAIT_MS);
  EXPECT_EQ(loopback_requests().back().type, ASF_REQ_ABORT);
  EXPECT_EQ(requests_of(ASF_REQ_RELEASE), 0u);
  EXPECT_EQ(sqli_default_connection, nullptr);
}

TEST_F(ConnectionsTest, AnOldServerIsReleasedWithoutMessages) {
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "@lbserver", "old", "5.01"), 0);
  size_t mark = loopback_sent().size();
  // No database is open, so there can be no transaction; neither a check nor an exit message is
  // sent, only the release.
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0), 0);
  EXPECT_TRUE(sent_since(mark).empty());
  EXPECT_EQ(loopback_requests().back().type, ASF_REQ_RELEASE);
  // With a database open it cannot be asked, so a transaction is assumed.
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver", "old", "5.01"), 0);
  EXPECT_EQ(sqli_disconnect(SQLI_CONNECT_NAMED, "old", 0, 0), -1800);
  EXPECT_EQ(count_named(), 1);
  // The argument 1 skips the refusal and ends the association with an abort.
  EXPECT_EQ(sqli_disconnect(SQLI_CONNECT_NAMED, "old", 1, 0), 0);
  EXPECT_EQ(loopback_requests().back().type, ASF_REQ_ABORT);
}

// Only an implicit connection may be moved to another server. A named one keeps its place and no
// open is made, but the redirect is used up, so the second call finds nothing to follow.
TEST_F(ConnectionsTest, ARedirectOnANamedConnectionIs1808) {
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "db@lbserver"), 0);
  state->redirect.server = strdup("srv2");
  state->redirect.database = strdup("db2");
  state->redirect.kind = ASF_CK_DATABASE;
  state->redirect_received = 1;
  size_t opens = requests_of(ASF_REQ_OPEN);
  EXPECT_EQ(sqli_follow_redirect(state), -1808);
  EXPECT_STREQ(sqli_ca.message, "@srv2");
  EXPECT_EQ(state->redirect_received, 0);
  EXPECT_EQ(requests_of(ASF_REQ_OPEN), opens);
  EXPECT_EQ(sqli_follow_redirect(state), 0);  // nothing received
}

// The new designation is built from the redirect as database@server, "db2@srv2", and opened like
// any other designation, while the login arguments come from the redirect itself.
TEST_F(ConnectionsTest, AnImplicitConnectionFollowsARedirectThroughTheServersEntry) {
  ASSERT_EQ(implicit(), 0);
  sqli_connection* old = state->current;
  state->redirect.server = strdup("srv2");
  state->redirect.database = strdup("db2");
  state->redirect.kind = ASF_CK_DATABASE;
  state->redirect.flags = 3;
  state->redirect_received = 1;
  script_connect();
  EXPECT_EQ(sqli_follow_redirect(state), 0);
  const loopback_record* open = last_of(ASF_REQ_OPEN);
  EXPECT_EQ(open->name_kind, 3u);
  EXPECT_EQ(open->name_text, "db2@srv2");
  EXPECT_EQ(open->login_kind, ASF_CK_DATABASE);
  EXPECT_EQ(open->login_database, "db2");
  EXPECT_TRUE(open->user.empty());
  EXPECT_FALSE(open->password_given);
  EXPECT_NE(state->current, nullptr);
  // The redirect makes a new record rather than reusing the old one, so pointers to the old
  // connection must not be used afterwards.
  EXPECT_NE(state->current, old);
  EXPECT_EQ(sqli_default_connection, state->current);
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_IMPLICIT);
  EXPECT_STREQ(state->current->designation, "db2@srv2");
  bool old_aborted_without_flag = false;
  // The old association is ended with flags 0, unlike the abort after a refused connect, which
  // carries SQLI_ASF_ABORT_FLAG.
  for (const loopback_record& r : loopback_requests())
    old_aborted_without_flag |= r.type == ASF_REQ_ABORT && r.flags == 0;
  EXPECT_TRUE(old_aborted_without_flag);
}

TEST_F(ConnectionsTest, SeveralConnectionsKeepTheirOwnStreams) {
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "a@lbserver", "a"), 0);
  loopback_reply_on_send(xact(0));
  ASSERT_EQ(connect(SQLI_CONNECT_NAMED, "b@lbserver", "b"), 0);
  loopback_reply_on_send(xact(0));
  ASSERT_EQ(connect(SQLI_CONNECT_DEFAULT, nullptr), 0);
  // Three connections are open, but the default one is not part of the named list.
  EXPECT_EQ(count_named(), 2);
  sqli_connection* a = sqli_find_named_connection("a");
  sqli_connection* b = sqli_find_named_connection("b");
  EXPECT_NE(a->stream, b->stream);
  // Separate associations matter as much as separate streams: requests for one connection must not
  // reach the server of another.
  EXPECT_NE(a->stream->ctl.assoc, b->stream->ctl.assoc);
  loopback_reply_on_send(xact(0));
  ASSERT_EQ(sqli_set_connection(SQLI_CONNECT_NAMED, "a"), 0);
  EXPECT_EQ(state->current, a);
  // Closing a connection that is not current leaves the current one.
  loopback_reply_on_send(xact(0));
  loopback_reply_on_send(exit_answer());
  // The current connection is "a", so closing "b" has to use b's own stream and then leave "a"
  // current.
  ASSERT_EQ(sqli_disconnect(SQLI_CONNECT_NAMED, "b", 0, 0), 0);
  EXPECT_EQ(state->current, a);
  EXPECT_EQ(count_named(), 1);
  loopback_reply_on_send(xact(0));
  ASSERT_EQ(sqli_set_connection(SQLI_CONNECT_DEFAULT, nullptr), 0);
  EXPECT_EQ(state->current, sqli_default_connection);
}

}  // namespace
