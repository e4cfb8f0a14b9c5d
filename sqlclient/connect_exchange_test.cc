/*
 * Runs the message exchanges that follow an opened association against a loopback peer: the
 * version exchange, the environment message, the server properties and the transaction check. A
 * test usually queues its scripted reply bytes first, since they are delivered when the client
 * sends, and then makes the call. It compares the bytes sent after a mark, the stored SQL code and
 * what is left in the client state. Low-level calls work on a bare connection held in the fixture,
 * while tests about dropping a registered connection go through a full connect.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "platform/pw_testing.h"
#include "sqlclient/script_peer_testing.h"

namespace {

// Unsets every variable of the information list for the scope.
struct no_info_env {
  // The guards act only while this object lives, so a test must hold it in a named local; a
  // temporary would end them at once.
  std::vector<std::unique_ptr<EnvGuard>> kept;
  no_info_env() {
    for (const char* n : sqli_info_env_names)
      kept.push_back(std::make_unique<EnvGuard>(n, nullptr));
  }
};

class ConnectExchangeTest : public ScriptPeerTest {
 protected:
  // The connection goes before the base fixture is torn down, also when a failed assertion has
  // ended the test early.
  void TearDown() override {
    if (conn) drop_bare(conn);
    ScriptPeerTest::TearDown();
  }
  // Set by tests that use a bare connection. A test that drops it itself must set it back to null,
  // or TearDown would drop it a second time.
  sqli_connection* conn = nullptr;
};

TEST_F(ConnectExchangeTest, CapabilitiesOfSevenVersionTexts) {
  struct version_case {
    const char* text;
    int32_t capabilities;
  };
  const version_case cases[] = {
      {"7.30.UC2", 0x43}, {"7.22", 3},    {"7.10", 1},      {"5.01", 0},
      {"8.30", 1},        {"9.21", 0x43}, {"ZE9.21", 0x43},
  };
  for (const version_case& c : cases) {
    EXPECT_EQ(sqli_version_capabilities(c.text), c.capabilities) << c.text;
    conn = bare_connection(0);
    // The loopback keeps adding to one list of sent bytes, so the mark separates this case from
    // the earlier ones.
    size_t mark = loopback_sent().size();
    loopback_reply_on_send(version_reply(c.text));
    // No case expects -1, so an exchange that returns 0 without storing a result is noticed.
    int32_t caps = -1;
    EXPECT_EQ(sqli_version_exchange(state, &caps), 0) << c.text;
    EXPECT_EQ(caps, c.capabilities) << c.text;
    // Two big-endian shorts: message 53 (0x35) and the end code 12 (0x0C).
    EXPECT_EQ(sent_since(mark), (byte_vector{0x00, 0x35, 0x00, 0x0C}));
    EXPECT_EQ(state->reply_pending, 0);
    drop_bare(conn);
    conn = nullptr;
  }
}

TEST_F(ConnectExchangeTest, ALongVersionIsCutAndTheStreamStaysAligned) {
  conn = bare_connection(0);
  // Two end codes are queued. The exchange takes the first, and the second stays for the read
  // below, which would meet other bytes if the rest of the 11-character text were not skipped.
  loopback_reply_on_send(wire().s(sqr_version).text("9.21.UC1XYZ").s(sqr_end, sqr_end));
  int32_t caps = 0;
  EXPECT_EQ(sqli_version_exchange(state, &caps), 0);
  EXPECT_EQ(caps, 0x43);
  EXPECT_EQ(sqli_get_short(conn->stream), sqr_end);  // the next field is where it belongs
}

// Goes through sqli_connect, because the point is what remains afterwards: no current connection,
// nothing in the registry, and an abort as the last request.
TEST_F(ConnectExchangeTest, BrokenVersionRepliesDropTheNewConnection) {
  const byte_vector broken[] = {
      wire().s(sqr_error, 0, 0, 0, 0, sqr_end),        // not 53
      wire().s(sqr_version, -2, sqr_end),              // negative length
      wire().s(sqr_version).text("9.21").s(sqr_done),  // no end
  };
  for (const byte_vector& reply : broken) {
    loopback_reply_on_send(reply);
    EXPECT_EQ(sqli_connect(SQLI_CONNECT_NAMED, "db@lbserver", nullptr, nullptr, nullptr, 0), -408);
    EXPECT_EQ(state->current, nullptr);
    EXPECT_EQ(sqli_named_connections, nullptr);
    EXPECT_EQ(loopback_requests().back().type, ASF_REQ_ABORT);
  }
}

// A list of name and value pairs as the information list holds them.
struct pairs_list {
  std::vector<std::string> names, values;
  std::vector<char*> name_ptrs, value_ptrs;
  // Borrows the two pointer arrays, so it is valid only while this object lives, and a copy of the
  // object would still point into the original.
  sqli_env_list list{};
  pairs_list(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    for (const auto& [n, v] : pairs) names.push_back(n), values.push_back(v);
    // Pointers are taken only after all strings are stored. A later push_back could move the
    // strings and leave earlier pointers dangling.
    for (size_t i = 0; i < names.size(); ++i) {
      name_ptrs.push_back(names[i].data());
      value_ptrs.push_back(values[i].data());
    }
    list = {static_cast<int32_t>(names.size()), name_ptrs.data(), value_ptrs.data()};
  }
};

TEST_F(ConnectExchangeTest, EnvironmentMessageOfOnePair) {
  conn = bare_connection(SQLI_CAP_EXIT);
  pairs_list env{{"TZ", "EST5"}};
  size_t mark = loopback_sent().size();
  loopback_reply_on_send(end_reply());
  // The result 1 tells that a message was sent, not that the server accepted it; that is in the
  // SQL code.
  EXPECT_EQ(sqli_send_env_list(&env.list, state), 1);
  EXPECT_EQ(sqli_ca.code, 0);
  // Message 81 with 6, then the body length 16: 6, plus 2 + 4 characters and 4 bytes for the two
  // length shorts of the pair. The shorts 2 and 4 that follow match the longest name and the
  // longest value.
  const byte_vector golden = {0x00, 0x51, 0x00, 0x06, 0x00, 0x10, 0x00, 0x02, 0x00,
                              0x04, 0x00, 0x02, 'T',  'Z',  0x00, 0x04, 'E',  'S',
                              'T',  '5',  0x00, 0x00, 0x00, 0x00, 0x00, 0x0C};
  EXPECT_EQ(sent_since(mark), golden);
  EXPECT_EQ(state->reply_pending, 0);
}

TEST_F(ConnectExchangeTest, EnvironmentMessageOfOddLengthsAndItsErrorReply) {
  conn = bare_connection(SQLI_CAP_EXIT);
  pairs_list env{{"DBTIME", "%H"}, {"DBTEMP", "/tmp/x"}, {"OPT_GOAL", "-1"}};
  size_t mark = loopback_sent().size();
  loopback_reply_on_send(wire().s(sqr_error, -201, 0, 0, 0, sqr_end));
  EXPECT_EQ(sqli_send_env_list(&env.list, state), 1);
  EXPECT_EQ(sqli_ca.code, -201);
  // The body length is 6 + 12 + 16 + 14 = 48. The shorts 8 and 6 are the longest name, OPT_GOAL,
  // and the longest value, /tmp/x.
  byte_vector golden = wire()
                           .s(81, 6, 6 + (6 + 2 + 4) + (6 + 6 + 4) + (8 + 2 + 4))
                           .s(8, 6)
                           .text("DBTIME")
                           .text("%H")
                           .text("DBTEMP")
                           .text("/tmp/x")
                           .text("OPT_GOAL")
                           .text("-1")
                           .s(0, 0, 12);
  EXPECT_EQ(sent_since(mark), golden);
}

TEST_F(ConnectExchangeTest, NoEnvironmentMessageForAnEmptyListOrWithoutCapability) {
  conn = bare_connection(SQLI_CAP_EXIT);
  // The empty braces call the pairs constructor with no pairs, which gives a list with count 0.
  pairs_list none{};
  size_t mark = loopback_sent().size();
  EXPECT_EQ(sqli_send_env_list(&none.list, state), 0);
  EXPECT_TRUE(sent_since(mark).empty());
  // With TZ set the list has something to carry, so only the missing capability can hold the
  // message back.
  EnvGuard tz("TZ", "EST5");
  conn->capabilities = 0;
  sqli_send_env(conn, state);
  EXPECT_TRUE(sent_since(mark).empty());
}

TEST_F(ConnectExchangeTest, EnvironmentMessageCarriesTheSetVariablesInTableOrder) {
  // Clears what the surrounding environment may have set, so that the two variables below are the
  // known content of the list.
  no_info_env clean;
  EnvGuard tz("TZ", "EST5");
  EnvGuard goal("OPT_GOAL", "-1");
  sqli_env_list env{};
  ASSERT_EQ(sqli_env_list_info(&env), 0);
  std::vector<std::string> names(env.names, env.names + env.count);
  sqli_env_list_free(&env);
  // Gives the index of a name, or the size of the list when it is absent; the checks below use
  // both readings.
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("TZ"), at("OPT_GOAL"));
  EXPECT_LT(at("OPT_GOAL"), static_cast<long>(names.size()));
  EXPECT_EQ(at("SHELL"), static_cast<long>(names.size()));

  conn = bare_connection(SQLI_CAP_EXIT);
  size_t mark = loopback_sent().size();
  loopback_reply_on_send(end_reply());
  sqli_send_env(conn, state);
  byte_vector out = sent_since(mark);
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[1], 81);
  EXPECT_EQ(out[3], 6);
  std::string text(out.begin(), out.end());
  // The length 10 is given because the text holds zero bytes and would otherwise end at the first.
  // The literal is split since the E of EST5 is a hexadecimal digit and would be read as part of
  // \x04.
  EXPECT_NE(text.find(std::string("\0\x02TZ\0\x04"
                                  "EST5",
                                  10)),
            std::string::npos);
  EXPECT_EQ(out.back(), 12);
}

TEST_F(ConnectExchangeTest, ConnectListCarriesDbpathFirstThenTheSetNames) {
  EnvGuard d1("DBDATE", "Y4MD-");
  EnvGuard d2("DELIMIDENT", "y");
  EnvGuard d3("DBMONEY", nullptr);
  EnvGuard d4("CLIENT_LOCALE", nullptr);
  sqli_env_list env{};
  // The path text is passed in rather than read from the environment, and it must take the first
  // place whatever else is set.
  ASSERT_EQ(sqli_env_list_connect(&env, "//srv/stores"), 0);
  ASSERT_GE(env.count, 3);
  EXPECT_STREQ(env.names[0], "DBPATH");
  EXPECT_STREQ(env.values[0], "//srv/stores");
  std::vector<std::string> names(env.names, env.names + env.count);
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("DBDATE"), at("DELIMIDENT"));
  // An unset variable is left out altogether instead of being carried with an empty value.
  EXPECT_EQ(at("DBMONEY"), env.count);
  EXPECT_STREQ(env.values[at("DELIMIDENT")], "y");
  sqli_env_list_free(&env);
  EXPECT_EQ(env.count, 0);
  EXPECT_EQ(env.names, nullptr);
}

TEST_F(ConnectExchangeTest, ServerPropertiesBlock) {
  conn = bare_connection(0);
  // sqli_server_props makes a version exchange before it asks for the block, so the version reply
  // has to be queued first.
  loopback_reply_on_send(version_reply("9.21"));
  std::string long_name(100, 'n');
  // Each entry is a type, a length and its bytes, and type 0 ends the block. Entry 3 has two flag
  // words that are combined, 0x1 | 0x8 = 0x9. Entry 4 carries two bytes beyond its flag word, and
  // entry 9 has no field in the record; both surpluses must be skipped.
  loopback_reply_on_send(wire()
                             .s(sqr_info, 2, 4 + 5)
                             .l(930)
                             .raw("qvsrv")
                             .s(3, 8)
                             .l(0x1, 0x8)
                             .s(4, 6)
                             .l(0x40)
                             .b({0xAA, 0xBB})
                             .s(9, 3)
                             .raw("xyz")
                             .s(0, sqr_end));
  size_t mark = loopback_sent().size();
  sqli_server_props_record r{};
  ASSERT_EQ(sqli_server_props(&r), 0);
  EXPECT_EQ(r.version, 930);
  EXPECT_STREQ(r.name, "qvsrv");
  EXPECT_EQ(r.flags1, 0x9);
  EXPECT_EQ(r.flags2, 0x40);
  EXPECT_EQ(sent_since(mark),
            (byte_vector{0x00, 0x35, 0x00, 0x0C, 0x00, 0x51, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(sqli_get_short(conn->stream), sqr_end);  // aligned after the terminator

  // A name longer than the record is cut to 83 characters; what follows stays readable.
  loopback_reply_on_send(version_reply("9.21"));
  loopback_reply_on_send(wire().s(sqr_info, 2, 4 + 100).l(1).raw(long_name).s(3, 4).l(0x2).s(0));
  ASSERT_EQ(sqli_server_props(&r), 0);
  EXPECT_EQ(std::string(r.name), long_name.substr(0, 83));
  // The record still held 0x9 from the first block; 0x2 rather than 0xB shows that flags are not
  // added to old ones.
  EXPECT_EQ(r.flags1, 0x2);
}

TEST_F(ConnectExchangeTest, BrokenServerPropertiesAreTheProtocolError) {
  const byte_vector broken[] = {
      wire().s(sqr_info, 2, 2, 0, 0),  // version entry too short
      wire().s(sqr_info, 3, -4, 0),    // negative length
      wire().s(sqr_end),               // not 81
  };
  for (const byte_vector& reply : broken) {
    // Every broken reply costs the connection its place as the current one, so each case needs a
    // new one.
    conn = bare_connection(0);
    loopback_reply_on_send(version_reply("9.21"));
    loopback_reply_on_send(reply);
    sqli_server_props_record r{};
    EXPECT_EQ(sqli_server_props(&r), -1);
    EXPECT_EQ(sqli_ca.code, -408);
    EXPECT_EQ(state->current, nullptr);  // dropped
    EXPECT_EQ(loopback_requests().back().type, ASF_REQ_ABORT);
    drop_bare(conn);
    conn = nullptr;
  }
  conn = bare_connection(0);
  loopback_reply_on_send(version_reply("5.01"));
  size_t mark = loopback_sent().size();
  sqli_server_props_record r{};
  EXPECT_EQ(sqli_server_props(&r), -1);  // no capability 1: nothing asked
  EXPECT_EQ(sent_since(mark), (byte_vector{0x00, 0x35, 0x00, 0x0C}));
}

TEST_F(ConnectExchangeTest, PropertiesCutShortAreReadNoFurtherThanTheFailedReceive) {
  conn = bare_connection(0);
  loopback_reply_on_send(version_reply("9.21"));
  // The entry announces 32764 bytes, which is 8191 flag words, but only one word arrives.
  loopback_reply_on_send(wire().s(sqr_info, 3, 32764).l(1));  // flag words that never come
  size_t mark = loopback_requests().size();
  sqli_server_props_record r{};
  EXPECT_EQ(sqli_server_props(&r), -1);
  int receives = 0;
  for (size_t i = mark; i < loopback_requests().size(); ++i)
    receives += loopback_requests()[i].type == ASF_REQ_RECV;
  EXPECT_LE(receives, 8);  // not one per announced word
  // The failed receive keeps its own code and is not turned into the protocol error -408.
  EXPECT_EQ(sqli_ca.code, ASF_E_IO);
  drop_bare(conn);
  conn = nullptr;
}

// An open transaction gives 1 and stores the code of the message passed in. An error reply gives
// 0, yet its code is stored, so callers that care must look at both. The connection stays current
// in all three cases.
TEST_F(ConnectExchangeTest, TransactionCheck) {
  struct xact_case {
    const char* name;
    byte_vector reply;
    int result;
    int32_t code;
  };
  const xact_case cases[] = {
      {"no transaction", wire().s(sqr_xact, 0, sqr_end), 0, 0},
      {"open", wire().s(sqr_xact, 1, sqr_end), 1, -1800},
      {"error", wire().s(sqr_error, -349, 0, 0, 0, sqr_end), 0, -349},
  };
  for (const xact_case& c : cases) {
    conn = bare_connection(SQLI_CAP_EXIT);
    sqli_begin_request(state);
    size_t mark = loopback_sent().size();
    loopback_reply_on_send(c.reply);
    EXPECT_EQ(sqli_xact_check(conn, MSG_BAD_TRANSACTION_STATE, state), c.result) << c.name;
    EXPECT_EQ(sqli_ca.code, c.code) << c.name;
    EXPECT_EQ(sent_since(mark), (byte_vector{0x00, 0x54, 0x00, 0x0C})) << c.name;
    EXPECT_EQ(state->current, conn) << c.name;
    EXPECT_EQ(state->reply_pending, 0) << c.name;
    drop_bare(conn);
    conn = nullptr;
  }
}

// Such a server cannot be asked, so nothing is sent. Without an open database the answer is 0;
// with one a transaction is assumed, and the result is -1 instead of the 1 of a server that
// answered.
TEST_F(ConnectExchangeTest, TransactionCheckOfAServerWithoutCapabilityOne) {
  conn = bare_connection(0);
  size_t mark = loopback_sent().size();
  EXPECT_EQ(sqli_xact_check(conn, MSG_TRANSACTION_OPEN_ON_CURRENT, state), 0);
  conn->database_open = 1;
  EXPECT_EQ(sqli_xact_check(conn, MSG_TRANSACTION_OPEN_ON_CURRENT, state), -1);
  EXPECT_EQ(sqli_ca.code, -1801);
  EXPECT_TRUE(sent_since(mark).empty());
}

TEST_F(ConnectExchangeTest, AnUnexpectedTransactionAnswerDropsTheConnection) {
  // A full connect instead of a bare connection, so that removal from the registry can be seen as
  // well.
  ASSERT_EQ(connect_named("db@lbserver"), 0);
  loopback_reply_on_send(wire().s(99, sqr_end));
  EXPECT_NE(sqli_xact_check(state->current, MSG_BAD_TRANSACTION_STATE, state), 0);
  EXPECT_EQ(sqli_ca.code, -408);
  EXPECT_EQ(state->current, nullptr);
  EXPECT_EQ(sqli_named_connections, nullptr);
}

}  // namespace
