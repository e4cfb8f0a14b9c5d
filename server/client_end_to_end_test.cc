// The client library against the program qvserver: connections over TCP and
// the pipe, refusals, DISCONNECT ALL with a transaction open, the database
// list along DBPATH and requests that span many buffers; a server killed in
// the middle of a fetch, and one stopped with a transaction open.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "oslib/oslib.h"
#include "platform/byteorder.h"
#include "platform/pw_testing.h"
#include "server/client_testing.h"
#include "server/qvs_testing.h"
#include "sqlclient/sqlclient.h"

namespace {

// A TCP port of 127.0.0.1 that refuses connections: bound, never listening.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = -1;
};

qvs_test_options with_databases() {
  qvs_test_options o;
  o.schema = {"create database stores", "create database logged with log"};
  return o;
}

class ClientEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qvs_client_start(server), "");
    state = sqli_client_state_get();
  }
  void TearDown() override {
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
  }

  static int connect(const char* designation, const char* name = nullptr,
                     const char* user = nullptr, const char* password = nullptr) {
    return sqli_connect(SQLI_CONNECT_NAMED, designation, name, user, password, 0);
  }
  // One message of its code alone as a request, and its completion.
  int request(int16_t code) {
    sqli_begin_request(state);
    sqli_send_code(code, state);
    sqli_send_end(state);
    sqli_read_completion(state);
    return sqli_ca.code;
  }
  static int count_named() {
    int n = 0;
    for (sqli_connection* c = sqli_named_connections; c; c = c->next) ++n;
    return n;
  }
  // The database list: its status and names.
  static int dblist(std::vector<std::string>* names) {
    char* list[16] = {};
    char buffer[512];
    int32_t count = -1;
    int rc = sqli_dblist(&count, list, 16, buffer, sizeof buffer);
    names->assign(list, list + (count > 0 ? count : 0));
    return rc;
  }

  QvServer server{with_databases()};
  sqli_client_state* state = nullptr;
};

TEST_F(ClientEndToEnd, ConnectsOverTcpAndThePipe) {
  for (const char* designation : {"stores@qvlocal", "stores@qvlocal_pipe"}) {
    ASSERT_EQ(connect(designation), 0) << designation << " " << sqli_ca.message;
    sqli_connection* c = state->current;
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, designation);
    EXPECT_EQ(c->database_open, 1);
    EXPECT_EQ(c->capabilities & SQLI_CAP_EXIT, SQLI_CAP_EXIT);
    EXPECT_STREQ(c->server_name, std::strchr(designation, '@') + 1);
    EXPECT_EQ(sqli_ca.code, 0);
    // A statement on the connection: the server answers the transaction
    // check of an unlogged database with none open.
    EXPECT_EQ(sqli_xact_check(c, -1800, state), 0);
    EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0), 0) << sqli_ca.code;
    EXPECT_EQ(state->current, nullptr);
    EXPECT_EQ(sqli_named_connections, nullptr);
  }
  // Each connection ended with the version exchange, the environment and 56.
  std::vector<std::vector<int16_t>> got = server.requests();
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got.back(), (std::vector<int16_t>{56}));
}

// The implicit connection of DATABASE, then DATABASE and CLOSE DATABASE on it.
TEST_F(ClientEndToEnd, TheImplicitConnectionOfDatabase) {
  ASSERT_EQ(sqli_connect(SQLI_CONNECT_IMPLICIT, "stores", nullptr, nullptr, nullptr, 0), 0)
      << sqli_ca.message;
  EXPECT_EQ(sqli_connect_mode, SQLI_MODE_IMPLICIT);
  ASSERT_NE(sqli_default_connection, nullptr);
  EXPECT_EQ(state->current, sqli_default_connection);
  EXPECT_EQ(sqli_default_connection->database_open, 1);
  EXPECT_STREQ(sqli_default_connection->server_name, "qvlocal");
  // Another database on the same connection; a logged one says so.
  sqli_send_database("logged", 0, state);
  sqli_send_end(state);
  sqli_read_completion(state);
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_EQ(sqli_ca.warn[1], 'W');
  EXPECT_EQ(sqli_disconnect(SQLI_CONNECT_IMPLICIT, nullptr, 0, 0), 0) << sqli_ca.code;
  EXPECT_EQ(sqli_default_connection, nullptr);
  // The implicit connection that a DATABASE statement makes first.
  ASSERT_EQ(sqli_ensure_connection(nullptr, state), 0) << sqli_ca.message;
  ASSERT_NE(sqli_default_connection, nullptr);
  sqli_begin_request(state);
  sqli_send_database("stores", 0, state);
  sqli_send_end(state);
  sqli_read_completion(state);
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_EQ(request(sqm_begin), -256);  // stores has no log
}

// Several connections at once, SET CONNECTION between them, DISCONNECT of a
// named one and of all.
TEST_F(ClientEndToEnd, SeveralConnectionsSetConnectionAndDisconnect) {
  ASSERT_EQ(connect("stores@qvlocal", "a"), 0) << sqli_ca.message;
  sqli_connection* a = state->current;
  ASSERT_EQ(connect("logged@qvlocal_pipe", "b"), 0) << sqli_ca.message;
  sqli_connection* b = state->current;
  ASSERT_EQ(connect("@qvlocal", "c"), 0) << sqli_ca.message;
  EXPECT_EQ(count_named(), 3);
  EXPECT_EQ(state->current->database_open, 0);
  EXPECT_EQ(connect("stores@qvlocal", "a"), -1802);  // the name is in use
  EXPECT_EQ(sqli_set_connection(SQLI_CONNECT_NAMED, "a"), 0);
  EXPECT_EQ(state->current, a);
  EXPECT_EQ(request(sqm_begin), -256);  // stores has no log
  EXPECT_EQ(sqli_set_connection(SQLI_CONNECT_NAMED, "b"), 0);
  EXPECT_EQ(state->current, b);
  EXPECT_EQ(request(sqm_begin), 0);
  EXPECT_EQ(request(sqm_commit), 0);
  EXPECT_EQ(sqli_set_connection(SQLI_CONNECT_NAMED, "nobody"), -1803);
  EXPECT_EQ(state->current, b);
  // DISCONNECT of a connection that is not current leaves the current one.
  EXPECT_EQ(sqli_disconnect(SQLI_CONNECT_NAMED, "a", 0, 0), 0) << sqli_ca.code;
  EXPECT_EQ(count_named(), 2);
  EXPECT_EQ(state->current, b);
  EXPECT_EQ(sqli_disconnect(SQLI_CONNECT_NAMED, "a", 0, 0), -1803);
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0), 0) << sqli_ca.code;
  EXPECT_EQ(count_named(), 0);
  EXPECT_EQ(state->current, nullptr);
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0), -1807);
  size_t exits = 0;
  for (const auto& r : server.requests()) exits += r == std::vector<int16_t>{56};
  EXPECT_EQ(exits, 3u);
}

TEST_F(ClientEndToEnd, RefusalsKeepTheirStatus) {
  server.add_account("alice", "right");
  const struct {
    const char* designation;
    const char* user;
    const char* password;
    int32_t code;
    int32_t isam;
    const char* message;
  } cases[] = {
      {"stores@qvlocal", "alice", "wrong", -951, 0, "alice"},
      {"stores@qvlocal_pipe", "alice", "wrong", -951, 0, "alice"},
      {"nope@qvlocal", nullptr, nullptr, -329, -111, "nope"},
      {"nope@qvlocal_pipe", "alice", "right", -329, -111, "nope"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.designation);
    EXPECT_EQ(connect(t.designation, nullptr, t.user, t.password), t.code);
    EXPECT_EQ(sqli_ca.code, t.code);
    EXPECT_EQ(sqli_ca.errd[1], t.isam);
    EXPECT_STREQ(sqli_ca.message, t.message);
    EXPECT_STRNE(state->sqlstate, "00000");
    EXPECT_EQ(state->current, nullptr);
    EXPECT_EQ(sqli_named_connections, nullptr);
  }
  ASSERT_EQ(connect("stores@qvlocal", nullptr, "alice", "right"), 0) << sqli_ca.code;
  EXPECT_STREQ(state->current->user, "alice");
  EXPECT_EQ(state->current->password, nullptr);  // not kept after the open
}

TEST_F(ClientEndToEnd, DisconnectAllWithATransactionOpenClosesNothing) {
  ASSERT_EQ(connect("stores@qvlocal", "s"), 0) << sqli_ca.message;
  ASSERT_EQ(connect("logged@qvlocal_pipe", "l"), 0) << sqli_ca.message;
  ASSERT_EQ(request(sqm_begin), 0);
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0), -1800);
  EXPECT_EQ(count_named(), 2);
  ASSERT_NE(state->current, nullptr);
  EXPECT_STREQ(state->current->name, "l");
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0), -1800);
  // The transaction is still open on the server, and ends there.
  EXPECT_EQ(request(sqm_begin), -535);
  sqli_begin_request(state);
  sqli_send_rollback(state);
  sqli_send_end(state);
  sqli_read_completion(state);
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0), 0) << sqli_ca.code;
  EXPECT_EQ(count_named(), 0);
}

// Along DBPATH: each server visited once with a temporary connection; one
// that cannot be reached gives -908 with its name, the others still listed.
TEST_F(ClientEndToEnd, TheDatabaseListAlongDbpath) {
  ClosedPort closed;
  ASSERT_GT(closed.port(), 0);
  ASSERT_TRUE(qvs_write_entry("qvdown", "127.0.0.1", std::to_string(closed.port()), "zesoctcp"));
  std::vector<std::string> names;
  {
    EnvGuard dbpath("DBPATH", "//qvlocal_pipe://qvlocal");
    ASSERT_EQ(dblist(&names), 0) << sqli_ca.message;
    // Sorted within each server, the servers in order.
    EXPECT_EQ(names, (std::vector<std::string>{"dadevuvuz@qvlocal", "logged@qvlocal",
                                               "stores@qvlocal", "dadevuvuz@qvlocal_pipe",
                                               "logged@qvlocal_pipe", "stores@qvlocal_pipe"}));
    EXPECT_EQ(state->current, nullptr);
  }
  {
    EnvGuard dbpath("DBPATH", "//qvdown");
    // The layer retries a refused connect within the connect time.
    EnvGuard contime("QUORVANECONTIME", "1");
    EXPECT_EQ(dblist(&names), -908);
    EXPECT_TRUE(names.empty());
    EXPECT_STREQ(sqli_ca.message, "qvdown");
  }
  // Through the current connection: its server's names.
  ASSERT_EQ(connect("@qvlocal_pipe"), 0) << sqli_ca.message;
  ASSERT_EQ(dblist(&names), 0) << sqli_ca.message;
  EXPECT_EQ(names, (std::vector<std::string>{"dadevuvuz@qvlocal_pipe", "logged@qvlocal_pipe",
                                             "stores@qvlocal_pipe"}));
}

// An entry with the smallest buffers: the connect-time exchanges, a long
// statement text and the database list each span many buffers.
TEST_F(ClientEndToEnd, RequestsAndRepliesOverManyBuffers) {
  ASSERT_TRUE(qvs_write_entry("qvsmall", "127.0.0.1", std::to_string(server.port()), "zesoctcp",
                              "b=140"));
  ASSERT_EQ(connect("stores@qvsmall"), 0) << sqli_ca.message;
  std::string text = "create database " + std::string(3000, ' ') + "wide";
  sqli_statement stmt{};
  sqli_statement_reset(&stmt);
  ASSERT_EQ(sqli_send_prepare(text.c_str(), state), 0);
  sqli_send_code(sqm_describe, state);
  sqli_send_code(sqm_prepare_end, state);
  sqli_read_reply(&stmt, 0, state);
  EXPECT_EQ(sqli_ca.code, 0) << sqli_ca.message;
  EXPECT_GE(stmt.id, 0);
  sqli_send_stmt_id(stmt.id, state);
  sqli_send_code(sqm_execute, state);
  sqli_send_end(state);
  sqli_read_completion(state);
  EXPECT_EQ(sqli_ca.code, 0) << sqli_ca.message;
  sqli_statement_clear(&stmt);
  std::vector<std::string> names;
  ASSERT_EQ(dblist(&names), 0) << sqli_ca.message;
  EXPECT_EQ(names, (std::vector<std::string>{"dadevuvuz@qvsmall", "logged@qvsmall",
                                             "stores@qvsmall", "wide@qvsmall"}));
  EXPECT_EQ(sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0), 0) << sqli_ca.code;
  std::vector<std::string> log = server.log_lines();
  bool logged = false;
  for (const std::string& line : log) logged |= line.find(" 2 create database ") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A server that ends while sessions are in the middle of their work: the
// rows a logged database committed are there when a server serves the data
// directory again, and what no one committed is not.
class ServerEnds : public ::testing::Test {
 protected:
  static constexpr int kRows = 120;
  qvs_test_options options(bool schema) {
    qvs_test_options o;
    o.data_dir = data_.path("data");
    if (!schema) return o;
    o.schema = {"create database logged with log", "create table t (a integer, b char(100))"};
    for (int i = 1; i <= kRows; ++i)
      o.schema.push_back("insert into t values (" + std::to_string(i) + ", 'row')");
    return o;
  }
  static int id_of(const qvs_reply& r) {
    if (r.codes.empty() || r.codes[0] != 8) return -1;
    return static_cast<int16_t>(bo::get_be16(r.bytes.data() + 4));
  }
  // Opens the rows of t on a client connected to logged: the statement id.
  static int open_rows(QvClient* c) {
    int id = id_of(c->exchange(qvs_request().prepare("select a, b from t").end().bytes()));
    EXPECT_GT(id, 0);
    EXPECT_EQ(c->exchange(qvs_request().s16(4).s16(id).s16(6).end().bytes()).codes,
              (std::vector<int16_t>{12}));
    return id;
  }
  static qvs_bytes run(QvClient* c, const std::string& text) {
    int id = id_of(c->exchange(qvs_request().prepare(text).end().bytes()));
    return c->exchange(qvs_request().s16(4).s16(id).s16(7).end().bytes()).bytes;
  }
  // Connects a client to logged, begins a transaction and inserts a row in it.
  static void insert_uncommitted(QvClient* c, const std::string& designation) {
    ASSERT_EQ(c->open(designation), 0);
    const std::vector<int16_t> done = {15, 12};
    EXPECT_EQ(c->exchange(qvs_request().s16(35).end().bytes()).codes, done);
    EXPECT_EQ(qvs_split_replies(run(c, "insert into t values (0, 'open')")).at(0).codes, done);
  }
  // The rows of t a new server finds.
  int rows_found() {
    QvServer again(options(false));
    QvClient c;
    if (!again.running() || c.open("logged@qvlocal") != 0) return -1;
    int id = open_rows(&c);
    int n = 0;
    for (;;) {
      qvs_reply r = c.exchange(qvs_request().s16(4).s16(id).s16(9).s16(4096).end().bytes());
      n += static_cast<int>(qvs_reply_rows(r).size());
      if (!r.complete || qvs_reply_done_rows(r) >= 0 || qvs_reply_error_code(r) != 0) break;
    }
    return n;
  }
  TempDir data_;
};

TEST_F(ServerEnds, KilledInTheMiddleOfAFetch) {
  {
    QvServer server(options(true));
    ASSERT_TRUE(server.running()) << server.failure();
    QvClient reader, writer;
    ASSERT_EQ(reader.open("logged@qvlocal"), 0);
    int id = open_rows(&reader);
    qvs_reply r = reader.exchange(qvs_request().s16(4).s16(id).s16(9).s16(4096).end().bytes());
    EXPECT_EQ(qvs_reply_rows(r).size(), 4096u / 104);
    EXPECT_EQ(qvs_reply_done_rows(r), -1);
    // Another session's transaction is open when the server goes.
    insert_uncommitted(&writer, "logged@qvlocal_pipe");
    EXPECT_EQ(server.kill(), 128 + SIGKILL);
    reader.send(qvs_request().s16(4).s16(id).s16(9).s16(4096).end().bytes());
    r = reader.reply();
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.codes.empty());
  }
  EXPECT_EQ(rows_found(), kRows);
}

// SIGTERM ends every session: open transactions are rolled back, and the
// server exits with 0.
TEST_F(ServerEnds, StoppedWithATransactionOpen) {
  {
    QvServer server(options(true));
    ASSERT_TRUE(server.running()) << server.failure();
    QvClient writer;
    insert_uncommitted(&writer, "logged@qvlocal");
    run(&writer, "delete from t where a < 10");
    EXPECT_EQ(server.stop(), 0);
  }
  EXPECT_EQ(rows_found(), kRows);
}

// A client that drops its association with a transaction open: its session
// rolls back. The other session waits for the lock the dropped one held.
TEST_F(ServerEnds, ADroppedClientIsRolledBack) {
  QvServer server(options(true));
  ASSERT_TRUE(server.running()) << server.failure();
  {
    QvClient dropped;
    insert_uncommitted(&dropped, "logged@qvlocal");
    EXPECT_EQ(dropped.abort(), 0);
  }
  QvClient other;
  ASSERT_EQ(other.open("logged@qvlocal_pipe"), 0);
  EXPECT_EQ(qvs_split_replies(run(&other, "set lock mode to wait 20")).at(0).codes,
            (std::vector<int16_t>{15, 12}));
  EXPECT_EQ(qvs_split_replies(run(&other, "insert into t values (-1, 'after')")).at(0).codes,
            (std::vector<int16_t>{15, 12}));
  qvs_reply r = other.exchange(qvs_request().s16(1).s16(0)
                                   .counted("select count(*) from t where a <= 0")
                                   .s16(22).s16(16).s16(11).end().bytes());
  ASSERT_EQ(qvs_reply_rows(r).size(), 1u);
  EXPECT_EQ(bo::get_be32(qvs_reply_rows(r)[0].data()), 1u);
}

// The request log holds the codes and statement texts, never a value. The
// schema comes from a script file.
TEST_F(ServerEnds, TheLogHoldsNoValues) {
  qvs_test_options o = options(false);
  o.schema_file = data_.write("schema.sql",
                              "create database logged with log;\n"
                              "-- the rows; none yet\n"
                              "create table t (a integer, b char(100));\n");
  QvServer server(o);
  ASSERT_TRUE(server.running()) << server.failure();
  QvClient c;
  ASSERT_EQ(c.open("logged@qvlocal"), 0);
  int id = id_of(c.exchange(qvs_request().prepare("insert into t values (?, ?)").end().bytes()));
  qvs_reply r = c.exchange(qvs_request().s16(4).s16(id).s16(5).s16(2)
                               .s16(2).s16(0).s16(0x0A00).s32(4711)
                               .s16(0).s16(0).s16(0).counted("hushhush")
                               .s16(7).end().bytes());
  EXPECT_EQ(qvs_reply_done_rows(r), 1);
  c.release();
  bool texts = false;
  for (const std::string& line : server.log_lines()) {
    EXPECT_EQ(line.find("hushhush"), std::string::npos) << line;
    EXPECT_EQ(line.find("4711"), std::string::npos) << line;
    texts |= line.find(" 2 insert into t values (?, ?)") != std::string::npos;
  }
  EXPECT_TRUE(texts);
}

// The client's own reply readers over the stand-in's descriptions and rows:
// the two codecs agree on the packed layout, the fetch buffer never takes
// more rows than it holds, and a server killed in the middle of the rows
// gives the client an error and drops the connection.
class ClientRows : public ::testing::Test {
 protected:
  static constexpr int kRows = 100;
  static qvs_test_options with_rows() {
    qvs_test_options o;
    o.schema = {"create database shop with log",
                "create table t (a integer, b char(20), c decimal(12,2), d date, e varchar(40))"};
    for (int i = 1; i <= kRows; ++i)
      o.schema.push_back("insert into t values (" + std::to_string(i) + ", 'name', " +
                         std::to_string(i) + ".25, '01/15/2024', 'text')");
    return o;
  }
  void SetUp() override {
    ASSERT_EQ(qvs_client_connect(server, "shop@qvlocal"), "");
    state = sqli_client_state_get();
    sqli_statement_reset(&stmt);
  }
  void TearDown() override {
    sqli_statement_clear(&stmt);
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
  }
  // Prepares and opens the SELECT of t, a scroll cursor when asked.
  void open(bool scroll = false) {
    ASSERT_EQ(sqli_send_prepare("select a, b, c, d, e from t order by a", state), 0);
    sqli_send_code(sqm_describe, state);
    sqli_send_code(sqm_prepare_end, state);
    sqli_read_reply(&stmt, 0, state);
    ASSERT_EQ(sqli_ca.code, 0) << sqli_ca.message;
    sqli_send_stmt_id(stmt.id, state);
    if (scroll) sqli_send_code(sqm_scroll, state);
    sqli_send_code(sqm_open, state);
    sqli_read_reply(&stmt, 0, state);
    ASSERT_EQ(sqli_ca.code, 0) << sqli_ca.message;
  }
  // One fetch request into the buffer, as FETCH sends it.
  void fetch() {
    stmt.rows = 0;
    stmt.position = stmt.row_buffer;
    sqli_send_stmt_id(stmt.id, state);
    sqli_send_fetch(stmt.buffer_size, state);
    sqli_read_reply(&stmt, 0, state);
  }
  QvServer server{with_rows()};
  sqli_client_state* state = nullptr;
  sqli_statement stmt{};
};

TEST_F(ClientRows, DescriptionAndRowsAsTheClientReadsThem) {
  open();
  ASSERT_EQ(stmt.column_count, 5);
  const int16_t types[] = {2, 0, 5, 7, 13};
  const int16_t lengths[] = {4, 20, (12 << 8) | 2, 4, 40};
  const int16_t offsets[] = {0, 4, 24, 31, 35};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(stmt.columns[k].type, types[k]) << k;
    EXPECT_EQ(stmt.columns[k].length, lengths[k]) << k;
    EXPECT_EQ(stmt.columns[k].row_offset, offsets[k]) << k;
  }
  EXPECT_STREQ(stmt.names + stmt.columns[4].name_offset, "e");
  EXPECT_EQ(stmt.row_size, 76);
  EXPECT_EQ(stmt.buffer_size, 4096);
  int total = 0, requests = 0;
  while (!(stmt.flags & SQLI_STMT_COMPLETE) && requests < 10) {
    fetch();
    ++requests;
    ASSERT_EQ(sqli_ca.code, 0) << sqli_ca.message;
    EXPECT_EQ(stmt.rows, std::min(kRows - total, 4096 / 76)) << requests;
    for (int r = 0; r < stmt.rows; ++r) {
      const unsigned char* row = stmt.row_buffer + r * stmt.row_size;
      EXPECT_EQ(static_cast<int32_t>(bo::get_be32(row)), total + r + 1);
      EXPECT_EQ(row[35], 4);  // the VARCHAR's length byte
    }
    total += stmt.rows;
  }
  EXPECT_EQ(total, kRows);
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(sqli_ca.errd[2], kRows);
}

// A scroll fetch: the rows from the position on, as many as the buffer
// holds, numbered by the 25 that follows them.
TEST_F(ClientRows, ScrollRowsAsTheClientReadsThem) {
  open(true);
  const struct {
    int16_t direction;
    int32_t position;
    int32_t first, last;
  } cases[] = {{6, 60, 60, 100}, {6, 10, 10, 62}, {4, 0, 100, 100}, {2, 0, 47, 99}};
  for (const auto& c : cases) {
    stmt.rows = 0;
    stmt.position = stmt.row_buffer;
    sqli_send_stmt_id(stmt.id, state);
    sqli_send_scroll_fetch(c.direction, c.position, stmt.buffer_size, state);
    sqli_read_reply(&stmt, 0, state);
    ASSERT_EQ(sqli_ca.code, 0) << sqli_ca.message;
    EXPECT_EQ(stmt.first_row, c.first) << c.direction << " " << c.position;
    EXPECT_EQ(stmt.last_row, c.last) << c.direction << " " << c.position;
    EXPECT_EQ(stmt.rows, c.last - c.first + 1);
    EXPECT_EQ(static_cast<int32_t>(bo::get_be32(stmt.row_buffer)), c.first);
  }
}

TEST_F(ClientRows, AServerKilledInTheMiddleOfTheRows) {
  open();
  fetch();
  ASSERT_EQ(sqli_ca.code, 0) << sqli_ca.message;
  EXPECT_EQ(stmt.rows, 4096 / 76);
  ASSERT_NE(state->current, nullptr);
  EXPECT_EQ(server.kill(), 128 + SIGKILL);
  fetch();
  EXPECT_EQ(sqli_ca.code, -25580);  // the network layer's: the peer is gone
  EXPECT_EQ(state->current, nullptr);
}

}  // namespace
