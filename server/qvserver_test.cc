// The program qvserver through the association layer: TCP on 127.0.0.1 and
// the pipe transport, the connection's user check and database, several
// connections, requests in pieces, the scripted mode and the stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/byteorder.h"
#include "server/qvs_testing.h"

namespace {

using codes = std::vector<int16_t>;

qvs_bytes done(int16_t warning) {
  return qvs_request().s16(15).s16(warning).s32(0).s32(0).s32(0).s16(12).bytes();
}

// Prepares and executes a statement: the execute's reply.
qvs_reply run_statement(QvClient* c, const std::string& text) {
  qvs_reply d = c->exchange(qvs_request().prepare(text).end().bytes());
  if (d.codes.empty() || d.codes[0] != 8) return d;
  int id = static_cast<int16_t>(bo::get_be16(d.bytes.data() + 4));
  return c->exchange(qvs_request().s16(4).s16(id).s16(7).end().bytes());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(QvServer, ServesTcpAndThePipe) {
  QvServer server;
  ASSERT_TRUE(server.running());
  EXPECT_GT(server.port(), 0);
  for (const char* name : {"@qvlocal", "@qvlocal_pipe"}) {
    QvClient c;
    ASSERT_EQ(c.open(name), 0) << name << " " << c.os_error() << " " << c.message();
    ASSERT_NE(c.response(), nullptr);
    EXPECT_EQ(c.response()->error, 0);
    EXPECT_EQ(c.response()->warning, 0);
    qvs_reply r = c.exchange(qvs_request().s16(53).s16(12).bytes());
    EXPECT_EQ(r.bytes, qvs_version_reply("9.40.UC2")) << name;
    r = c.exchange(qvs_request().s16(56).bytes());
    EXPECT_EQ(r.bytes, (qvs_bytes{0x00, 0x38}));
    EXPECT_EQ(c.release(), 0);
  }
  EXPECT_EQ(server.requests(), (std::vector<codes>{{53, 12}, {56}, {53, 12}, {56}}));
  EXPECT_EQ(server.stop(), 0);
}

TEST(QvServer, TheLayerChecksTheUsersPassword) {
  QvServer server;
  ASSERT_TRUE(server.running());
  server.add_account("alice", "right");
  QvClient bad;
  EXPECT_EQ(bad.open("@qvlocal", "alice", "wrong"), 7);
  EXPECT_EQ(bad.os_error(), -951);
  QvClient good;
  ASSERT_EQ(good.open("@qvlocal", "alice", "right"), 0) << good.os_error();
  qvs_reply r = run_statement(&good, "create database owned");
  EXPECT_EQ(r.bytes, done(0x04));
  EXPECT_EQ(good.release(), 0);
  // The verified user owns the database; the password is in no file.
  std::string info = read_file(server.data_dir() + "/owned.dbs/qvdb.info");
  EXPECT_NE(info.find("owner=alice\n"), std::string::npos) << info;
  for (const std::string& line : server.log_lines()) EXPECT_EQ(line.find("right"), std::string::npos);
}

TEST(QvServer, AConnectionOpensItsDatabaseOrIsRefused) {
  qvs_test_options o;
  o.schema = {"create database stores with log mode ansi", "create database plain"};
  QvServer server(o);
  ASSERT_TRUE(server.running());
  QvClient ansi;
  ASSERT_EQ(ansi.open("stores@qvlocal"), 0);
  EXPECT_EQ(ansi.response()->warning, 0x07);
  QvClient implicit;
  ASSERT_EQ(implicit.open("plain@qvlocal", nullptr, nullptr, ASF_CK_DATABASE), 0);
  EXPECT_EQ(implicit.response()->warning, 0x04);
  // -329 sends the layer on to the next server of the search; the last
  // one's refusal comes with its response: code, ISAM code and argument.
  QvClient none;
  EXPECT_EQ(none.open("nope@qvlocal"), 7);
  EXPECT_EQ(none.os_error(), -329);
  ASSERT_NE(none.response(), nullptr);
  EXPECT_EQ(none.response()->error, -329);
  EXPECT_EQ(none.response()->isam, -111);
  ASSERT_EQ(none.response()->message_count, 1);
  EXPECT_STREQ(none.response()->messages[0].text, "nope");
  QvClient bad;
  EXPECT_EQ(bad.open("1abc@qvlocal"), 7);
  ASSERT_NE(bad.response(), nullptr);
  EXPECT_EQ(bad.response()->error, -354);
  EXPECT_EQ(bad.response()->isam, 0);
  ASSERT_EQ(bad.response()->message_count, 1);
  EXPECT_STREQ(bad.response()->messages[0].text, "1abc");
  // The database list of the server.
  qvs_reply r = implicit.exchange(qvs_request().s16(26).s16(12).bytes());
  EXPECT_EQ(r.bytes, qvs_request().s16(26).counted("dadevuvuz").counted("plain")
                         .counted("stores").s16(0).s16(12).bytes());
}

// Several connections at once: a transaction of one shows in its check, a
// database one holds cannot be dropped by another.
TEST(QvServer, SeveralConnectionsAtOnce) {
  qvs_test_options o;
  o.schema = {"create database logged with log"};
  QvServer server(o);
  ASSERT_TRUE(server.running());
  QvClient a, b, c;
  ASSERT_EQ(a.open("logged@qvlocal"), 0);
  ASSERT_EQ(b.open("@qvlocal_pipe"), 0);
  ASSERT_EQ(c.open("@qvlocal"), 0);
  EXPECT_EQ(a.exchange(qvs_request().s16(35).s16(12).bytes()).bytes, done(0));
  EXPECT_EQ(a.exchange(qvs_request().s16(84).s16(12).bytes()).bytes,
            qvs_request().s16(84).s16(1).s16(12).bytes());
  EXPECT_EQ(b.exchange(qvs_request().s16(84).s16(12).bytes()).bytes,
            qvs_request().s16(84).s16(0).s16(12).bytes());
  qvs_reply r = run_statement(&c, "drop database logged");
  EXPECT_EQ(r.codes, (codes{13, 12}));
  EXPECT_EQ(static_cast<int16_t>(bo::get_be16(r.bytes.data() + 2)), -425);
  EXPECT_EQ(a.release(), 0);  // the session ends rolled back and closed
  EXPECT_EQ(run_statement(&c, "drop database logged").bytes, done(0));
}

// One request in pieces of 1 and 7 bytes, each its own send; and two
// operations chained in one request, answered with one 12.
TEST(QvServer, RequestsInPiecesAndChained) {
  QvServer server;
  ASSERT_TRUE(server.running());
  QvClient c;
  ASSERT_EQ(c.open("@qvlocal"), 0);
  qvs_bytes req = qvs_request().prepare("create database " + std::string(40, 'p')).end().bytes();
  for (int32_t piece : {1, 7}) {
    ASSERT_TRUE(c.send(req, piece));
    qvs_reply r = c.reply();
    EXPECT_EQ(r.codes, (codes{8, 12})) << piece;
  }
  qvs_reply r = c.exchange(qvs_request().s16(53).s16(84).s16(12).bytes());
  EXPECT_EQ(r.bytes, qvs_request().s16(53).counted("9.40.UC2").s16(84).s16(0).s16(12).bytes());
  // A request larger than the association's buffers.
  r = c.exchange(qvs_request().prepare("create database x " + std::string(10000, ' ')).end()
                     .bytes());
  EXPECT_EQ(r.codes, (codes{8, 12}));
  EXPECT_EQ(server.requests().back(), (codes{2, 22, 49, 12}));
  std::vector<std::string> log = server.log_lines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].find(" 2 create database pppp"), std::string::npos) << log[0];
}

// The scripted mode answers a request with exact bytes, malformed or not,
// and the request log gives its codes back.
TEST(QvServer, ScriptedReplies) {
  QvServer server;
  ASSERT_TRUE(server.running());
  QvClient c;
  ASSERT_EQ(c.open("@qvlocal"), 0);
  server.script(53, qvs_version_reply("7.10"));
  server.script(84, {0x00, 0x39, 0x00, 0x0C});
  EXPECT_EQ(c.exchange(qvs_request().s16(53).s16(12).bytes()).bytes, qvs_version_reply("7.10"));
  ASSERT_TRUE(c.send(qvs_request().s16(84).s16(12).bytes()));
  EXPECT_EQ(c.receive(4), (qvs_bytes{0x00, 0x39, 0x00, 0x0C}));
  // Each line serves once.
  EXPECT_EQ(c.exchange(qvs_request().s16(53).s16(12).bytes()).bytes, qvs_version_reply("9.40.UC2"));
  EXPECT_EQ(server.requests(), (std::vector<codes>{{53, 12}, {84, 12}, {53, 12}}));
}

TEST(QvServer, VersionTextAndFileBasedKind) {
  qvs_test_options o;
  o.file_kind = true;
  o.version = "7.10";
  o.pipe = false;
  QvServer server(o);
  ASSERT_TRUE(server.running());
  QvClient c;
  ASSERT_EQ(c.open("@qvlocal"), 0);
  EXPECT_EQ(c.exchange(qvs_request().s16(53).s16(12).bytes()).bytes, qvs_version_reply("7.10"));
  EXPECT_EQ(run_statement(&c, "create database f with log in '/tmp/f.log'").bytes, done(0x01));
  qvs_reply r = c.exchange(qvs_request().s16(81).s16(1).s16(0).s16(0).bytes());
  ASSERT_TRUE(r.complete);
  // Word 1: logging and transactions, not the full server.
  EXPECT_EQ(r.bytes, qvs_request().s16(81).s16(2).s16(12).s32(710)
                         .raw({'q', 'v', 's', 'e', 'r', 'v', 'e', 'r'})
                         .s16(3).s16(4).s32(3).s16(4).s16(4).s32(0).s16(0).bytes());
}

// The server refuses to start on entries of another kind than it claims, and
// on an entry it does not find.
TEST(QvServer, RefusesEntriesOfAnotherKind) {
  QvServer server;
  ASSERT_TRUE(server.running());
  const struct {
    std::string args;
    const char* says;
  } cases[] = {
      {"--kind file --listen qvlocal", "is of the full kind"},
      {"--listen nosuch", "no sqlhosts entry nosuch"},
      {"--kind middle", "--kind is full or file"},
  };
  for (const auto& c : cases) {
    std::string err = server.root() + "/stderr";
    std::string cmd = std::string(QVSERVER_PATH) + " --foreground --data " + server.root() +
                      "/other " + c.args + " >/dev/null 2>" + err;
    int status = std::system(cmd.c_str());
    EXPECT_NE(status, 0) << c.args;
    EXPECT_NE(read_file(err).find(c.says), std::string::npos) << read_file(err);
  }
}

// SIGTERM with sessions open, one of them in a transaction: the server ends
// with 0 and the client's next request finds the association gone.
TEST(QvServer, StopsCleanlyWithSessionsOpen) {
  qvs_test_options o;
  o.schema = {"create database logged with log"};
  QvServer server(o);
  ASSERT_TRUE(server.running());
  QvClient a, b;
  ASSERT_EQ(a.open("logged@qvlocal"), 0);
  ASSERT_EQ(b.open("@qvlocal_pipe"), 0);
  EXPECT_EQ(a.exchange(qvs_request().s16(35).s16(12).bytes()).bytes, done(0));
  // A request sent halfway.
  ASSERT_TRUE(b.send(qvs_request().s16(2).s16(0).bytes()));
  EXPECT_EQ(server.stop(), 0);
  qvs_reply r = a.exchange(qvs_request().s16(84).s16(12).bytes());
  EXPECT_FALSE(r.complete);
}

}  // namespace

namespace {

TEST(SchemaScripts, SplitAtSemicolonsOutsideQuotesAndComments) {
  EXPECT_EQ(qvs_split_script("create database a;\n-- x; y\n database 'b;c' ; {;}\n;close"),
            (std::vector<std::string>{"create database a", "database 'b;c'", "close"}));
  EXPECT_EQ(qvs_split_script(" ;\n; "), std::vector<std::string>{});
}

}  // namespace
