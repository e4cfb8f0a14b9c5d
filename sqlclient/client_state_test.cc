/*
 * Checks how the client state stores, clears and reports a status, then a few helpers for text,
 * buffers and descriptors. The tests work on the one process-wide state, so what a test changes
 * there can reach the next one. The fixture therefore puts the state in order before each of its
 * tests and takes back the hook and the forced locale status afterwards. Results are read from
 * sqli_ca, the thread's sqlcode and sqlstate words and the diagnostics array. The ClientHelpers
 * tests run without the fixture and fetch the state themselves where they need it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sqlclient/client_internal.h"
#include "sqlclient/reserved_words.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"
#include "sqlclient/wire.h"

namespace {

class ClientStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = sqli_client_state_get();
    ASSERT_NE(state, nullptr);
    // Both fields are reset before sqli_begin_request: a pending reply would make it store -439,
    // and a current connection could make it read a reply.
    state->reply_pending = 0;
    state->current = nullptr;
    sqli_begin_request(state);
  }
  void TearDown() override {
    state->reply_pending = 0;
    // A test may have pointed current at a connection on its own stack, which is gone by now.
    state->current = nullptr;
    sqli_test_set_deferred_reply(nullptr);
    sqli_test_force_locale_status(0);
  }
  sqli_client_state* state = nullptr;
};

// The pointer comparisons hold because the test runs in the thread that created the state.
TEST_F(ClientStateTest, StatePointsAtTheAreaAndTheCreatingThreadsWords) {
  EXPECT_EQ(state->ca, &sqli_ca);
  EXPECT_EQ(state->sqlcode, sqli_thread_sqlcode());
  EXPECT_EQ(state->sqlstate, sqli_thread_sqlstate());
  EXPECT_EQ(sqli_client_state_get(), state);
  EXPECT_NE(state->diags, nullptr);
}

TEST_F(ClientStateTest, BeginRequestLeavesACleanArea) {
  sqli_set_error(-25580, 77, "somewhere");
  // Elements 2 and 4 are filled to show that the clearing touches errd[1] and leaves these two as
  // they are.
  sqli_ca.errd[2] = 12;
  sqli_ca.errd[4] = 9;
  std::memcpy(sqli_ca.warn, "WWWWWWWW", 8);
  EXPECT_EQ(sqli_begin_request(state), 0);
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_EQ(*sqli_thread_sqlcode(), 0);
  EXPECT_EQ(std::string(sqli_ca.warn, 8), "        ");
  EXPECT_STREQ(sqli_ca.message, "");
  EXPECT_EQ(sqli_ca.errd[1], 0);
  EXPECT_EQ(sqli_ca.errd[2], 12);  // kept until a reply writes it
  EXPECT_EQ(sqli_ca.errd[4], 9);
  EXPECT_STREQ(sqli_thread_sqlstate(), "00000");
  EXPECT_EQ(state->diag_count, 0);
}

// The error is raised after the clearing, so it is what the call returns. The flag stays set,
// since the reply has still not been read.
TEST_F(ClientStateTest, RequestWhileAReplyIsPendingFailsWith439) {
  state->reply_pending = 1;
  EXPECT_EQ(sqli_begin_request(state), -439);
  EXPECT_EQ(sqli_ca.code, -439);
  EXPECT_EQ(state->reply_pending, 1);
}

TEST_F(ClientStateTest, SetErrorCutsTheTextAndKeepsASigned16BitOsError) {
  std::string text(100, 'x');
  // A different first character shows that the front of the text is kept and the tail is cut.
  text[0] = 'a';
  sqli_set_error(-25580, 40000, text.c_str());
  EXPECT_EQ(sqli_ca.code, -25580);
  EXPECT_EQ(*sqli_thread_sqlcode(), -25580);
  EXPECT_EQ(std::strlen(sqli_ca.message), 71u);
  EXPECT_EQ(std::string(sqli_ca.message), text.substr(0, 71));
  // 40000 does not fit a signed 16-bit field and wraps to 40000 - 65536 = -25536.
  EXPECT_EQ(sqli_ca.errd[1], -25536);
  // The OS error joins the diagnostics under its full number.
  ASSERT_EQ(state->diag_count, 2);
  EXPECT_EQ(state->diags[0].code, -25580);
  EXPECT_EQ(state->diags[1].code, 40000);
}

TEST_F(ClientStateTest, SetErrorWithoutTextKeepsTheMessage) {
  std::strcpy(sqli_ca.message, "kept");
  sqli_set_error(-408, 0, nullptr);
  EXPECT_STREQ(sqli_ca.message, "kept");
  EXPECT_EQ(sqli_ca.errd[1], 0);
}

// The shift is a subtraction of 400: -6 - 400 = -406.
TEST_F(ClientStateTest, RaiseShiftedMovesValueLibraryStatuses) {
  sqli_raise_shifted(-6);
  EXPECT_EQ(sqli_ca.code, -406);
}

TEST_F(ClientStateTest, RaiseAddsTheIsamErrorUnderItsOwnNumber) {
  // Set by hand, because sqli_raise reads this field but does not write it. The raised code comes
  // first in the diagnostics and this number second.
  sqli_ca.errd[1] = -111;
  sqli_raise(-206);
  EXPECT_EQ(sqli_ca.code, -206);
  EXPECT_EQ(*sqli_thread_sqlcode(), -206);
  ASSERT_EQ(state->diag_count, 2);
  EXPECT_EQ(state->diags[1].code, -111);
}

TEST_F(ClientStateTest, DefaultStateLeavesTheDiagnosticsAlone) {
  sqli_set_code_default_state(-406, "QV000");
  EXPECT_EQ(sqli_ca.code, -406);
  EXPECT_STREQ(sqli_thread_sqlstate(), "QV000");
  EXPECT_EQ(state->diag_count, 0);
}

TEST_F(ClientStateTest, OptionEnvironment) {
  struct env_case {
    const char* autofree;
    const char* deferred;
    uint8_t options;
  };
  // "10" and "11" begin with a valid value and must still be ignored, which pins the comparison to
  // the whole string.
  const env_case cases[] = {
      {"1", nullptr, SQLI_OPT_AUTOFREE_ON},
      {"0", "1", SQLI_OPT_AUTOFREE_OFF | SQLI_OPT_DEFERRED_PREPARE},
      {"10", "0", 0},
      {"", "yes", 0},
      {"yes", "11", 0},
      {nullptr, nullptr, 0},
  };
  for (const env_case& c : cases) {
    SCOPED_TRACE(std::string(c.autofree ? c.autofree : "(unset)") + "/" +
                 (c.deferred ? c.deferred : "(unset)"));
    if (c.autofree)
      setenv("QVN_AUTOFREE", c.autofree, 1);
    else
      unsetenv("QVN_AUTOFREE");
    if (c.deferred)
      setenv("QVN_DEFERRED_PREPARE", c.deferred, 1);
    else
      unsetenv("QVN_DEFERRED_PREPARE");
    // Starting with the bits set makes the cases that expect 0 prove that old settings are
    // cleared.
    state->options = SQLI_OPT_AUTOFREE_ON | SQLI_OPT_AUTOFREE_OFF | SQLI_OPT_DEFERRED_PREPARE;
    sqli_read_option_env(state);
    EXPECT_EQ(state->options, c.options);
  }
  // The environment and the options outlive the test, so they are put back to unset and 0.
  unsetenv("QVN_AUTOFREE");
  unsetenv("QVN_DEFERRED_PREPARE");
  state->options = 0;
}

// The second null shows that a failed check is repeated by the next call. Once the forced status
// is 0 again, the same state comes back, since it was kept and not created anew.
TEST_F(ClientStateTest, FailedLocaleStartUpFailsEveryCall) {
  sqli_test_force_locale_status(-23101);
  EXPECT_EQ(sqli_client_state_get(), nullptr);
  EXPECT_EQ(sqli_ca.code, -23101);
  EXPECT_EQ(sqli_client_state_get(), nullptr);
  sqli_test_force_locale_status(0);
  EXPECT_EQ(sqli_client_state_get(), state);
}

TEST_F(ClientStateTest, AppModeIsFourAndTheHookSeesNonZeroModes) {
  loopback_install();
  EXPECT_EQ(sqli_set_app_mode(-1, 0, 0), 0);
  EXPECT_EQ(state->app_mode, 4);
  // Modes 1 and 2 reach the hook; the earlier call with mode 0 sets app_mode but leaves no entry
  // in the recorded list.
  sqli_set_app_mode(-1, 0, 1);
  sqli_set_app_mode(-1, 0, 2);
  EXPECT_EQ(loopback_modes(), (std::vector<int>{1, 2}));
  loopback_uninstall();
}

TEST_F(ClientStateTest, ResetAnsiwarnForcesWarningsAndStopsReading) {
  // Set to 1 first, as an earlier reset in the same process may already have cleared it.
  state->ansiwarn_unread = 1;
  sqli_reset_ansiwarn();
  EXPECT_EQ(sqli_ansiwarn_forced(), 1);
  EXPECT_EQ(state->ansiwarn_unread, 0);
}

TEST_F(ClientStateTest, WarningCharactersFollowTheWordsBits) {
  struct warn_case {
    int32_t word;
    const char* warn;
  };
  // Bit 4 of 0x10 lands at position 5, one past its number. 0x80 is bit 7, beyond the seven bits
  // looked at, so just the leading W appears.
  const warn_case cases[] = {
      {0, "        "},    {0x01, "WW      "}, {0x41, "WW     W"},
      {0x10, "W    W  "}, {0x7F, "WWWWWWWW"}, {0x80, "W       "},
  };
  for (const warn_case& c : cases) {
    // Blanked for each case, because sqli_set_warn_chars sets marks without removing old ones.
    std::memset(sqli_ca.warn, ' ', 8);
    sqli_set_warn_chars(&sqli_ca, c.word);
    EXPECT_EQ(std::string(sqli_ca.warn, 8), c.warn) << c.word;
  }
}

// With OPTMSG a chained request's reply is read before a new code is stored.
int deferred_reply_with_error(sqli_client_state*) {
  // This raise runs inside another one. optmsg is 0 meanwhile, so -206 is stored directly, and the
  // non-zero result makes the outer raise drop its own code.
  sqli_raise(-206);
  return -206;
}
int deferred_reply_clean(sqli_client_state*) { return 0; }

TEST_F(ClientStateTest, DeferredRequestErrorWinsOverANewCode) {
  loopback_install();
  sqli_stream s{};
  ASSERT_EQ(loopback_open_stream(&s), 0);
  sqli_connection conn{};
  conn.optmsg = 1;
  conn.stream = &s;
  state->current = &conn;
  // Unsent bytes in the stream are what lets the raise below get as far as the hook.
  sqli_put_short(12, &s);  // chained, not yet sent
  sqli_test_set_deferred_reply(deferred_reply_with_error);
  sqli_raise(-201);
  EXPECT_EQ(sqli_ca.code, -206);
  EXPECT_EQ(conn.optmsg, 1);

  // Wipes the -206 so that the next check sees what the clean hook leads to: its 0 lets -201
  // through.
  sqli_begin_request(state);
  sqli_test_set_deferred_reply(deferred_reply_clean);
  sqli_raise(-201);
  EXPECT_EQ(sqli_ca.code, -201);

  // Nothing chained: the hook is not asked.
  sqli_flush(&s);
  sqli_test_set_deferred_reply(deferred_reply_with_error);
  sqli_raise(-201);
  EXPECT_EQ(sqli_ca.code, -201);
  state->current = nullptr;
  loopback_uninstall();
}

// The state must exist, or the -766 would be dropped by sqli_raise. The four-byte case has its
// zero at index 2; the three bytes of "abc" hold none and fail.
TEST(ClientHelpers, CheckTerminated) {
  ASSERT_NE(sqli_client_state_get(), nullptr);
  EXPECT_EQ(sqli_check_terminated("abc", 0), 0);
  EXPECT_EQ(sqli_check_terminated("ab\0c", 4), 0);
  EXPECT_EQ(sqli_check_terminated("abc", 3), -1);
  EXPECT_EQ(sqli_ca.code, -766);
}

TEST(ClientHelpers, CountPlaceholders) {
  struct count_case {
    const char* text;
    int count;
  };
  const count_case cases[] = {
      {"select * from t where a = ? and b = ?", 2},
      {"select '?' from t where a = ?", 1},
      {"select \"?\" , '\"?' from t", 0},
      {"select a -- what?\n from t where b = ?", 1},
      {"select a - ? from t", 1},
      {"select {?} ? from t", 1},
      {"select '{' ? '}' from t", 0},  // the brace opens a comment inside the quotes
      {"select { '?' } ?", 1},
      {"select {a -- b\n ?} ?", 2},  // "--" sets the closer to the newline
      {"", 0},
      {"???", 3},
  };
  for (const count_case& c : cases) EXPECT_EQ(sqli_count_placeholders(c.text), c.count) << c.text;
  // The null pointer ends the list. One placeholder comes from the first piece and one from the
  // second, whose quoted mark does not count.
  const char* pieces[] = {"a = ? and ", "b = '?' or c = ?", nullptr};
  EXPECT_EQ(sqli_count_placeholders_all(pieces), 2);
}

TEST(ClientHelpers, BufferRenew) {
  void* p = sqli_buffer_renew(nullptr, 16);
  ASSERT_NE(p, nullptr);
  p = sqli_buffer_renew(p, 512);
  ASSERT_NE(p, nullptr);
  std::free(p);
}

TEST(ClientHelpers, FindDescriptorByName) {
  sqli_client_state* st = sqli_client_state_get();
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(sqli_find_descriptor("d1", st), nullptr);  // no table
  char n1[] = "d1", n2[] = "d2";
  sqli_hash_entry e1{n1}, e2{n2};
  // A table of seven buckets is built by hand on the stack, with one node for each name.
  sqli_hash_node heads_storage[2];
  sqli_hash_node* heads[7] = {};
  int32_t b1 = sqli_hash_name("d1", 7), b2 = sqli_hash_name("d2", 7);
  heads_storage[0] = {nullptr, &e1};
  heads_storage[1] = {heads[b2], &e2};
  heads[b1] = &heads_storage[0];
  // Read again after the first node is in place: should both names hash to the same bucket, the
  // second node then chains to the first instead of hiding it.
  heads_storage[1].next = heads[b2];
  heads[b2] = &heads_storage[1];
  sqli_hash_table table{7, heads};
  st->descriptors = &table;
  EXPECT_EQ(sqli_find_descriptor("d1", st), &e1);
  EXPECT_EQ(sqli_find_descriptor("d2", st), &e2);
  EXPECT_EQ(sqli_find_descriptor("d3", st), nullptr);
  // The table dies with this function, so the state must let go of it.
  st->descriptors = nullptr;
}

}  // namespace
