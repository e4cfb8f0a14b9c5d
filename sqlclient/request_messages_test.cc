/*
 * Checks the bytes that the request writers put on the wire, using a connection whose sent bytes
 * can be read back. Each test notes how much has been sent, runs writers, flushes, and compares
 * what came after the mark. The first tests cover message layout, the flush at the end of a
 * request and the 65535-byte limit on statement text. The later ones write small character map
 * files and run the writers on a fresh thread with the environment pointing at them, covering a
 * good map, a wrong header and a missing file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "sqlclient/host_values_testing.h"
#include "sqlclient/script_peer_testing.h"
#include "sqlclient/text_maps.h"
#include "sqlclient/wire.h"

namespace fs = std::filesystem;

namespace {

class RequestMessagesTest : public BareConnectionTest {
 protected:
  // Returns just the bytes that one call of write adds. The flush is needed because writers may
  // leave their bytes in the stream's buffer.
  byte_vector written(const std::function<void()>& write) {
    size_t mark = loopback_sent().size();
    write();
    EXPECT_EQ(sqli_flush(conn->stream), 0);
    return sent_since(mark);
  }
};

TEST_F(RequestMessagesTest, WritersPutTheirGoldenBytes) {
  sqli_statement rows{};
  unsigned char buffer[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  // The position lies 6 bytes into the buffer and a row has 3, so the put message must announce 2
  // rows. Each odd row is then padded on its own.
  rows.row_size = 3;
  rows.row_buffer = buffer;
  rows.position = buffer + 6;
  sqli_statement counted{};
  // Without a row size nothing can be derived from the position, so the count comes from rows.
  counted.rows = 7;
  char cursor_name[] = "slctcur";
  sqli_statement cursor{};
  cursor.name = cursor_name;
  const char* two_pieces[] = {"select * ", "from t", nullptr};

  struct golden {
    const char* name;
    std::function<void()> write;
    byte_vector wire;
  };
  // Words go out high byte first, so -2 is FF FE and 4096 is 10 00. The two pieces have 9 and 6
  // characters, hence the length 15. The prepare case expects a count of 2 because the question
  // mark inside the quotes is counted too.
  const golden cases[] = {
      {"rollback", [&] { sqli_send_rollback(state); }, {0x00, 0x14, 0x00, 0x00}},
      {"scroll fetch",
       [&] { sqli_send_scroll_fetch(6, 5, 4096, state); },
       {0x00, 0x17, 0x00, 0x06, 0x00, 0x00, 0x00, 0x05, 0x10, 0x00}},
      {"text of two pieces", [&] { sqli_send_text(two_pieces, 0, state); },
       wire().s(1, 0, 15).raw("select * from t")},
      {"text count", [&] { sqli_send_text(two_pieces, 3, state); },
       wire().s(1, 3, 15).raw("select * from t")},
      {"prepare counts every mark, trailing blanks cut",
       [&] { sqli_send_prepare("select ? from t where a = '?'   ", state); },
       wire().s(2, 2).text("select ? from t where a = '?'")},
      {"cursor name", [&] { sqli_send_cursor_name(&cursor, state); }, wire().s(3).text("slctcur")},
      {"statement id", [&] { sqli_send_stmt_id(-2, state); }, {0x00, 0x04, 0xFF, 0xFE}},
      {"fetch", [&] { sqli_send_fetch(4096, state); }, {0x00, 0x09, 0x10, 0x00}},
      {"database", [&] { sqli_send_database("stores", 0, state); },
       wire().s(36).text("stores").s(0)},
      {"database, odd name",
       [&] { sqli_send_database("abc", 1, state); },
       {0x00, 0x24, 0x00, 0x03, 'a', 'b', 'c', 0x00, 0x00, 0x01}},
      {"rows of an odd row size", [&] { sqli_send_put_rows(&rows, state); },
       wire().s(17, 3, 2).raw("abc").raw("def")},
      {"rows put without a row size", [&] { sqli_send_put_rows(&counted, state); },
       wire().s(17, 0, 7)},
      {"code alone", [&] { sqli_send_code(sqm_xact_check, state); }, {0x00, 0x54}},
      {"version", [&] { sqli_send_code(sqm_version, state); }, {0x00, 0x35}},
  };
  for (const golden& c : cases) {
    sqli_begin_request(state);
    EXPECT_EQ(written(c.write), c.wire) << c.name;
    EXPECT_EQ(sqli_ca.code, 0) << c.name;
  }
  // Both point at arrays on the stack, so the records let go of them before they end.
  rows.row_buffer = nullptr;
  cursor.name = nullptr;
}

TEST_F(RequestMessagesTest, EndOfRequestFlushesAndMarksTheReply) {
  // One more send than before shows that the code and the end of the request left together.
  size_t sends = requests_of(ASF_REQ_SEND);
  size_t mark = loopback_sent().size();
  sqli_send_code(sqm_commit, state);
  EXPECT_EQ(sqli_send_end(state), 0);
  EXPECT_EQ(sent_since(mark), (byte_vector{0x00, 0x13, 0x00, 0x0C}));
  EXPECT_EQ(requests_of(ASF_REQ_SEND), sends + 1);
  EXPECT_EQ(state->reply_pending, 1);
  // No reply is read in this test, so it clears the mark itself.
  state->reply_pending = 0;
}

// The length travels as an unsigned 16-bit word, which makes 65535 the largest text that can be
// announced.
TEST_F(RequestMessagesTest, TextUpTo65535BytesGoesOutLongerWritesNothing) {
  for (bool prepare : {false, true}) {
    std::string most(65535, 'x'), over(65536, 'x');
    size_t mark = loopback_sent().size();
    sqli_begin_request(state);
    const char* pieces[] = {most.c_str(), nullptr};
    if (prepare)
      EXPECT_EQ(sqli_send_prepare(most.c_str(), state), 0);
    else
      EXPECT_EQ(sqli_send_text(pieces, 0, state), 0);
    EXPECT_EQ(sqli_flush(conn->stream), 0);
    byte_vector out = sent_since(mark);
    // 6 bytes of header, the text, and one pad byte because 65535 is odd. The assertion also
    // guards the indexing of the length word at bytes 4 and 5.
    ASSERT_EQ(out.size(), 65535u + 1 + 6) << prepare;
    EXPECT_EQ(out[4], 0xFF);
    EXPECT_EQ(out[5], 0xFF);

    mark = loopback_sent().size();
    sqli_begin_request(state);
    const char* long_pieces[] = {over.c_str(), nullptr};
    if (prepare)
      EXPECT_EQ(sqli_send_prepare(over.c_str(), state), -1);
    else
      EXPECT_EQ(sqli_send_text(long_pieces, 0, state), -460);
    EXPECT_EQ(sqli_ca.code, -460);
    EXPECT_EQ(sqli_flush(conn->stream), 0);
    // Not even the header may go out, since a message begun and then abandoned would put the
    // stream out of step.
    EXPECT_TRUE(sent_since(mark).empty()) << prepare;

    // Two pieces whose sum passes the limit: nothing either.
    std::string half(32768, 'y');
    // Each piece fits alone, but 32768 twice is 65536, one over the limit. The mark from above
    // still holds, as nothing has been sent since.
    const char* halves[] = {half.c_str(), half.c_str(), nullptr};
    sqli_begin_request(state);
    EXPECT_EQ(sqli_send_text(halves, 0, state), -460);
    EXPECT_EQ(sqli_flush(conn->stream), 0);
    EXPECT_TRUE(sent_since(mark).empty());
  }
}

// DBAPICODE map files in a message directory of their own; the maps and the
// message search are per thread, so each check runs on a fresh thread.
class ApicodeTest : public RequestMessagesTest {
 protected:
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
    RequestMessagesTest::TearDown();
  }
  // Writes the magic followed by two tables of 256 bytes, the received direction first. The
  // directory is made on the first call and shared by later ones.
  void write_map(const std::string& name, const std::string& magic) {
    if (dir.empty()) {
      char tmpl[] = "/tmp/apicode_test_XXXXXX";
      ASSERT_NE(mkdtemp(tmpl), nullptr);
      dir = tmpl;
      fs::create_directories(dir + "/msg");
    }
    std::string bytes = magic;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));  // received: identity
    // The sent table changes a single byte, 0xE9 to 'E', so a text that went through the map can
    // be told from one that did not.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i == 0xE9 ? 'E' : i));
    FILE* f = std::fopen((dir + "/msg/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // The environment is set before the thread starts and put back after the join, so fn sees the
  // map settings throughout. DBAPICODE is simply unset afterwards.
  void on_thread(const char* map_name, const std::function<void()>& fn) {
    const char* old = std::getenv("QUORVANEDIR");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("QUORVANEDIR", dir.c_str(), 1);
    setenv("DBAPICODE", map_name, 1);
    std::thread t([&] {
      sqli_text_hooks_install();
      fn();
    });
    t.join();
    unsetenv("DBAPICODE");
    if (old)
      setenv("QUORVANEDIR", saved.c_str(), 1);
    else
      unsetenv("QUORVANEDIR");
  }
  // Empty until write_map creates the directory; TearDown relies on that to know whether there is
  // anything to remove.
  std::string dir;
};

// The same byte 0xE9 is sent both ways: the statement text arrives as "cafE", while the database
// name keeps its bytes.
TEST_F(ApicodeTest, StatementTextIsMappedDatabaseNamesAreNot) {
  write_map("good.map", "crtc00");
  byte_vector text, database;
  on_thread("good.map", [&] {
    EXPECT_EQ(sqli_apicode_active(), 1);
    const char* pieces[] = {"caf\xE9", nullptr};
    text = written([&] { sqli_send_text(pieces, 0, state); });
    database = written([&] { sqli_send_database("\xE9t\xE9", 0, state); });
  });
  EXPECT_EQ(text, byte_vector(wire().s(1, 0, 4).raw("cafE")));
  EXPECT_EQ(database, byte_vector(wire().s(36).text("\xE9t\xE9").s(0)));
}

// The header differs from the accepted "crtc00" in its last character alone, and the tables are
// well formed, so the header is what gets refused.
TEST_F(ApicodeTest, AWrongHeaderFailsWith33502AndSendsNothing) {
  write_map("bad.map", "crtc01");
  byte_vector out;
  int32_t code = 0;
  on_thread("bad.map", [&] {
    const char* pieces[] = {"select 1", nullptr};
    sqli_begin_request(state);
    out = written([&] { sqli_send_text(pieces, 0, state); });
    code = sqli_ca.code;
  });
  EXPECT_EQ(code, -33502);
  EXPECT_STREQ(sqli_thread_sqlstate(), "QV000");
  EXPECT_TRUE(out.empty());
}

// Another map is written first so that the directory exists and only the named file is absent.
TEST_F(ApicodeTest, AMissingMapFileIs461) {
  write_map("other.map", "crtc00");
  int32_t code = 0;
  on_thread("absent.map", [&] {
    sqli_begin_request(state);
    char out[4];
    EXPECT_EQ(sqli_apicode_map_out("abc", out, 3), -1);
    code = sqli_ca.code;
  });
  EXPECT_EQ(code, -461);
}

}  // namespace
