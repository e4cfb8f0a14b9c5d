// A server behind the facade and a client through the request entry, in one
// process, over TCP on the loopback and over the local pipe transport.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "netassoc/asf_layer.h"
#include "netassoc/asf_testing.h"
#include "netassoc/csm_testing.h"
#include "netassoc/default_seed_testing.h"
#include "oslib/qvrn.h"
#include "platform/pw_testing.h"

namespace {

// Real time plus every sleep, which returns at once.
std::atomic<int64_t> slept_ms{0};
// The clock handed to the layer. A sleep of 3000 ms asked of no_sleep moves the next reading 3000
// ms on, so deadlines taken from this clock run out although the test has hardly waited.
int64_t real_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + slept_ms;
}
// The counter is atomic because server workers and client threads share this one clock. Tests also
// read the difference of slept_ms to learn how long the layer meant to sleep.
void no_sleep(int64_t ms) { slept_ms += ms; }
// The looks for urgent data alone, as the check for an interrupt makes them.
std::atomic<int> urgent_looks{0};
// Passes the look on unchanged, with its real wait in ms; time spent waiting here is real time and
// is not added to slept_ms.
int counting_poll(pw_socket_t s, int kinds, int ms) {
  // Compared for equality, not as a mask: a look for urgent data together with readable data is
  // not counted.
  if (kinds == PW_POLL_URGENT) ++urgent_looks;
  return pw_poll(s, kinds, ms);
}
const pw_clock_ops kNoSleepClock =
    pw_test_clock_with({.now_ms = real_now, .sleep_ms = no_sleep, .poll = counting_poll});

// Reads of 1 to 3 bytes, so that every header arrives in pieces.
std::atomic<bool> chunking{false};
// Shared by the client's and the server's receives, so the 1, 2, 3 cycle runs across both sides of
// the connection and not per socket.
std::atomic<unsigned> chunk_counter{0};
// Receives whose data begin with "sq", which is how a text form request starts. The count is only
// exact while chunking is off, since a one-byte read would split the two letters.
std::atomic<int> text_headers{0};
// Stands in for the layer's receive call. Shortening n is enough to cut the stream up, because the
// bytes left behind stay in the kernel for the next call. Out-of-band reads keep their size.
int chunked_recv(pw_socket_t s, void* data, int n, int flags) {
  if (chunking && !(flags & PW_MSG_OOB)) {
    // Counter values 0, 1, 2, 3 give sizes 1, 2, 3, 1; the size only ever lowers n, so the
    // caller's buffer bound still holds.
    int k = 1 + static_cast<int>(chunk_counter++ % 3);
    if (n > k) n = k;
  }
  int r = pw_recv(s, data, n, flags);
  // The length is checked first, so that an error (-1), a close (0) or a single byte never reaches
  // the comparison.
  if (r >= 2 && std::memcmp(data, "sq", 2) == 0) ++text_headers;
  return r;
}
// The most bytes one send call has been handed (the kernel may take fewer
// of them at once when the machine is busy).
std::atomic<int> largest_send{0};
int measured_send(pw_socket_t s, const void* data, int n, int flags) {
  // Keeps the maximum without a lock: a failed exchange loads the current value into seen, and the
  // loop ends once n has been stored or another thread has stored something at least as large.
  for (int seen = largest_send; n > seen && !largest_send.compare_exchange_weak(seen, n);) {
  }
  return pw_send(s, data, n, flags);
}
// The send function comes first, the receive function second. The fixture installs this pair for
// the whole process, so it serves both ends of a connection.
const bsd_data_calls kChunkedCalls = {measured_send, chunked_recv};

// What the echo workers saw, shared by the servers of one test. Only the two counters are atomic;
// the strings and the other numbers are plain fields, so the tests read them after the server has
// been stopped and its workers joined.
struct worker_log {
  std::atomic<int> served{0};
  std::atomic<int> rejected{0};
  std::string service, protocol, env_dbpath, user;
  int32_t connect_kind = 0;
  int32_t last_recv_status = 0;
};

// Runs on the worker's thread for one association: it refuses a rejected login, otherwise notes
// what the client announced, accepts, and echoes lines until a receive or send fails. It need not
// end the association, since the facade aborts what is left after the return.
void echo_worker(asf_server_conn* c, void* arg) {
  auto* log = static_cast<worker_log*>(arg);
  if (c->status == ASF_REJECTED) {
    ++log->rejected;
    // The logon's OS error is passed on as the response's error; expect_refused finds it again in
    // the client's os_error. A refusal also clears c->assoc, so nothing may be sent after it.
    asf_server_respond(c, ASF_REFUSED, c->os_error, 0, 0);
    return;
  }
  // Noted before the acceptance is sent. A client whose open has returned can thus be followed by
  // another one without both workers writing these strings at once.
  log->service = c->connect_info->service;
  log->protocol = c->connect_info->protocol ? c->connect_info->protocol : "";
  log->user = c->connect_info->identity.user ? c->connect_info->identity.user : "";
  // The record is an asf_login_args only under this kind, so the kind has to be tested before the
  // cast.
  if (c->connect_data && c->connect_data->kind == ASF_CD_ARGS)
    log->connect_kind = static_cast<asf_login_args*>(c->connect_data->record)->kind;
  for (int32_t i = 0; c->env && i < c->env->count; ++i)
    if (std::strcmp(c->env->names[i], "DBPATH") == 0) log->env_dbpath = c->env->values[i];
  // A failed response has already cleared c->assoc; going on to the receive loop would use an
  // association that is gone.
  if (asf_server_respond(c, 0, 0, 0, 0) != 0) return;
  // Counts accepted associations, not finished ones: it goes up before the first line is read.
  ++log->served;
  // Text received but not yet ended by a newline. One receive may bring part of a line or several
  // lines, so the remainder has to outlive the single buffer.
  std::string pending;
  for (;;) {
    asf_buf* b = nullptr;
    if (asf_server_recv(c, &b) != 0) {
      // Copied here because c and its control block are deleted once the worker returns.
      log->last_recv_status = c->ctl.status;
      return;
    }
    // The bytes are copied out of the layer's buffer, so the next receive may reuse it.
    pending.append(reinterpret_cast<char*>(b->pos), static_cast<std::size_t>(b->len));
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      // The line keeps its newline, which is why the commands below are compared with "urgent?\n"
      // and "forget?\n".
      std::string line = pending.substr(0, nl + 1);
      // The client's interrupt lands in the association's second state byte.
      if (line == "urgent?\n")
        line = std::string("urgent:") + static_cast<char>(c->state[1] ? c->state[1] : '-') + "\n";
      if (line == "forget?\n") {
        // The difference of two readings, so looks made earlier by the receive loop do not count;
        // "forget:0" means that forgetting made none.
        int looks = urgent_looks;
        asf_server_interrupt_forget(c);
        line = "forget:" + std::to_string(urgent_looks - looks) + "\n";
      }
      std::string reply = "echo:" + line;
      // line and reply are copies, so the text can be removed before the send; a second line in
      // the same buffer is then found by the next turn of the inner loop.
      pending.erase(0, nl + 1);
      if (asf_server_send(c, reply.data(), static_cast<int32_t>(reply.size())) != 0) return;
    }
  }
}

// The client's side, as the SQL client drives the layer.
struct client {
  // Holds the result of the latest request. The next call resets it, so status, os_error and
  // message have to be read before another method is called.
  asf_ctl ctl{};
  // Handed to the layer by address at the open and still written at the release, where state[0]
  // becomes 1. The client object must therefore stay in place while it has an association.
  uint8_t state[2] = {0, 0};
  asf_assoc* assoc = nullptr;
  // Stays null where the server speaks no connection request, as with the "dr" prefix.
  asf_connect_data* response = nullptr;
  int32_t level = -1;             // the association-protocol level announced
  int32_t kind = ASF_CK_CONNECT;  // of the connect arguments

  // Gives the next request a fresh block without a time limit, bound to the current association,
  // so that no status or time-out of an earlier request carries over.
  void reset_ctl() {
    ctl = asf_ctl{};
    ctl.mode = ASF_SYNC;
    ctl.timeout = -1;
    ctl.assoc = assoc;
  }
  // Starts the client side of the layer for the process. Several tests call it on their first
  // client only and open the others without it.
  int init() {
    reset_ctl();
    return asf_test_init_client(&ctl);
  }
  // Resolves a name to its servers and writes them in the DBPATH manner. Returns the number of
  // entries, or -1 with the reason in ctl.
  int server_list(const char* name, std::string* dbpath) {
    reset_ctl();
    asf_req req{};
    asf_req_init(ASF_REQ_SERVER_LIST, &req);
    std::string n = name;
    req.p.server_list.name = {3, n.data()};
    if (asf_request(&ctl, &req) != 0) return -1;
    asf_server_list* l = req.p.server_list.list;
    // Cleared only after the request has succeeded, so a failure leaves the caller's string as it
    // was. Server "qvtest" with database "stores" becomes "//qvtest/stores"; a second entry would
    // follow after a colon.
    dbpath->clear();
    for (int32_t i = 0; i < l->count; ++i) {
      if (i) *dbpath += ":";
      *dbpath += std::string("//") + l->entries[i].server;
      const char* db = l->entries[i].database;
      // The slash is added only where the database does not bring its own: "stores" gives
      // "/stores", "/x" stays "/x", and an empty name adds nothing.
      if (db && db[0] && db[0] != '/') *dbpath += "/";
      if (db) *dbpath += db;
    }
    // Taken before the list is freed, since the count lives in the list itself.
    int count = l->count;
    asf_server_list_free(OSL_POOL_ASSOC, l);
    return count;
  }
  int32_t open_timeout = -1;  // the establishment's budget (-1: the default)
  // Establishes an association and keeps it in assoc, its answer in response. The tests pass null
  // for user and password to log in without either; a user with a null password fails with
  // ASF_E_NOUSER, while an empty password is sent to the server.
  int open(const char* name, const char* user, const char* password, const char* dbpath_value) {
    reset_ctl();
    // reset_ctl binds the block to the association at hand; an open has to begin without one.
    ctl.assoc = nullptr;
    ctl.timeout = open_timeout;
    asf_test_open_args args{name, user,     password, "qv-inst-1", level, dbpath_value,
                            kind, "qvtest", "stores", state};
    return asf_test_open(&ctl, args, &assoc, &response);
  }
  // Asks the layer which server entry the open settled on. The caller's kind is set only on
  // success; an empty result means failure, so the caller gives kind a value beforehand.
  std::string chosen_server(char* kind) {
    reset_ctl();
    asf_req req{};
    asf_req_init(ASF_REQ_INFO, &req);
    req.p.info.item = 7;
    // The value points to the entry pointer, not to the entry, hence the double indirection after
    // this check.
    if (asf_request(&ctl, &req) != 0 || req.p.info.value == nullptr) return "";
    asf_server_entry* e = *static_cast<asf_server_entry**>(req.p.info.value);
    *kind = std::strncmp(e->server_type, "vq", 8) == 0 ? 's' : 'o';
    return e->server;
  }
  // Sends with the control block's time-out (-1: none, 0: would block).
  int send(const std::string& text, int32_t timeout = -1) {
    // The layer lends a buffer, the text is copied into it and a second request sends it. The text
    // has to fit that buffer, so the tests send no more than 3001 bytes in one call.
    reset_ctl();
    ctl.timeout = timeout;
    asf_req req{};
    asf_req_init(ASF_REQ_SEND_BUFFER, &req);
    if (asf_request(&ctl, &req) != 0) return -1;
    asf_buf* b = req.p.send.buf;
    std::memcpy(b->pos, text.data(), text.size());
    // The length tells the layer how much of the buffer is used; with an empty text it is 0 and
    // nothing goes out.
    b->len = static_cast<int32_t>(text.size());
    // The same request structure is set up again for the send, so the buffer pointer had to be
    // taken out of it into b first.
    asf_req_init(ASF_REQ_SEND, &req);
    req.p.send.marker = -1;
    req.p.send.buf = b;
    return asf_request(&ctl, &req);
  }
  // Collects receives until a newline has come. Bytes after that newline are returned too and not
  // kept for the next call, so the tests wait for one reply before they ask for the next.
  std::string receive_line() {
    std::string got;
    while (got.find('\n') == std::string::npos) {
      reset_ctl();
      asf_req req{};
      asf_req_init(ASF_REQ_RECV, &req);
      req.p.send.marker = -1;
      // A failure is returned as text, for example "<status -25595>", so that a comparison with
      // the expected echo fails visibly. What had arrived of the line is dropped.
      if (asf_request(&ctl, &req) != 0) return "<status " + std::to_string(ctl.status) + ">";
      got.append(reinterpret_cast<char*>(req.p.send.buf->pos),
                 static_cast<std::size_t>(req.p.send.buf->len));
    }
    return got;
  }
  int interrupt() {
    reset_ctl();
    asf_req req{};
    asf_req_init(ASF_REQ_INTERRUPT, &req);
    return asf_request(&ctl, &req);
  }
  int release() {
    reset_ctl();
    asf_req req{};
    asf_req_init(ASF_REQ_RELEASE, &req);
    int r = asf_request(&ctl, &req);
    // The pointer is kept when the release fails, so that abort can still be called on the
    // association.
    if (r == 0) assoc = nullptr;
    return r;
  }
  int abort() {
    reset_ctl();
    asf_req req{};
    asf_req_init(ASF_REQ_ABORT, &req);
    req.p.flags.flags = ASF_CLOSE_ABORT;
    int r = asf_request(&ctl, &req);
    // Cleared whatever the result, unlike in release: after an abort the association is not used
    // again.
    assoc = nullptr;
    return r;
  }
};

// Rows of a private registry store, the OS layer's logon knowing alice's
// password, a private home.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked first: without this account the tests that log in as alice would be refused for the
    // wrong reason.
    ASSERT_EQ(pw_account_set_password("alice", "right"), 0u);
    // Installed before a server starts, because its threads use the clock and the data calls from
    // their first moment.
    old_clock_ = pw_test_clock_set(&kNoSleepClock);
    old_calls_ = asf_test_data_calls_set(&kChunkedCalls);
    // These are globals and keep their values from one test to the next within the process.
    chunking = false;
    text_headers = 0;
    pipe_ = "qvpipe" + std::to_string(getpid());
    // An ASSERT inside a helper only leaves the helper. This wrapper makes the caller stop as
    // well, which is why calls of such helpers carry it throughout.
    ASSERT_NO_FATAL_FAILURE(add_row("qvtest_pipe", "vqipcnmp", "localhost", pipe_));
  }
  // The servers go first: their threads still use the replaced clock and data calls, which may be
  // put back only once those threads are joined.
  void TearDown() override {
    if (server_) asf_server_stop(server_);
    if (mux_server_) asf_server_stop(mux_server_);
    asf_test_data_calls_set(old_calls_);
    pw_test_clock_set(old_clock_);
  }
  // Writes one row of the private registry. A row of the same name may be needed before or after
  // the server starts, depending on whether the port is chosen by the row or by the system.
  void add_row(const char* name, const char* nettype, const char* host,
               const std::string& service, const char* options = "") {
    qvrn_sqlhosts_entry e{};
    std::snprintf(e.options, sizeof e.options, "%s", options);
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.host, sizeof e.host, "%s", host);
    std::snprintf(e.service, sizeof e.service, "%s", service.c_str());
    std::snprintf(e.protocol, sizeof e.protocol, "%s", nettype);
    ASSERT_EQ(QvrnRegSqlHostsEx(nullptr, QVRN_OP_WRITE, QVRN_KEY_SQLHOSTS, 1, &e), 0);
  }
  // An echo server on the address (kept in text while it runs).
  void start_echo(asf_server** server, std::string* text, int32_t kind, int32_t wait_ms) {
    asf_server_config cfg{};
    cfg.request_wait_ms = wait_ms;
    // Points into the caller's string and copies nothing, so the string passed in has to be a
    // member and not a local.
    cfg.address = {static_cast<uint32_t>(kind), text->data()};
    cfg.bufsize = 4096;
    cfg.verify_mode = 1;
    cfg.worker = echo_worker;
    // One log for whatever servers the fixture runs: in the shared transport tests, served adds up
    // the sessions taken by both listeners.
    cfg.arg = &log_;
    asf_ctl ctl{};
    *server = asf_server_start(&cfg, &ctl);
    ASSERT_NE(*server, nullptr) << ctl.status << " " << ctl.os_error;
  }
  // Kind 1 is a "host|port|protocol" text, kind 3 the name of a registry row that has to exist
  // already. A wait of 0 leaves the request time at the server's own 15000 ms.
  void start(const char* address, int32_t kind, int32_t wait_ms = 0) {
    address_ = address;
    ASSERT_NO_FATAL_FAILURE(start_echo(&server_, &address_, kind, wait_ms));
    // The address asks for port 0, so the system picks the port. The clients' row can be written
    // only now, when the listener is bound and can be asked for it.
    if (kind == 1) {
      ASSERT_NO_FATAL_FAILURE(
          add_row("qvtest", "vqsoctcp", "127.0.0.1", std::to_string(asf_server_port(server_))));
    }
  }
  // One complete client session against the running echo server: resolve, open, a short and a long
  // message, an interrupt, release. Its DBPATH value decides the form of the request, since a
  // blank in it rules out the text form.
  void exchange(const char* name, const char* dbpath_value) {
    client c;
    ASSERT_EQ(c.init(), 0) << c.ctl.status;
    std::string dbpath;
    ASSERT_EQ(c.server_list(name, &dbpath), 1) << c.ctl.status;
    ASSERT_EQ(c.open(name, nullptr, nullptr, dbpath_value), 0)
        << c.ctl.status << " " << c.ctl.os_error << " " << c.ctl.message;
    ASSERT_NE(c.response, nullptr);
    ASSERT_EQ(c.response->kind, ASF_CD_RESPONSE);
    EXPECT_EQ(static_cast<asf_connect_response*>(c.response->record)->error, 0);
    char kind = 0;
    EXPECT_NE(c.chosen_server(&kind), "");
    EXPECT_EQ(kind, 's');
    ASSERT_EQ(c.send(""), 0) << c.ctl.status;  // an empty buffer is not sent
    ASSERT_EQ(c.send("hello\n"), 0) << c.ctl.status;
    EXPECT_EQ(c.receive_line(), "echo:hello\n");
    // With the newline 3001 bytes, below the 4096 of the server's buffer size; the echo comes back
    // with 3006.
    std::string big(3000, 'x');
    ASSERT_EQ(c.send(big + "\n"), 0);
    EXPECT_EQ(c.receive_line(), "echo:" + big + "\n");
    if (interrupts_) {
      ASSERT_EQ(c.interrupt(), 0) << c.ctl.status;
      ASSERT_EQ(c.send("urgent?\n"), 0);
      // 'B' is the value the interrupt leaves in the server's state byte, printed as a character
      // by the worker; a zero byte would be shown as '-'.
      EXPECT_EQ(c.receive_line(), "echo:urgent:B\n");
    } else {
      EXPECT_NE(c.interrupt(), 0);
      EXPECT_EQ(c.ctl.status, ASF_E_NOTSUPP);
    }
    ASSERT_EQ(c.release(), 0) << c.ctl.status;
    // The release request does not carry the state array; the layer still has its address from the
    // open.
    EXPECT_EQ(c.state[0], 1);
  }
  // Opens, expects the server's refusal with the OS error, and aborts.
  void expect_refused(client* c, const char* name, const char* user, const char* password,
                      int32_t os_error) {
    // The user's name is added to the message because callers run this in a loop over several
    // logins.
    EXPECT_NE(c->open(name, user, password, "x"), 0) << (user ? user : "-");
    EXPECT_EQ(c->ctl.status, ASF_REFUSED) << (user ? user : "-");
    EXPECT_EQ(c->ctl.os_error, os_error) << (user ? user : "-");
    // A refused open still leaves an association with the client, which has to be aborted here.
    EXPECT_EQ(c->abort(), 0);
  }
  // Returns only when the workers are joined, so the log is complete afterwards. The pointer is
  // cleared to keep TearDown from stopping the server twice.
  void stop() {
    asf_server_stop(server_);
    server_ = nullptr;
  }
  DefaultRegistry registry_;
  TempDir dir_;
  // Members are built in the order of their declaration, so dir_ has to stand above the guards
  // that take their paths from it.
  EnvGuard pipes_{"QVPW_PIPEDIR", dir_.path("pipes").c_str()};
  EnvGuard home_{"HOME", dir_.root.c_str()};
  // Set to false by the pipe test; exchange then expects the interrupt to be refused instead of
  // delivered.
  bool interrupts_ = true;
  std::string pipe_, address_;
  worker_log log_;
  asf_server* server_ = nullptr;
  asf_server* mux_server_ = nullptr;
  const pw_clock_ops* old_clock_ = nullptr;
  const bsd_data_calls* old_calls_ = nullptr;
};

TEST_F(Session, TcpTextForm) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
  ASSERT_NO_FATAL_FAILURE(exchange("stores@qvtest", "//qvtest"));
  asf_server_stop(server_);
  server_ = nullptr;
  EXPECT_EQ(log_.served, 1);
  EXPECT_EQ(text_headers, 1);  // "sq" and the header in the codec's characters
  EXPECT_EQ(log_.service, "ruduvod");
  EXPECT_EQ(log_.protocol, "sqli");
  EXPECT_EQ(log_.env_dbpath, "//qvtest");
  EXPECT_EQ(log_.connect_kind, ASF_CK_CONNECT);
  // The worker's last receive ends this way after the client's release. Stopping the server first
  // makes sure that the value has been written.
  EXPECT_EQ(log_.last_recv_status, ASF_E_IO);
}

// The wait of a receive takes the client's interrupt; forgetting it does not
// look at the socket again.
TEST_F(Session, AForgottenInterruptIsDroppedWithoutAnotherLook) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
  client c;
  ASSERT_EQ(c.init(), 0) << c.ctl.status;
  ASSERT_EQ(c.open("stores@qvtest", nullptr, nullptr, "//qvtest"), 0) << c.ctl.status;
  // Asking "urgent?" only prints the state byte and does not clear it, so it is still set when
  // "forget?" arrives and only that command can turn the answer into '-'.
  ASSERT_EQ(c.interrupt(), 0) << c.ctl.status;
  ASSERT_EQ(c.send("urgent?\n"), 0);
  EXPECT_EQ(c.receive_line(), "echo:urgent:B\n");
  ASSERT_EQ(c.send("forget?\n"), 0);
  EXPECT_EQ(c.receive_line(), "echo:forget:0\n");
  ASSERT_EQ(c.send("urgent?\n"), 0);
  EXPECT_EQ(c.receive_line(), "echo:urgent:-\n");
  ASSERT_EQ(c.release(), 0) << c.ctl.status;
}

// A reply longer than the send buffer leaves in one send, byte for byte.
TEST_F(Session, ALongReplyGoesOutInOneSend) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
  client c;
  ASSERT_EQ(c.init(), 0) << c.ctl.status;
  ASSERT_EQ(c.open("stores@qvtest", nullptr, nullptr, "//qvtest"), 0) << c.ctl.status;
  std::string line;
  for (int i = 0; i < 1500; ++i) line += std::to_string(1000000 + i);  // 10,500 bytes
  // Leaves in pieces of 3000, 3000, 3000 and 1500 bytes. No newline is among them, so the worker
  // collects them and does not answer yet.
  for (std::size_t at = 0; at < line.size(); at += 3000)
    ASSERT_EQ(c.send(line.substr(at, 3000)), 0) << c.ctl.status;
  // Reset after the long pieces, so that only the one-byte newline and the reply can set the
  // maximum.
  largest_send = 0;
  ASSERT_EQ(c.send("\n"), 0);
  EXPECT_EQ(c.receive_line(), "echo:" + line + "\n");
  // Six more for "echo:" and the newline: 10,506 bytes in one call, more than twice the 4096-byte
  // buffer.
  EXPECT_EQ(largest_send, static_cast<int>(line.size()) + 6);
  ASSERT_EQ(c.release(), 0) << c.ctl.status;
}

TEST_F(Session, TcpBinaryFormWithChunkedReads) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
  // Switched on for the whole process, so the request, the response and the data are cut up on
  // both sides.
  chunking = true;
  // A blank in an environment value forces the binary form.
  ASSERT_NO_FATAL_FAILURE(exchange("stores@qvtest", "//qvtest /tmp"));
  asf_server_stop(server_);
  server_ = nullptr;
  EXPECT_EQ(log_.served, 1);
  EXPECT_EQ(log_.env_dbpath, "//qvtest /tmp");
}

TEST_F(Session, PipeTextAndBinaryForms) {
  ASSERT_NO_FATAL_FAILURE(start("qvtest_pipe", 3));
  interrupts_ = false;  // pipes carry no urgent data
  ASSERT_NO_FATAL_FAILURE(exchange("stores@qvtest_pipe", "//qvtest_pipe"));
  ASSERT_NO_FATAL_FAILURE(exchange("stores@qvtest_pipe", "//qvtest_pipe /x"));
  asf_server_stop(server_);
  server_ = nullptr;
  // Two sessions on one server, one for each form; the second exchange opens a new association
  // after the first was released.
  EXPECT_EQ(log_.served, 2);
}

TEST_F(Session, WrongPasswordIsRefusedWithTheLogonStatus) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
  client c;
  ASSERT_EQ(c.init(), 0);
  EXPECT_NE(c.open("stores@qvtest", "alice", "wrong", "x"), 0);
  EXPECT_EQ(c.ctl.status, ASF_REFUSED);
  EXPECT_EQ(c.ctl.os_error, ASF_E_LOGON);
  // A refusal sets the first state byte just as a release does.
  EXPECT_EQ(c.state[0], 1);
  EXPECT_EQ(asf_global_get()->client_count, 1);  // kept until the caller aborts
  EXPECT_EQ(c.abort(), 0);
  EXPECT_EQ(asf_global_get()->client_count, 0);
  // No init here: the layer started for c is still up after that association's abort.
  client ok;
  ASSERT_EQ(ok.open("stores@qvtest", "alice", "right", "x"), 0) << ok.ctl.status;
  ASSERT_EQ(ok.release(), 0);
  asf_server_stop(server_);
  server_ = nullptr;
  EXPECT_EQ(log_.rejected, 1);
  EXPECT_EQ(log_.served, 1);
}

TEST_F(Session, TheOsLayersLogonDecidesThePassword) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
  ASSERT_NO_FATAL_FAILURE(
      add_row("qvreg", "vqsoctcp", "127.0.0.1", std::to_string(asf_server_port(server_))));
  // A wrong password, a password that differs in case only and an unknown user. One error is
  // expected for the three, so the answer does not tell which part was wrong.
  const struct {
    const char* user;
    const char* password;
  } refused[] = {{"alice", "wrong"}, {"alice", "Right"}, {"mallory", "right"}};
  for (const auto& r : refused) {
    client c;
    ASSERT_EQ(c.init(), 0);
    expect_refused(&c, "stores@qvreg", r.user, r.password, ASF_E_LOGON);
  }
  client ok;
  ASSERT_EQ(ok.open("stores@qvreg", "alice", "right", "x"), 0)
      << ok.ctl.status << " " << ok.ctl.os_error;
  ASSERT_EQ(ok.send("hello\n"), 0);
  EXPECT_EQ(ok.receive_line(), "echo:hello\n");
  ASSERT_EQ(ok.release(), 0);
  stop();
  EXPECT_EQ(log_.rejected, 3);
  EXPECT_EQ(log_.served, 1);
  EXPECT_EQ(log_.user, "alice");
}

// The password is empty and not null: with null the open would fail on the client's side and the
// server's check would not be reached.
TEST_F(Session, PasswordlessPeerOfAnotherUserIsRefused) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
  client c;
  ASSERT_EQ(c.init(), 0);
  // The connecting side claims to be "ghost", without a password.
  expect_refused(&c, "stores@qvtest", "ghost", "", ASF_E_UNTRUSTED);
  stop();
  EXPECT_EQ(log_.rejected, 1);
}

// A client below level 60 sends no header and gets the older framing back.
TEST_F(Session, OlderLevelClientGetsTheOlderFraming) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
  // Session classes 1 and 4 (without a database, of either connect kind)
  // below level 60; level 60 keeps the headers.
  const struct {
    // Below 60 the client leaves the header out, so the server has to recognise the request from
    // its first bytes and answer in the same manner.
    int32_t level;
    int32_t kind;
    const char* name;
  } forms[] = {{50, ASF_CK_CONNECT, "stores@qvtest"},
               {50, ASF_CK_CONNECT, "@qvtest"},
               {50, ASF_CK_NODB, "@qvtest"},
               {60, ASF_CK_CONNECT, "stores@qvtest"}};
  for (const auto& f : forms) {
    client c;
    c.level = f.level;
    c.kind = f.kind;
    ASSERT_EQ(c.init(), 0);
    ASSERT_EQ(c.open(f.name, nullptr, nullptr, "x"), 0)
        << f.level << " " << f.name << " " << c.ctl.status << " " << c.ctl.os_error;
    ASSERT_EQ(c.send("hello\n"), 0);
    EXPECT_EQ(c.receive_line(), "echo:hello\n") << f.level << " " << f.name;
    ASSERT_EQ(c.release(), 0);
  }
  client refused;
  // The refusal too has to arrive in the older framing with its OS error readable, which
  // expect_refused checks.
  refused.level = 50;
  ASSERT_EQ(refused.init(), 0);
  expect_refused(&refused, "stores@qvtest", "alice", "wrong", ASF_E_LOGON);
  stop();
  EXPECT_EQ(log_.served, 4);
  EXPECT_EQ(log_.rejected, 1);
  EXPECT_EQ(text_headers, 1);  // only the level-60 request has one
}

// Raw bytes that are no connection request: the server drops them and goes
// on serving.
int raw_connect(int port) {
  // A plain TCP connection past the layer, for peers that send what the client would not. Returns
  // -1 on failure; on success the caller closes the socket.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

TEST_F(Session, MalformedRequestsAreDropped) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
  // The six bytes are a big-endian length, type, session and a big-endian buffer size. 0x0020 is
  // 32, the header's 6 plus 26 of filler, so those entries fail by their content and not by their
  // length. The explicit sizes keep the zero bytes in the strings.
  const std::string bad[] = {
      std::string("\x00\x05\x01\x3d\x00\x00", 6),                         // length below 7
      std::string("\x00\x20\x06\x3d\x00\x00", 6) + std::string(26, 'x'),  // not a request
      std::string("\x00\x20\x01\x3d\x00\x00", 6) + std::string(26, 'x'),  // no body kind
      "sq!!!!!!!!" + std::string(20, 'y'),                                // a bad codec header
      "hello there, this is no request at all\n",
  };
  for (const std::string& b : bad) {
    int s = raw_connect(asf_server_port(server_));
    ASSERT_GE(s, 0);
    ASSERT_EQ(::send(s, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
    char c;
    // Blocks until the server ends the connection, which shows as 0 or, after a reset, as -1.
    EXPECT_LE(::recv(s, &c, 1, 0), 0);  // the server closes without an answer
    ::close(s);
  }
  ASSERT_NO_FATAL_FAILURE(exchange("stores@qvtest", "//qvtest"));
  asf_server_stop(server_);
  server_ = nullptr;
  EXPECT_EQ(log_.served, 1);
  // A request that cannot be read ends in read_request, before the worker function is called, so
  // it is counted neither as served nor as rejected.
  EXPECT_EQ(log_.rejected, 0);
}

TEST_F(Session, SilentPeerHoldsTheAcceptLoopOnlyForTheRequestWait) {
  // The server gives up on a request after 300 ms, short enough for the test to wait for the close
  // below.
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1, 300));
  int s = raw_connect(asf_server_port(server_));
  ASSERT_GE(s, 0);
  ASSERT_NO_FATAL_FAILURE(exchange("stores@qvtest", "//qvtest"));
  char c;
  EXPECT_LE(::recv(s, &c, 1, 0), 0);
  ::close(s);
  asf_server_stop(server_);
  server_ = nullptr;
  EXPECT_EQ(log_.served, 1);
}

// Whether the server has closed s (false while it waits for more).
bool closed_by_server(int s) {
  char c;
  // Does not block: 0 is an orderly close, -1 with no data waiting means the connection is still
  // open.
  return ::recv(s, &c, 1, MSG_DONTWAIT) == 0;
}

// Each connection request is read on a thread of its own: peers that send
// nothing, or a request in pieces, hold no other client off.
TEST_F(Session, SilentAndSlowPeersHoldNoOtherClientOff) {
  // A minute's wait, far longer than the test takes, so a close seen below could not come from the
  // time running out.
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1, 60000));
  int silent = raw_connect(asf_server_port(server_));
  int slow = raw_connect(asf_server_port(server_));
  ASSERT_GE(silent, 0);
  ASSERT_GE(slow, 0);
  // Half a header: it announces 64 bytes and type 1 and then stops, so the reader holds a request
  // it cannot finish.
  ASSERT_EQ(::send(slow, "\x00\x40\x01", 3, MSG_NOSIGNAL), 3);
  ASSERT_NO_FATAL_FAILURE(exchange("stores@qvtest", "//qvtest"));
  // Served while both still wait for their requests.
  EXPECT_FALSE(closed_by_server(silent));
  EXPECT_FALSE(closed_by_server(slow));
  ::close(silent);
  ::close(slow);
  // The two sockets are closed before this, as the stop joins the threads that read from them and
  // would otherwise wait for their time to end.
  stop();
  EXPECT_EQ(log_.served, 1);
}

// The request's time is for all of it: bytes that keep coming, one by one,
// do not make it longer.
TEST_F(Session, TheRequestWaitBoundsTheWholeRequest) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1, 1500));
  int s = raw_connect(asf_server_port(server_));
  ASSERT_GE(s, 0);
  // A header announcing 0x40 = 64 bytes, followed by the 58 that complete it, so the server has no
  // reason but the time to end the connection early.
  std::string request = std::string("\x00\x40\x01\x3d\x00\x00", 6) + std::string(58, 'x');
  std::size_t sent = 0;
  bool closed = false;
  for (; sent < request.size() && !closed; ++sent) {
    if (::send(s, request.data() + sent, 1, MSG_NOSIGNAL) != 1) break;
    // A wait begun afresh with every byte would see steps of 1000 ms and never reach 1500; one for
    // the whole request is over after two steps, at 2000.
    slept_ms += 1000;  // the layer's clock moves on a second per byte
    pollfd p{s, POLLIN, 0};
    // The 200 ms are real time and give the server's thread the chance to notice the moved clock
    // and close.
    if (::poll(&p, 1, 200) == 1) closed = closed_by_server(s);
  }
  EXPECT_TRUE(closed) << sent;
  EXPECT_LT(sent, request.size());
  ::close(s);
  stop();
  EXPECT_EQ(log_.served, 0);
}

// So many requests are read at once; a connection beyond them is closed at
// once, and those waiting are kept.
TEST_F(Session, PendingRequestsAreBounded) {
  // Has to equal the server's kMaxPendingRequests: with a smaller number the extra connection
  // would be kept and the receive below would block.
  constexpr int kPending = 64;
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1, 60000));
  std::vector<int> peers;
  for (int i = 0; i < kPending; ++i) {
    peers.push_back(raw_connect(asf_server_port(server_)));
    ASSERT_GE(peers.back(), 0);
  }
  int beyond = raw_connect(asf_server_port(server_));
  ASSERT_GE(beyond, 0);
  char c;
  EXPECT_EQ(::recv(beyond, &c, 1, 0), 0);  // blocks until the server closes it
  for (int p : peers) EXPECT_FALSE(closed_by_server(p));
  ::close(beyond);
  for (int p : peers) ::close(p);
  stop();
}

// A "dr" server speaks no connection request: the caller's data comes first.
TEST_F(Session, DirectPrefixSendsTheCallersDataFirst) {
  // A bare listening socket plays the server, so the test sees the exact bytes the client puts on
  // the wire.
  int ls = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(ls, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  // The port was left at 0 in the bind, so the one the system chose is read back for the registry
  // row.
  socklen_t len = sizeof sa;
  ::getsockname(ls, reinterpret_cast<sockaddr*>(&sa), &len);
  ::listen(ls, 1);
  ASSERT_NO_FATAL_FAILURE(
      add_row("qvtest", "drsoctcp", "127.0.0.1", std::to_string(ntohs(sa.sin_port))));
  client c;
  ASSERT_EQ(c.init(), 0);
  // Succeeds before accept is called: the kernel completes the connection from the listen queue,
  // and the client waits for no answer.
  ASSERT_EQ(c.open("stores@qvtest", nullptr, nullptr, "x"), 0) << c.ctl.status;
  EXPECT_EQ(c.response, nullptr);
  ASSERT_EQ(c.send("raw bytes\n"), 0);
  int s = ::accept(ls, nullptr, nullptr);
  ASSERT_GE(s, 0);
  char got[32] = {0};
  std::size_t n = 0;
  // Ten is the length of "raw bytes\n". The receive leaves the last byte of got at zero, so the
  // buffer remains a terminated string.
  while (n < 10) {
    ssize_t k = ::recv(s, got + n, sizeof got - 1 - n, 0);
    if (k <= 0) break;
    n += static_cast<std::size_t>(k);
  }
  EXPECT_STREQ(got, "raw bytes\n");
  ASSERT_EQ(::send(s, "back\n", 5, MSG_NOSIGNAL), 5);
  EXPECT_EQ(c.receive_line(), "back\n");
  EXPECT_EQ(c.release(), 0) << c.ctl.status;
  ::close(s);
  ::close(ls);
}

// No server runs and no "qvtest" row exists here, so a status about the user shows that the login
// was checked before the name was looked up.
TEST_F(Session, UserWithoutPasswordFailsBeforeResolution) {
  client c;
  ASSERT_EQ(c.init(), 0);
  EXPECT_NE(c.open("stores@qvtest", "alice", nullptr, "x"), 0);
  EXPECT_EQ(c.ctl.status, ASF_E_NOUSER);
}

TEST_F(Session, MissingPipeFailsAtOnce) {
  client c;
  ASSERT_EQ(c.init(), 0);
  EXPECT_NE(c.open("stores@qvtest_pipe", nullptr, nullptr, "x"), 0);
  EXPECT_EQ(c.ctl.status, ASF_E_IO);
  EXPECT_EQ(c.ctl.os_error, 2);
}

// A socket file that nobody listens on, as a killed server leaves it, is no
// pipe: the open fails at once, without the busy pipe's waits.
TEST_F(Session, AStalePipeFailsAtOnce) {
  // The establishment's own tries, which a missing pipe takes too.
  auto open_fails = [this](int64_t* slept) {
    // Measures in the layer's clock: the difference of slept_ms is what the open would have slept,
    // whatever the test really took.
    int64_t before = slept_ms;
    client c;
    c.open_timeout = 1000;
    ASSERT_EQ(c.init(), 0);
    EXPECT_NE(c.open("stores@qvtest_pipe", nullptr, nullptr, "x"), 0);
    EXPECT_EQ(c.ctl.status, ASF_E_IO);
    EXPECT_EQ(c.ctl.os_error, 2);
    *slept = slept_ms - before;
  };
  int64_t missing = 0, stale = 0;
  ASSERT_NO_FATAL_FAILURE(open_fails(&missing));
  // Without a running server the pipe directory is not there yet, which is also why the "missing"
  // measurement had to come first.
  ASSERT_EQ(::mkdir(dir_.path("pipes").c_str(), 0700), 0);
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::snprintf(sa.sun_path, sizeof sa.sun_path, "%s", dir_.path("pipes/" + pipe_).c_str());
  // The bind creates the socket file, and closing the socket leaves the file behind with no
  // listener.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ::close(s);
  ASSERT_NO_FATAL_FAILURE(open_fails(&stale));
  EXPECT_EQ(stale, missing);
}

// A busy pipe is opened again after QVRN_NPIPE_CONN_TIMEOUT seconds, at most
// QVRN_NPIPE_CONN_RETRY times (3 and 60 when unset); another failure ends
// the open at once.
std::atomic<int> busy_opens{0};
std::atomic<bool> missing_after_busy{false};
// Replaces the opening of a pipe: it first uses up the planned busy answers, then reports a
// missing file if asked to, and otherwise opens the real pipe. The error is set the way the caller
// looks it up.
pw_socket_t busy_pipe_open(const char* name) {
  if (busy_opens > 0) {
    --busy_opens;
    pw_set_last_error(PW_ERROR_PIPE_BUSY);
    return -1;
  }
  if (missing_after_busy) {
    pw_set_last_error(PW_ERROR_FILE_NOT_FOUND);
    return -1;
  }
  return pw_pipe_open(name);
}

TEST_F(Session, ABusyPipeIsOpenedAgainAfterItsWait) {
  struct busy_case {
    const char* timeout;
    const char* retry;
    // How many opens in a row answer "busy". With 3 retries, 3 busy answers are survived because
    // the fourth open succeeds; a fourth busy answer ends in ASF_E_CONNECT.
    int busy;
    bool missing;
    int32_t status;
    // Waits times seconds: 3 x 2 s is 6000 and, with both variables unset, 60 x 3 s is 180000. In
    // the last case two waits of 1 s give 2000 before the missing file ends the open, three
    // retries unused.
    int64_t slept;
  } cases[] = {
      {"2", "3", 3, false, 0, 6000},
      {"2", "3", 4, false, ASF_E_CONNECT, 6000},
      {nullptr, nullptr, 1, false, 0, 3000},
      {nullptr, nullptr, 100, false, ASF_E_CONNECT, 180000},
      {"1", "5", 2, true, ASF_E_IO, 2000},
  };
  ASSERT_NO_FATAL_FAILURE(start("qvtest_pipe", 3));
  asf_pipe_open_fn old = asf_test_pipe_open_set(busy_pipe_open);
  for (const busy_case& bc : cases) {
    EnvGuard timeout("QVRN_NPIPE_CONN_TIMEOUT", bc.timeout);
    EnvGuard retry("QVRN_NPIPE_CONN_RETRY", bc.retry);
    // Set anew in each round, because a failed case leaves answers over: of 100, the first open
    // and its 60 retries use up 61.
    busy_opens = bc.busy;
    missing_after_busy = bc.missing;
    int64_t before = slept_ms;
    client c;
    c.open_timeout = 1000;  // one try
    ASSERT_EQ(c.init(), 0);
    int r = c.open("stores@qvtest_pipe", nullptr, nullptr, "x");
    // On success the status field is not looked at; 0 stands for it, as in the table.
    EXPECT_EQ(r == 0 ? 0 : c.ctl.status, bc.status) << bc.busy;
    EXPECT_EQ(slept_ms - before, bc.slept) << bc.busy;
    if (r == 0) {
      EXPECT_EQ(c.release(), 0);
    } else {
      c.abort();
    }
  }
  // The hook is global, so it is put back here before the server and the fixture are taken down.
  asf_test_pipe_open_set(old);
  busy_opens = 0;
  missing_after_busy = false;
}

// What a pipe cannot do is refused with -25592.
TEST_F(Session, APipeRefusesWhatItCannotDo) {
  ASSERT_NO_FATAL_FAILURE(start("qvtest_pipe", 3));
  client c;
  ASSERT_EQ(c.init(), 0);
  ASSERT_EQ(c.open("stores@qvtest_pipe", nullptr, nullptr, "x"), 0) << c.ctl.status;
  asf_drv* d = c.assoc->drv;
  ASSERT_NE(d, nullptr);
  using op = int (*)(asf_drv*, asf_ctl*);
  // Calls the driver's own operations and not requests, so that the refusal is seen at the
  // transport. Lambdas without captures convert to plain function pointers.
  const op ops[] = {
      [](asf_drv* v, asf_ctl* ctl) { return v->ops.urgent_send(v, nullptr, ctl); },
      [](asf_drv* v, asf_ctl* ctl) {
        asf_buf* b = nullptr;
        return v->ops.urgent_recv(v, &b, ctl);
      },
      [](asf_drv* v, asf_ctl* ctl) { return v->ops.import(v, nullptr, ctl); },
      [](asf_drv* v, asf_ctl* ctl) {
        int32_t w[2] = {-1, -1};
        asf_handle_query q{0, w};
        return v->ops.get_handle(v, &q, ctl);
      },
      [](asf_drv* v, asf_ctl* ctl) { return v->ops.control(v, 1, ctl); },
      [](asf_drv* v, asf_ctl* ctl) {
        int32_t pair[2] = {0, 0};
        int r = v->ops.export_(v, nullptr, pair);
        // The export reports its status in the pair and not in a control block; copying it lets
        // the loop check the six operations alike.
        ctl->status = pair[0];
        return r;
      },
  };
  for (std::size_t i = 0; i < sizeof ops / sizeof ops[0]; ++i) {
    asf_ctl ctl{};
    EXPECT_EQ(ops[i](d, &ctl), -1) << i;
    EXPECT_EQ(ctl.status, ASF_E_NOTSUPP) << i;
  }
  EXPECT_EQ(c.release(), 0);
}

TEST(SessionHeader, ParsesAcrossPieces) {
  unsigned char raw[6] = {0x01, 0x00, 2, 0xbd, 0x10, 0x00};
  // Splits 0 to 6 include an empty first piece and an empty second one. The header structure h
  // carries what has been parsed so far from the first call to the second.
  for (int split = 0; split <= 6; ++split) {
    sl_hdr h{};
    asf_cursor a{raw, split};
    int r1 = sl_hdr_parse(&a, &h);
    asf_cursor b{raw + split, 6 - split};
    int r2 = sl_hdr_parse(&b, &h);
    // With a split of 6 the first call already completes the header, so its result counts;
    // otherwise the second call's does.
    EXPECT_EQ(split == 6 ? r1 : r2, 0) << split;
    // 0x01 0x00 read as big-endian is 256, and 0x10 0x00 in the last two bytes is 4096.
    EXPECT_EQ(h.length, 256);
    EXPECT_EQ(h.type, 2);
    EXPECT_EQ(h.session, 0xbd);
    EXPECT_EQ(h.bufsize, 4096);
  }
  unsigned char room[10] = {0};
  asf_buf buf{room + 6, 4, 0, room, 10, 6};
  // The payload starts 6 bytes into room, so the header goes in front of it: the position moves
  // back to room and the length grows from 4 to 10. A second header finds nothing left in front.
  ASSERT_EQ(sl_hdr_build(&buf, 10, 6, 0, 0), 0);
  EXPECT_EQ(buf.pos, room);
  EXPECT_EQ(buf.len, 10);
  EXPECT_EQ(sl_hdr_build(&buf, 10, 6, 0, 0), -1);  // no room left
}

TEST(SessionHeader, OlderPeersFirstBytes) {
  const struct {
    std::string bytes;
    int32_t klass;
    int32_t type;
    // How many of the bytes read as a header belong to the reply and go back to the reader. Two
    // prefix words use 4 of 6 and leave 2, one word leaves 4, and without a prefix the six are
    // returned.
    int32_t give_back;
    bool drop_rest;
  } cases[] = {
      // Two prefix words in front of an accepting reply (class 1).
      {std::string("\x00\x0f\x00\x0f\x00\x0f", 6), 1, SL_OLDER_ACCEPT, 2, false},
      // One prefix word: class 1 reads it as a failure, 2 and 4 as acceptance.
      {std::string("\x00\x0f\x00\x0d\x01\x02", 6), 1, SL_OLDER_REFUSE, 4, false},
      {std::string("\x00\x0f\x00\x05\x61\x62", 6), 2, SL_OLDER_ACCEPT, 4, false},
      {std::string("\x00\x0f\x00\x05\x61\x62", 6), 4, SL_OLDER_ACCEPT, 0, true},
      {std::string("\x00\x0f", 2), 4, SL_OLDER_ACCEPT, 0, true},
      // No prefix: a refusal, all six bytes are its reply.
      {std::string("\x00\x0d\xfc\x49\x00\x00", 6), 1, SL_OLDER_REFUSE, 6, false},
      {std::string("\x00\x0d\xfc\x49\x00\x00", 6), 2, SL_OLDER_REFUSE, 6, false},
      {std::string("\x00\x0d\xfc\x49\x00\x00", 6), 4, SL_OLDER_REFUSE, 6, false},
      // Another class has no older reading.
      {std::string("\x00\x0f\x00\x0f\x00\x0f", 6), 3, 0, 0, false},
  };
  for (const auto& c : cases) {
    sl_hdr h{};
    asf_cursor cur{reinterpret_cast<unsigned char*>(const_cast<char*>(c.bytes.data())),
                   static_cast<int32_t>(c.bytes.size())};
    // The result is ignored, since the two-byte case is no complete header and is to be judged by
    // sl_hdr_is_older alone.
    sl_hdr_parse(&cur, &h);
    ASSERT_TRUE(sl_hdr_is_older(&h)) << c.klass;
    // Starts at values that differ from expected results, so an output the call did not set would
    // be noticed.
    int32_t back = -1;
    bool drop = false;
    ASSERT_EQ(sl_hdr_fixup(&h, c.klass, &back, &drop), 0) << c.klass;
    EXPECT_EQ(h.type, c.type) << c.klass << " " << c.bytes.size();
    EXPECT_EQ(back, c.give_back) << c.klass;
    EXPECT_EQ(drop, c.drop_rest) << c.klass;
    EXPECT_EQ(h.session, 0);
  }
  // Too few bytes for any reading yet, and a header of level 60 or more.
  sl_hdr h{};
  asf_cursor two{reinterpret_cast<unsigned char*>(const_cast<char*>("\x00\x0d")), 2};
  sl_hdr_parse(&two, &h);
  int32_t back = 0;
  bool drop = false;
  // 0x000d alone may still become a refusal, but its remaining bytes are needed; -1 asks for more
  // instead of settling on a type.
  EXPECT_EQ(sl_hdr_fixup(&h, 4, &back, &drop), -1);
  sl_hdr full{};
  unsigned char raw[6] = {0x01, 0x00, 2, 0xbd, 0x10, 0x00};
  asf_cursor all{raw, 6};
  sl_hdr_parse(&all, &full);
  EXPECT_FALSE(sl_hdr_is_older(&full));
}


// ---------------------------------------------------------------------------
// Sessions sharing one transport: a TCP listener and a "sqlmux" listener
// that takes the further sessions.
class Mux : public Session {
 protected:
  void start_both() {
    // This listener takes the first session of a transport, the "sqlmux" one the sessions that
    // join it; the "m=1" option on the clients' row asks for sharing.
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
    ASSERT_NO_FATAL_FAILURE(add_row("qvmux", "vqsoctcp", "127.0.0.1",
                                    std::to_string(asf_server_port(server_)), "m=1"));
    // Kept in a member because the server's configuration points into this string.
    mux_address_ = "127.0.0.1|0|sqlmux";
    ASSERT_NO_FATAL_FAILURE(start_echo(&mux_server_, &mux_address_, 1, 0));
  }
  // Null when the association has its transport to itself, so tests use it both to compare records
  // and to see whether there is sharing.
  static sl_mux_record* record(const client& c) { return sl_get(c.assoc)->mux; }
  // Starts both listeners and opens the clients as alice.
  void open_all(std::initializer_list<client*> clients) {
    ASSERT_NO_FATAL_FAILURE(start_both());
    // One init for the process is enough; the clients are then opened one after the other, which
    // fixes their session numbers.
    ASSERT_EQ((*clients.begin())->init(), 0);
    for (client* c : clients)
      ASSERT_EQ(c->open("stores@qvmux", "alice", "right", "x"), 0) << c->ctl.status;
  }
  std::string mux_address_;
};

TEST_F(Mux, SessionsShareOneTransportConcurrentlyAndOneClosesAlone) {
  constexpr int kClients = 4;
  client c[kClients];
  ASSERT_NO_FATAL_FAILURE(open_all({&c[0], &c[1], &c[2], &c[3]}));
  sl_mux_record* rec = record(c[0]);
  ASSERT_NE(rec, nullptr);
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(record(c[i]), rec) << i;
    // Slots are given out from 0 upwards in the order of the opens.
    EXPECT_EQ(sl_get(c[i].assoc)->index, i);
  }
  EXPECT_EQ(rec->refs, kClients);
  // What the connect loop asks: the reference count and the shared flag.
  c[1].reset_ctl();
  asf_req info{};
  asf_req_init(ASF_REQ_INFO, &info);
  info.p.info.item = 9;
  ASSERT_EQ(asf_request(&c[1].ctl, &info), 0) << c[1].ctl.status;
  // The value is a pair of pointers: the first to the reference count, the second to the session's
  // flags.
  void** pair = static_cast<void**>(info.p.info.value);
  EXPECT_EQ(*static_cast<int32_t*>(pair[0]), kClients);
  EXPECT_TRUE(*static_cast<uint32_t*>(pair[1]) & SL_F_SHARED);
  // Each client uses its own letter and changing lengths, round 20 for example 740 % 700 = 40
  // letters, so a reply delivered to the wrong session cannot compare equal. A failed send skips
  // the receive, which would wait for nothing.
  auto talk = [](client* k, int id, int rounds, std::atomic<int>* bad) {
    for (int r = 0; r < rounds; ++r) {
      std::string line = "c" + std::to_string(id) + "r" + std::to_string(r) +
                         std::string(static_cast<std::size_t>(r * 37 % 700), 'a' + id) + "\n";
      if (k->send(line) != 0 || k->receive_line() != "echo:" + line) ++*bad;
    }
  };
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) threads.emplace_back(talk, &c[i], i, 40, &bad);
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad, 0);
  // The first session leaves; the others go on over the same connection.
  ASSERT_EQ(c[0].release(), 0) << c[0].ctl.status;
  EXPECT_EQ(record(c[1])->refs, kClients - 1);
  // The joined threads have to go before new ones are added, because the loop below joins
  // everything in the vector and a thread can be joined only once.
  threads.clear();
  for (int i = 1; i < kClients; ++i) threads.emplace_back(talk, &c[i], i, 20, &bad);
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad, 0);
  // A frame for a session the server does not have is dropped; the others
  // are not disturbed.
  unsigned char frame[9] = {0, 9, 6, 9, 0, 0, 'z', 'z', '\n'};
  c[1].reset_ctl();
  ASSERT_EQ(sl_push(&c[1].ctl, frame, 9, nullptr, 0), 0);
  // Sent over the same connection after the stray frame, so once its echo is back the server has
  // read that frame and the counter can be checked.
  ASSERT_EQ(c[2].send("after\n"), 0);
  EXPECT_EQ(c[2].receive_line(), "echo:after\n");
  asf_global* g = asf_global_get();
  int32_t dropped = 0;
  // The list also belongs to the server's threads, so it is walked under the lock of the global
  // record.
  ASSERT_EQ(osl_mutex_lock(g->lock), 0);
  for (asf_assoc* a = g->servers; a; a = a->body->next)
    if (sl_get(a) && sl_get(a)->mux) dropped = sl_get(a)->mux->dropped;
  osl_mutex_unlock(g->lock);
  EXPECT_EQ(dropped, 1);
  for (int i = 1; i < kClients; ++i) ASSERT_EQ(c[i].release(), 0) << i;
  stop();
  EXPECT_EQ(log_.served, kClients);
}

// A frame whose session byte lies past the 64-slot table is a bad header:
// the server ends the association and goes on serving others.
TEST_F(Mux, ASessionBytePastTheTableEndsTheAssociation) {
  struct frame_case {
    unsigned char type, session;
  };
  // The table has slots 0 to 63, so 0x40 = 64 is the first byte past it and 0xff the last
  // possible. Types 6 and 10 are both tried.
  const frame_case cases[] = {{6, 0x40}, {6, 0x7f}, {6, 0xff}, {10, 0x40}, {10, 0xc0}};
  ASSERT_NO_FATAL_FAILURE(start_both());
  for (const frame_case& fc : cases) {
    client c;
    ASSERT_EQ(c.init(), 0);
    ASSERT_EQ(c.open("stores@qvmux", "alice", "right", "x"), 0)
        << c.ctl.status << " " << int(fc.type) << " " << int(fc.session);
    unsigned char frame[10] = {0, 10, fc.type, fc.session, 0, 0, 0, 0x35, 0, 0x0c};
    c.reset_ctl();
    ASSERT_EQ(sl_push(&c.ctl, frame, 10, nullptr, 0), 0);
    // The client's end does not know yet that the server is ending the association; the loss shows
    // at the receive, which returns its "<status" text.
    ASSERT_EQ(c.send("ping\n"), 0) << int(fc.session);
    EXPECT_EQ(c.receive_line().rfind("<status ", 0), 0u) << int(fc.type) << " " << int(fc.session);
    c.abort();
  }
  client after;
  ASSERT_EQ(after.open("stores@qvmux", "alice", "right", "x"), 0) << after.ctl.status;
  ASSERT_EQ(after.send("after\n"), 0);
  EXPECT_EQ(after.receive_line(), "echo:after\n");
  ASSERT_EQ(after.release(), 0);
}

TEST_F(Mux, AFullTransportMakesTheNextOpenUseANewOne) {
  client a, b;
  ASSERT_NO_FATAL_FAILURE(open_all({&a}));
  sl_mux_record* rec = record(a);
  ASSERT_NE(rec, nullptr);
  // Slots 1 to 63 taken.
  for (int i = 1; i < SL_MUX_SLOTS; ++i) rec->slots[i] = a.assoc;
  // The count has to agree with the filled slots, as if 64 sessions were open; the layer then
  // finds no free slot and connects anew, where b becomes session 0.
  rec->refs = SL_MUX_SLOTS;
  EXPECT_EQ(sl_mux_free_slot(a.assoc), -1);
  ASSERT_EQ(b.open("stores@qvmux", "alice", "right", "x"), 0) << b.ctl.status;
  EXPECT_NE(record(b), rec);
  EXPECT_EQ(sl_get(b.assoc)->index, 0);
  // Undone before the releases: the extra slots name a's association although no such sessions
  // exist.
  for (int i = 1; i < SL_MUX_SLOTS; ++i) rec->slots[i] = nullptr;
  rec->refs = 1;
  EXPECT_EQ(sl_mux_free_slot(a.assoc), 1);
  ASSERT_EQ(b.send("b\n"), 0);
  EXPECT_EQ(b.receive_line(), "echo:b\n");
  ASSERT_EQ(a.release(), 0);
  ASSERT_EQ(b.release(), 0);
}

TEST_F(Mux, AnAbortedWaiterEndsWithTheSessionError) {
  client a, b;
  ASSERT_NO_FATAL_FAILURE(open_all({&a, &b}));
  sl_mux_record* rec = record(a);
  ASSERT_EQ(record(b), rec);
  // a holds the receive turn; b waits for it.
  rec->recv.holder = a.assoc;
  std::string got;
  // b blocks in its receive because the turn is marked as taken, so it needs a thread of its own.
  std::thread waiter([&] { got = b.receive_line(); });
  for (;;) {
    osl_mutex_lock(rec->ctl_lock);
    // Read under the record's control lock, and waited for: an abort sent before b is waiting
    // would find nobody to wake.
    bool waiting = rec->slot_state[1] == SL_SLOT_WAITING;
    osl_mutex_unlock(rec->ctl_lock);
    if (waiting) break;
    std::this_thread::yield();
  }
  a.reset_ctl();
  EXPECT_EQ(sl_mux_abort_waiters(&a.ctl), 0);
  waiter.join();
  EXPECT_EQ(got, "<status -25595>");
  // The turn was set by hand and no receive will give it back; without this, a's own receive below
  // would have to wait for it.
  rec->recv.holder = nullptr;
  EXPECT_EQ(b.abort(), 0);
  ASSERT_EQ(a.send("a\n"), 0);
  EXPECT_EQ(a.receive_line(), "echo:a\n");
  ASSERT_EQ(a.release(), 0);
}

TEST_F(Mux, AFurtherSessionNobodyTakesOpensATransportOfItsOwn) {
  client a, b;
  ASSERT_NO_FATAL_FAILURE(open_all({&a}));
  ASSERT_NE(record(a), nullptr);
  // Without its "sqlmux" listener the server answers the join with type 12.
  asf_server_stop(mux_server_);
  mux_server_ = nullptr;
  ASSERT_EQ(b.open("stores@qvmux", "alice", "right", "x"), 0) << b.ctl.status;
  EXPECT_EQ(record(b), nullptr);
  // The failed join must not leave a reference behind, or the shared transport would outlive its
  // last session.
  EXPECT_EQ(record(a)->refs, 1);
  ASSERT_EQ(b.send("b\n"), 0);
  EXPECT_EQ(b.receive_line(), "echo:b\n");
  ASSERT_EQ(a.send("a\n"), 0);
  EXPECT_EQ(a.receive_line(), "echo:a\n");
  ASSERT_EQ(a.release(), 0);
  ASSERT_EQ(b.release(), 0);
}

TEST_F(Mux, WithoutASqlmuxListenerTheTransportIsNotShared) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
  ASSERT_NO_FATAL_FAILURE(add_row("qvmux", "vqsoctcp", "127.0.0.1",
                                  std::to_string(asf_server_port(server_)), "m=1"));
  client a, b;
  ASSERT_EQ(a.init(), 0);
  ASSERT_EQ(a.open("stores@qvmux", "alice", "right", "x"), 0);
  ASSERT_EQ(b.open("stores@qvmux", "alice", "right", "x"), 0);
  // Even the first association has no record, though its row asks for sharing: whether the server
  // can take further sessions is settled when the transport is opened.
  EXPECT_EQ(record(a), nullptr);
  EXPECT_EQ(record(b), nullptr);
  ASSERT_EQ(b.send("b\n"), 0);
  EXPECT_EQ(b.receive_line(), "echo:b\n");
  ASSERT_EQ(a.release(), 0);
  ASSERT_EQ(b.release(), 0);
}


// ---------------------------------------------------------------------------
// A client and a server whose entries name the test module: the bytes on
// the wire are captured.
std::mutex wire_mu;
std::string wire;
// Keeps only the bytes the kernel took, so a partly accepted send is not recorded twice when the
// rest is sent again. Both ends run in this process, so the text holds both directions.
int capture_send(pw_socket_t s, const void* data, int n, int flags) {
  int r = pw_send(s, data, n, flags);
  if (r > 0) {
    std::lock_guard<std::mutex> g(wire_mu);
    wire.append(static_cast<const char*>(data), static_cast<std::size_t>(r));
  }
  return r;
}
const bsd_data_calls kCaptureCalls = {capture_send, pw_recv};

class Csm : public Session {
 protected:
  void SetUp() override {
    // The base fixture goes first: it saves the original data calls that TearDown puts back,
    // before they are exchanged for the capturing ones below.
    Session::SetUp();
    std::string module = csm_test_module();
    auto line = [&](const char* name, const char* global, const char* conn) {
      return std::string(name) + "(\"" + module + "\",\"" + global + "\",\"" + conn + "\")\n";
    };
    // One module under four names: TSTC and TSTS share a secret, TSTX has another one, and TSTD
    // has the right secret but the connection parameter "deny".
    config_ = dir_.write("etc/concsm.cfg", "# modules of the tests\n" + line("TSTC", "secret=s1", "") +
                                               line("TSTS", "secret=s1", "") +
                                               line("TSTX", "secret=other", "") +
                                               line("TSTD", "secret=s1", "deny"));
    {
      std::lock_guard<std::mutex> g(wire_mu);
      wire.clear();
    }
    asf_test_data_calls_set(&kCaptureCalls);
  }
  // A port nobody listens on now.
  static std::string free_port() {
    // Binding to port 0 makes the system choose; the socket is closed again so that the server can
    // bind the number itself.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return std::to_string(ntohs(a.sin_port));
  }
  void start_csm(const char* server_module) {
    // The server is started by row name here, so that its row can name a module, and the row must
    // hold a real port before the start. The client rows share the port and differ only in the
    // module.
    std::string port = free_port();
    std::string srv = std::string("csm=(") + server_module + ")";
    ASSERT_NO_FATAL_FAILURE(add_row("qvcsms", "vqsoctcp", "127.0.0.1", port, srv.c_str()));
    ASSERT_NO_FATAL_FAILURE(add_row("qvcsmc", "vqsoctcp", "127.0.0.1", port, "csm=(TSTC)"));
    ASSERT_NO_FATAL_FAILURE(add_row("qvcsmx", "vqsoctcp", "127.0.0.1", port, "csm=(TSTX)"));
    // NOSUCH has no line in the configuration file, so an open through this row fails on the
    // client's side.
    ASSERT_NO_FATAL_FAILURE(add_row("qvcsmn", "vqsoctcp", "127.0.0.1", port, "csm=(NOSUCH)"));
    ASSERT_NO_FATAL_FAILURE(start("qvcsms", 3));
  }
  static std::string captured() {
    std::lock_guard<std::mutex> g(wire_mu);
    return wire;
  }
  std::string config_;
  // Only the path is set here; SetUp writes the file afterwards, before any association is opened.
  EnvGuard config_env_{"ZOVEDIDADIVAVUREV", dir_.path("etc/concsm.cfg").c_str()};
};

TEST_F(Csm, TheModuleVerifiesThePeerAndCarriesTheDataBothWays) {
  ASSERT_NO_FATAL_FAILURE(start_csm("TSTS"));
  client c;
  ASSERT_EQ(c.init(), 0);
  ASSERT_EQ(c.open("stores@qvcsmc", "alice", "right", "x"), 0)
      << c.ctl.status << " " << c.ctl.os_error << " " << c.ctl.message;
  ASSERT_NE(c.response, nullptr);
  std::string secret = "a secret payload\n";
  ASSERT_EQ(c.send(secret), 0) << c.ctl.status;
  EXPECT_EQ(c.receive_line(), "echo:" + secret);
  std::string big(3000, 'p');
  ASSERT_EQ(c.send(big + "\n"), 0);
  EXPECT_EQ(c.receive_line(), "echo:" + big + "\n");
  ASSERT_EQ(c.release(), 0) << c.ctl.status;
  stop();
  EXPECT_EQ(log_.served, 1);
  EXPECT_EQ(log_.user, "alice");
  // Taken after the stop, when no thread sends any more, so the searches below cover the whole
  // conversation.
  std::string w = captured();
  for (const char* token : {"HELO", "PRV1", "PRV2", "KEY "})
    EXPECT_NE(w.find(token), std::string::npos) << token;
  // Neither the data nor the password travel in the clear; the data go in
  // the module's frames.
  EXPECT_EQ(w.find("secret payload"), std::string::npos);
  EXPECT_EQ(w.find("echo:"), std::string::npos);
  EXPECT_EQ(w.find("pppppppp"), std::string::npos);
  EXPECT_EQ(w.find("right"), std::string::npos);
  EXPECT_GE(std::count(w.begin(), w.end(), 'w'), 2);  // parts of long messages
}

TEST_F(Csm, RefusalsAndMissingModulesAreReportedWithTheirStatus) {
  ASSERT_NO_FATAL_FAILURE(start_csm("TSTS"));
  client c;
  ASSERT_EQ(c.init(), 0);
  // The client's module finds that the server does not know the secret.
  EXPECT_NE(c.open("stores@qvcsmx", "alice", "right", "x"), 0);
  EXPECT_EQ(c.ctl.status, -5009);
  EXPECT_NE(std::string(c.ctl.message).find("refused"), std::string::npos) << c.ctl.message;
  client n;
  EXPECT_NE(n.open("stores@qvcsmn", "alice", "right", "x"), 0);
  EXPECT_EQ(n.ctl.status, -14502);
  EXPECT_NE(std::string(n.ctl.message).find("NOSUCH"), std::string::npos) << n.ctl.message;
  // Opened last, to show that the failed opens before it have left the server able to serve.
  client ok;
  ASSERT_EQ(ok.open("stores@qvcsmc", "alice", "right", "x"), 0) << ok.ctl.status;
  ASSERT_EQ(ok.release(), 0);
}

TEST_F(Csm, TheServersModuleRefusingEndsTheOpen) {
  ASSERT_NO_FATAL_FAILURE(start_csm("TSTD"));
  client c;
  ASSERT_EQ(c.init(), 0);
  EXPECT_NE(c.open("stores@qvcsmc", "alice", "right", "x"), 0);
  EXPECT_EQ(c.ctl.status, -14565);  // the server ended the exchange
  stop();
  // Only the server's row names TSTD, so the refusal comes from its side, and the worker must not
  // have accepted the association.
  EXPECT_EQ(log_.served, 0);
}

// Sends that would block, through the module.
std::atomic<int> blocked_sends{0};
// Takes no byte while the count lasts and reports the error as the socket layer would; afterwards
// it captures as before.
int blocking_send(pw_socket_t s, const void* data, int n, int flags) {
  if (blocked_sends > 0) {
    --blocked_sends;
    pw_wsa_set_last_error(PW_WSAEWOULDBLOCK);
    return -1;
  }
  return capture_send(s, data, n, flags);
}
const bsd_data_calls kBlockingCalls = {blocking_send, pw_recv};

TEST_F(Csm, ASendThatWouldBlockResumesOnlyWithTheSameMessage) {
  ASSERT_NO_FATAL_FAILURE(start_csm("TSTS"));
  client c;
  ASSERT_EQ(c.init(), 0);
  ASSERT_EQ(c.open("stores@qvcsmc", "alice", "right", "x"), 0) << c.ctl.status;
  // Exchanged only after the open, so that the module's handshake is not the part that meets the
  // blocked send.
  asf_test_data_calls_set(&kBlockingCalls);
  blocked_sends = 1;
  // The time-out of 0 makes the layer return at once with ASF_WOULDBLOCK instead of waiting for
  // the socket.
  EXPECT_EQ(c.send("first\n", 0), -1);
  EXPECT_EQ(c.ctl.status, ASF_WOULDBLOCK);
  EXPECT_EQ(c.send("first\n"), 0) << c.ctl.status;  // the kept wrap goes on
  EXPECT_EQ(c.receive_line(), "echo:first\n");
  blocked_sends = 1;
  EXPECT_EQ(c.send("second\n", 0), -1);
  // The wrapped form of "second" is still waiting to go out. A different message cannot take its
  // place, so the call fails and the test aborts the association.
  EXPECT_EQ(c.send("another message\n"), -1);
  EXPECT_EQ(c.ctl.status, -28084);
  EXPECT_EQ(c.abort(), 0);
}

TEST_F(Csm, AMissingConfigurationFileIsNamed) {
  ASSERT_NO_FATAL_FAILURE(start_csm("TSTS"));
  std::string missing = dir_.path("none.cfg");
  // Set once the server is up with the good file, so that it is the client's open that meets the
  // missing one.
  EnvGuard env("ZOVEDIDADIVAVUREV", missing.c_str());
  client c;
  ASSERT_EQ(c.init(), 0);
  EXPECT_NE(c.open("stores@qvcsmc", "alice", "right", "x"), 0);
  EXPECT_EQ(c.ctl.status, -14574);
  EXPECT_NE(std::string(c.ctl.message).find(missing), std::string::npos) << c.ctl.message;
}


// ---------------------------------------------------------------------------
// Hand-over: a listening process accepts, answers and hands the association
// to a child, which serves it to the end.
// The child takes the association also without the global record.
class HandOver : public Session, public ::testing::WithParamInterface<const char*> {};

TEST_P(HandOver, AListenerHandsAnAcceptedAssociationToAChild) {
  // The listener has to be a separate process, because it hands the association to a child; the
  // parameter is passed through as the helper's last argument.
  std::string cmd = std::string(QV_HANDOVER_HELPER) + " serve " + GetParam();
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  int port = 0;
  char line[64] = {0};
  // Blocks until the helper has printed its port, which also means that it can be connected to.
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  ASSERT_EQ(std::sscanf(line, "port %d", &port), 1) << line;
  ASSERT_NO_FATAL_FAILURE(add_row("qvhand", "vqsoctcp", "127.0.0.1", std::to_string(port)));
  client c;
  ASSERT_EQ(c.init(), 0);
  ASSERT_EQ(c.open("stores@qvhand", "alice", "right", "x"), 0) << c.ctl.status;
  for (const char* line : {"one\n", "two\n", "three\n"}) {
    ASSERT_EQ(c.send(line), 0) << c.ctl.status;
    EXPECT_EQ(c.receive_line(), std::string("echo:") + line);
  }
  ASSERT_EQ(c.release(), 0);
  char out[64] = {0};
  // The helper's second line comes at the end of the service, and its count shows that the child
  // answered the three lines.
  ASSERT_NE(std::fgets(out, sizeof out, p), nullptr);
  EXPECT_STREQ(out, "served 3\n");
  int st = pclose(p);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

INSTANTIATE_TEST_SUITE_P(GlobalRecord, HandOver, ::testing::Values("", "without-global"));

TEST_F(Session, AHandOverWithTwoClientsLeavesBothInPlace) {
  ASSERT_NO_FATAL_FAILURE(start("127.0.0.1|0|soctcp", 1));
  client a, b;
  ASSERT_EQ(a.init(), 0);
  ASSERT_EQ(a.open("stores@qvtest", "alice", "right", "x"), 0);
  ASSERT_EQ(b.open("stores@qvtest", "alice", "right", "x"), 0);
  // The server's associations are on their own list in this process: stop
  // the server first, so that the clients decide.
  asf_global* g = asf_global_get();
  ASSERT_EQ(g->client_count, 2);
  // The server's associations are taken off the global record for the moment, so that the request
  // below counts the two clients alone.
  asf_assoc* servers = g->servers;
  int32_t server_count = g->server_count;
  g->servers = nullptr;
  g->server_count = 0;
  asf_ctl ctl{};
  ctl.mode = ASF_SYNC;
  asf_req req{};
  asf_req_init(ASF_REQ_TERM, &req);
  req.p.flags.flags = 1;
  // Refused because more than one client association is open; the checks below make sure that the
  // refusal has changed nothing.
  EXPECT_EQ(asf_request(&ctl, &req), -1);
  EXPECT_EQ(ctl.status, -25548);
  // Put back before the fixture stops the server, which still needs its associations listed.
  g->servers = servers;
  g->server_count = server_count;
  EXPECT_EQ(asf_global_get(), g);
  EXPECT_EQ(g->client_count, 2);
  // The global record's end that nobody takes.
  const char* fd = std::getenv("ASF_G");
  ASSERT_NE(fd, nullptr);
  // The variable holds a descriptor number left by the attempt. It is closed here and the variable
  // removed, so that nothing later in the process tries to take the record from it.
  close(std::atoi(fd));
  unsetenv("ASF_G");
  ASSERT_EQ(a.send("still\n"), 0);
  EXPECT_EQ(a.receive_line(), "echo:still\n");
  ASSERT_EQ(a.release(), 0);
  ASSERT_EQ(b.release(), 0);
}

}  // namespace

namespace {

TEST(DynamicListener, PicksAPortAndWritesAPrivateAddressLine) {
  DefaultRegistry registry;
  TempDir tmp;
  const std::string& qvrntmp = tmp.root;
  EnvGuard dir("QVRNTMP", qvrntmp.c_str());
  asf_ctl ctl{};
  ASSERT_EQ(asf_test_init_layer(&ctl), 0);
  // The 9 is a value the layer would not leave, so the 0 checked below must have been written by
  // the listen request.
  uint8_t state[2] = {9, 0};
  std::string name = "@qvdyn";
  asf_req req{};
  asf_req_init(ASF_REQ_LISTEN, &req);
  req.p.listen.flags = 3;
  req.p.listen.state = state;
  req.p.listen.verify_mode = 1;
  req.p.listen.address = {3, name.data()};
  // Seven bytes: the six letters and the terminating zero.
  std::memcpy(req.p.listen.protocol, "soctcp", 7);
  ctl = asf_ctl{};
  ctl.mode = ASF_SYNC;
  ASSERT_EQ(asf_request(&ctl, &req), 0) << ctl.status << " " << ctl.os_error;
  EXPECT_EQ(state[0], 0);
  std::string path = qvrntmp + "/.dynamic_listener";
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Readable and writable by its owner only, whatever else the mode bits of the directory allow.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::FILE* f = std::fopen(path.c_str(), "r");
  char line[300] = {0};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  std::fclose(f);
  std::string l = line;
  EXPECT_EQ(l.back(), '\n');
  // The line is "host|port|protocol". In "host|1526|soctcp" the bars stand at 4 and 9, so the port
  // is the 4 characters from position 5; equal positions would mean a field is missing.
  std::size_t a = l.find('|'), b = l.rfind('|');
  ASSERT_NE(a, b);
  EXPECT_GT(std::atoi(l.substr(a + 1, b - a - 1).c_str()), 0);
  EXPECT_EQ(l.substr(b + 1), "soctcp\n");
  // This test starts the layer itself, without the server facade, so it also has to end it.
  asf_req_init(ASF_REQ_TERM, &req);
  ctl = asf_ctl{};
  ctl.mode = ASF_SYNC;
  EXPECT_EQ(asf_request(&ctl, &req), 0);
}

}  // namespace
