/*
 * Checks how warnings, error codes and the SQLSTATE map file together produce the client's
 * SQLSTATE and diagnostics list. Tests that need a map of their own build its bytes with
 * map_bytes, write them with use_map into a temporary message directory, and run their checks
 * through with_map on a new thread. The new thread matters because the loaded map and its
 * reported-problem flag are kept per thread. The other tests run on the fixture's thread, and the
 * last one reads the installed map there. The fixture begins a fresh request and unloads the map
 * before each test, since the client state outlives a single test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "messages/message_numbers.h"
#include "platform/byteorder.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/sqli_testing.h"

namespace {

namespace fs = std::filesystem;

// The sqlstate must have at least five characters, because map_bytes copies exactly five.
struct map_record {
  int32_t code;
  const char* sqlstate;
};

// Builds a whole map file: the magic, a big-endian count at offset 6 and 13-byte records from
// offset 10, so two records make 36 bytes. Records are written in the order given, and the search
// needs them in descending order of code.
byte_vector map_bytes(const std::vector<map_record>& records, const char* magic = "qtox00") {
  byte_vector out(10 + 13 * records.size());
  std::memcpy(out.data(), magic, 6);
  bo::put_be32(&out[6], static_cast<uint32_t>(records.size()));
  unsigned char* p = &out[10];
  for (const map_record& r : records) {
    bo::put_be32(p, static_cast<uint32_t>(r.code));
    bo::put_be32(p + 4, 0);
    std::memcpy(p + 8, r.sqlstate, 5);
    p += 13;
  }
  return out;
}

class SqlstateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = sqli_client_state_get();
    ASSERT_NE(state, nullptr);
    state->reply_pending = 0;
    // Without this, a map loaded by an earlier test on this thread would still be in use.
    sqli_sqlstate_unload();
    sqli_begin_request(state);
  }
  void TearDown() override {
    sqli_sqlstate_unload();
    if (!dir.empty()) fs::remove_all(dir);
  }
  // A message directory holding only the given map file.
  void use_map(const byte_vector& bytes) {
    if (dir.empty()) {
      char tmpl[] = "/tmp/sqlstate_test_XXXXXX";
      // A failing ASSERT here returns from use_map alone; the test that called it goes on.
      ASSERT_NE(mkdtemp(tmpl), nullptr);
      dir = tmpl;
      fs::create_directories(dir + "/msg");
    }
    // Opening for writing truncates the file, so a second call replaces the map in the same
    // directory. Tests use this to swap maps while their thread runs.
    FILE* f = std::fopen((dir + "/msg/qtoxmsg.pam").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // An empty vector leaves a file of zero length, which is not the same case as a missing file.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Runs fn on a new thread, whose message-file search and SQLSTATE map start
  // afresh under the fixture directory. The client state still writes the
  // SQL code and SQLSTATE of the thread that made it.
  void with_map(const std::function<void()>& fn) {
    // Call use_map or use_empty_dir first, since dir is empty until then. The old value is copied
    // because setenv may invalidate the string that getenv returned.
    const char* old = std::getenv("QUORVANEDIR");
    std::string saved = old ? old : "";
    setenv("QUORVANEDIR", dir.c_str(), 1);
    std::thread t(fn);
    // Joined before the variable is restored, so the thread sees the fixture directory for its
    // whole run.
    t.join();
    if (old)
      setenv("QUORVANEDIR", saved.c_str(), 1);
    else
      unsetenv("QUORVANEDIR");
  }
  // Writes the file and removes it again, which leaves an existing msg directory without a map.
  void use_empty_dir() {
    use_map({});
    fs::remove(dir + "/msg/qtoxmsg.pam");
  }
  bool diag_has(int32_t code) {
    for (int32_t i = 0; i < state->diag_count; ++i)
      if (state->diags[i].code == code) return true;
    return false;
  }

  sqli_client_state* state = nullptr;
  std::string dir;
};

TEST_F(SqlstateTest, WarningBitsByStatementKind) {
  struct bits_case {
    int32_t word;
    int x;  // 0 plain, 1 kind warning, 2 connection statement
    const char* sqlstate;
  };
  // The same bit can give different states: 0x01 is "01006" plain and "01I01" after the kind mark,
  // while 0x08 stays "01I05" with or without the connection mark.
  const bits_case cases[] = {
      {0x01, 0, "01006"}, {0x01, 1, "01I01"}, {0x02, 0, "01003"}, {0x02, 2, "01I03"},
      {0x04, 0, "01007"}, {0x04, 1, "01I04"}, {0x08, 0, "01I05"}, {0x08, 2, "01I05"},
      {0x10, 0, "01I06"}, {0x10, 1, "01I06"}, {0x20, 0, "01I11"}, {0x20, 2, "01I10"},
      {0x40, 0, "00000"},  // bit 6 carries no SQLSTATE
  };
  for (const bits_case& c : cases) {
    // Clears the state and marks of the case before; otherwise the first warning would remain the
    // state for the following cases.
    sqli_begin_request(state);
    if (c.x == 1) sqli_mark_kind_warning(state);
    if (c.x == 2) sqli_mark_connection_statement(state);
    sqli_warning_states(c.word, state);
    EXPECT_STREQ(state->sqlstate, c.sqlstate) << c.word << " x=" << c.x;
  }
  sqli_begin_request(state);
  EXPECT_EQ(state->options & SQLI_OPT_KIND_WARNING, 0);
  EXPECT_EQ(state->connection_statement, 0);
}

TEST_F(SqlstateTest, FirstWarningIsTheStateAndLaterOnesJoinTheList) {
  sqli_warning_states(0x02 | 0x04, state);
  EXPECT_STREQ(state->sqlstate, "01003");
  ASSERT_EQ(state->diag_count, 2);
  EXPECT_STREQ(state->diags[0].sqlstate, "01003");
  EXPECT_STREQ(state->diags[1].sqlstate, "01007");
  sqli_warning_states(0x02, state);  // already there
  EXPECT_EQ(state->diag_count, 2);
  // Kind 1 adds "01004" as the third entry, and the state stays at the first warning.
  sqli_conversion_warning(1);
  EXPECT_EQ(state->diag_count, 3);
  EXPECT_STREQ(state->diags[2].sqlstate, "01004");
  EXPECT_STREQ(state->sqlstate, "01003");
}

TEST_F(SqlstateTest, ConversionWarningKinds) {
  // Kinds 2 and 6 have no SQLSTATE, so the state remains "00000".
  const std::pair<int, const char*> cases[] = {{1, "01004"}, {3, "01I09"}, {4, "01I07"},
                                               {5, "01I08"}, {2, "00000"}, {6, "00000"}};
  for (const auto& [kind, sqlstate] : cases) {
    sqli_begin_request(state);
    sqli_conversion_warning(kind);
    EXPECT_STREQ(state->sqlstate, sqlstate) << kind;
  }
}

TEST_F(SqlstateTest, ErrorAfterWarningTakesTheMappedState) {
  use_map(map_bytes({{0, "00000"}, {-206, "42S02"}, {-1803, "08003"}}));
  with_map([&] {
    sqli_warning_states(0x02, state);
    sqli_raise(-206);
    EXPECT_STREQ(state->sqlstate, "42S02");
    ASSERT_EQ(state->diag_count, 1);  // the warnings were dropped
    EXPECT_EQ(state->diags[0].code, -206);
  });
}

TEST_F(SqlstateTest, CodeZeroKeepsAWarningState) {
  use_map(map_bytes({{0, "00000"}, {-206, "42S02"}}));
  with_map([&] {
    sqli_warning_states(0x01, state);
    sqli_raise(0);
    EXPECT_STREQ(state->sqlstate, "01006");
    // With the warning gone, the same code 0 now takes the map's entry for 0.
    sqli_begin_request(state);
    sqli_raise(0);
    EXPECT_STREQ(state->sqlstate, "00000");
  });
}

TEST_F(SqlstateTest, CodeMissingFromTheMapIsQV000) {
  use_map(map_bytes({{0, "00000"}, {-206, "42S02"}}));
  with_map([&] {
    sqli_raise(-207);
    EXPECT_STREQ(state->sqlstate, "QV000");
    EXPECT_EQ(sqli_ca.code, -207);
  });
}

TEST_F(SqlstateTest, BadMagicKeepsTheCodeAndReportsTheMapOnce) {
  // The magic differs in its last character, so the load fails before the count is read.
  use_map(map_bytes({{-206, "42S02"}}, "qtox01"));
  with_map([&] {
    sqli_raise(-206);
    EXPECT_EQ(sqli_ca.code, -206);
    EXPECT_STREQ(state->sqlstate, "QV000");
    EXPECT_TRUE(diag_has(MSG_BAD_MAP_FILE));
    // The new request empties the diagnostics. The load fails again, but the thread has already
    // reported the problem, so no second entry appears.
    sqli_begin_request(state);
    sqli_raise(-206);
    EXPECT_EQ(sqli_ca.code, -206);
    EXPECT_FALSE(diag_has(MSG_BAD_MAP_FILE));
    // A corrected file is loaded at the next derivation.
    use_map(map_bytes({{-206, "42S02"}}));
    sqli_raise(-206);
    EXPECT_STREQ(state->sqlstate, "42S02");
  });
}

TEST_F(SqlstateTest, MissingMapKeepsTheCode) {
  use_empty_dir();
  with_map([&] {
    sqli_raise(-1803);
    EXPECT_EQ(sqli_ca.code, -1803);
    EXPECT_STREQ(state->sqlstate, "QV000");
    EXPECT_TRUE(diag_has(MSG_REQUIRED_FILE_MISSING));
    // A failed load is not remembered as done, so a direct call looks for the file again and
    // returns the same status.
    EXPECT_EQ(sqli_sqlstate_load(), MSG_REQUIRED_FILE_MISSING);
  });
}

TEST_F(SqlstateTest, ShortAndTruncatedFiles) {
  // Three bytes are fewer than the magic needs.
  use_map(byte_vector{'q', 't', 'o'});
  with_map([&] {
    EXPECT_EQ(sqli_sqlstate_load(), MSG_BAD_MAP_FILE);
    // A count larger than the records present: the records present are used.
    byte_vector bytes = map_bytes({{5, "01ABC"}, {-5, "22ABC"}});
    bo::put_be32(&bytes[6], 1000);
    // 36 - 3 = 33 bytes leave 10 of the second record's 13, so code 5 is found and -5 is absent.
    bytes.resize(bytes.size() - 3);  // the last record is cut
    use_map(bytes);
    char out[6] = {0};
    EXPECT_EQ(sqli_sqlstate_for_code(5, out), 0);
    EXPECT_STREQ(out, "01ABC");
    EXPECT_EQ(sqli_sqlstate_for_code(-5, out), -1);
  });
}

TEST_F(SqlstateTest, SearchBeyond32767Records) {
  std::vector<map_record> records;
  // Index i holds code -i, so the records descend from 0 to -39999 and reach past the range of a
  // 16-bit index. The marked states at 32768 and at the end show that the right record was
  // returned.
  for (int32_t i = 0; i < 40000; ++i) records.push_back({-i, "HY000"});
  records.back().sqlstate = "LAST1";
  records[32768].sqlstate = "MID01";
  use_map(map_bytes(records));
  with_map([&] {
    ASSERT_EQ(sqli_sqlstate_load(), 0);
    for (int32_t code : {0, -1, -20000, -32767, -32768, -39999}) {
      const sqli_sqlstate_entry* e = sqli_sqlstate_search(code);
      ASSERT_NE(e, nullptr) << code;
      EXPECT_EQ(e->code, code);
    }
    EXPECT_STREQ(sqli_sqlstate_search(-39999)->sqlstate, "LAST1");
    EXPECT_STREQ(sqli_sqlstate_search(-32768)->sqlstate, "MID01");
    // 1 lies just above the highest code and -40000 just below the lowest, so the search runs off
    // both ends.
    EXPECT_EQ(sqli_sqlstate_search(1), nullptr);
    EXPECT_EQ(sqli_sqlstate_search(-40000), nullptr);
  });
}

// Each raise adds two entries, the code and then errd[1], so 20 raises give 40. The last entry is
// the errd[1] of i = 20, which is -120. The count relies on a map that loads, as a load problem
// would add an entry.
TEST_F(SqlstateTest, DiagnosticsGrowBeyondEightEntries) {
  for (int32_t i = 1; i <= 20; ++i) {
    sqli_ca.errd[1] = -100 - i;
    sqli_raise(-200 - i);
  }
  EXPECT_EQ(state->diag_count, 40);
  EXPECT_GT(state->diag_capacity, state->diag_count);
  EXPECT_EQ(state->diags[39].code, -120);
}

// The map installed with the build holds every status of the client.
TEST_F(SqlstateTest, InstalledMapCoversTheClientsStatuses) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "00000"},     {100, "02000"},   {-406, "HY001"}, {-439, "HY010"},
      {-1803, "08003"}, {-1802, "08002"}, {-766, "22024"}, {-25580, "08006"},
  };
  for (const auto& [code, sqlstate] : cases) {
    char out[6] = {0};
    ASSERT_EQ(sqli_sqlstate_for_code(code, out), 0) << code;
    EXPECT_STREQ(out, sqlstate) << code;
  }
  // These codes only have to be present; their SQLSTATEs are not compared.
  for (int32_t code : {-400, -408, -461, -498, -1800, -1801, -1804, -1805, -1807, -1808, -1810,
                       -1811, -1812, -25546, -25552, -25563, -25598}) {
    char out[6] = {0};
    EXPECT_EQ(sqli_sqlstate_for_code(code, out), 0) << code;
  }
}

}  // namespace
