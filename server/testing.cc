// Test support of the server stand-in: the started program and a client.
#include "server/qvs_testing.h"

#include "netassoc/asf_testing.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "oslib/oslib.h"
#include "oslib/qvrn.h"
#include "platform/byteorder.h"
#include "platform/platform.h"

// Runs the qvserver program as a child process for tests and talks to it as a client. QvServer
// makes a temporary directory, writes the sqlhosts entries, spawns the program, waits for its
// ready line and runs the schema through qvs_run_statements, which uses a QvClient of its own.
// qvs_request builds the bytes of a request; parse_reply cuts the answer into messages, and the
// qvs_reply_ functions pick values out of it by fixed offsets. Clients share one communication
// layer per process, counted under a mutex.
extern char** environ;

namespace {

std::string hex(const qvs_bytes& b) {
  std::string out;
  char two[3];
  for (unsigned char c : b) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// The layer is started by the first client of the process and ended with the
// last, so that nothing of it is left behind.
std::mutex clients_mu;
// Guarded by clients_mu. Going from 0 to 1 starts the layer, going back to 0 ends it.
int clients = 0;

void sync_ctl(asf_ctl* c, asf_assoc* a) {
  *c = asf_ctl{};
  // The whole block is cleared before each use, so no status from an earlier request can be
  // mistaken for the result of this one.
  c->mode = ASF_SYNC;
  c->timeout = -1;
  c->assoc = a;
}

}  // namespace

// ---------------------------------------------------------------------------
// Request bytes.

qvs_request& qvs_request::s16(int v) {
  unsigned char b[2];
  // Numbers go out big-endian and keep their low 16 bits: 53 becomes 00 35, -1 becomes ff ff.
  bo::put_be16(b, static_cast<uint16_t>(v));
  bytes_.insert(bytes_.end(), b, b + 2);
  return *this;
}

qvs_request& qvs_request::s32(int32_t v) {
  unsigned char b[4];
  bo::put_be32(b, static_cast<uint32_t>(v));
  bytes_.insert(bytes_.end(), b, b + 4);
  return *this;
}

qvs_request& qvs_request::raw(const qvs_bytes& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}

qvs_request& qvs_request::counted(const std::string& text) {
  // The count is that of the text alone; the zero that evens out an odd length is not in it. "abc"
  // becomes 00 03 61 62 63 00. The count has 16 bits, so a text must stay below 65536 bytes.
  s16(static_cast<int>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  if (text.size() & 1) bytes_.push_back(0);
  return *this;
}

qvs_request& qvs_request::prepare(const std::string& text) {
  // Leaves the request open: the caller still adds end(), as qvs_run_statements does, or further
  // messages before it.
  return s16(2).s16(0).counted(text).s16(22).s16(49);
}

qvs_bytes qvs_version_reply(const std::string& text) {
  // Has the shape parse_reply expects for 53, a counted text, followed by the 12 that completes a
  // reply.
  return qvs_request().s16(53).counted(text).s16(12).bytes();
}

bool qvs_write_entry(const char* name, const char* host, const std::string& service,
                     const std::string& protocol, const std::string& options) {
  // Values longer than a field are cut to its size and stay terminated. start calls this twice for
  // qvlocal, first with service 0 and later with the real port.
  qvrn_sqlhosts_entry e{};
  std::snprintf(e.name, sizeof e.name, "%s", name);
  std::snprintf(e.host, sizeof e.host, "%s", host);
  std::snprintf(e.service, sizeof e.service, "%s", service.c_str());
  std::snprintf(e.protocol, sizeof e.protocol, "%s", protocol.c_str());
  std::snprintf(e.options, sizeof e.options, "%s", options.c_str());
  return QvrnRegSqlHostsEx(nullptr, QVRN_OP_WRITE, QVRN_KEY_SQLHOSTS, 1, &e) == 0;
}

// ---------------------------------------------------------------------------
// The server process.

QvServer::QvServer(const qvs_test_options& options) {
  start(options);
  // start stops at its first problem and leaves the reason in failure_. The constructor still
  // completes, so the destructor runs and clears up whatever had been set up by then.
  if (!failure_.empty()) ADD_FAILURE() << failure_;
}

void QvServer::start(const qvs_test_options& options) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qvserver.XXXXXX").string();
  // mkdtemp writes the final name over the X's in tmpl. root_ is set only after it succeeds, so
  // after a failure the destructor has no directory to remove.
  if (mkdtemp(tmpl.data()) == nullptr) {
    failure_ = "cannot make a temporary directory";
    return;
  }
  root_ = tmpl;
  // A data directory given by the caller outside root_ is not removed with it, so a later server
  // can be started on the same data.
  data_dir_ = options.data_dir.empty() ? root_ + "/data" : options.data_dir;
  log_path_ = root_ + "/requests.log";
  script_path_ = root_ + "/script";
  pipe_name_ = "qvlocal";
  // Both variables have to be in place before the spawn, because the child is given this process's
  // environ.
  server_env_ = std::make_unique<EnvGuard>("ZEZEVEVEZIZIVO", "qvlocal");
  pipe_env_ = std::make_unique<EnvGuard>("QVPW_PIPEDIR", (root_ + "/pipes").c_str());
  std::ifstream seed(QV_DEFAULT_SEED, std::ios::binary);
  std::stringstream text;
  text << seed.rdbuf();
  registry_.seed(text.str());
  // As a program starts: the OS layer's security part knows the user.
  security_started_ = ntsec_init() == 0;
  std::string prefix = options.file_kind ? "vq" : "ze";
  // The server is told to listen on these entries by name, so they are written before it starts.
  // Its port is not known yet; 0 holds the place until the ready line reports it.
  if (!qvs_write_entry("qvlocal", "127.0.0.1", "0", prefix + "soctcp") ||
      !qvs_write_entry("qvlocal_pipe", "localhost", pipe_name_, prefix + "ipcnmp")) {
    failure_ = "cannot write the sqlhosts entries";
    return;
  }
  // Creates the script file empty, so that the path passed to the server exists from the start;
  // script() appends to it later.
  std::ofstream(script_path_).flush();
  std::vector<std::string> args = {QVSERVER_PATH, "--data",     data_dir_, "--log",
                                   log_path_,     "--script",   script_path_,
                                   "--foreground", "--listen", "qvlocal"};
  if (options.pipe) args.insert(args.end(), {"--listen", "qvlocal_pipe"});
  if (options.file_kind) args.insert(args.end(), {"--kind", "file"});
  if (!options.version.empty()) args.insert(args.end(), {"--version", options.version});
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until posix_spawn has
  // returned. The null pointer ends the list.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) {
    failure_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's standard output becomes the write end of the pipe. The duplicate has to be made
  // before the originals are closed.
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addclose(&fa, out[1]);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, QVSERVER_PATH, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its own write end: with it open, the read below would not see the end of
  // the pipe if the child exited without printing a line, and would wait forever.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    // posix_spawn returns the error number itself, hence strerror of rc rather than errno.
    failure_ = std::string("cannot start ") + QVSERVER_PATH + ": " + std::strerror(rc);
    return;
  }
  // From here on stop() and the destructor have a process to end.
  pid_ = pid;
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  const std::string ready = "qvserver ready";
  // For "qvserver ready qvlocal=41000" at is 14; the 9 characters of " qvlocal=" are skipped
  // below, and atoi reads 41000 from position 23.
  std::size_t at = line.find(" qvlocal=");
  if (line.compare(0, ready.size(), ready) != 0 || at == std::string::npos) {
    // stop() also waits for the child, so if it had already exited, the status reported is its
    // own.
    failure_ = "qvserver did not start (exit status " + std::to_string(stop()) + ")";
    return;
  }
  port_ = std::atoi(line.c_str() + at + 9);
  if (!qvs_write_entry("qvlocal", "127.0.0.1", std::to_string(port_), prefix + "soctcp")) {
    failure_ = "cannot write the port into the sqlhosts entry";
    return;
  }
  // The statements of the options run first, then those of the script file in the order of the
  // file.
  std::vector<std::string> schema = options.schema;
  if (!options.schema_file.empty()) {
    std::ifstream in(options.schema_file, std::ios::binary);
    if (!in) {
      failure_ = "cannot read the schema script " + options.schema_file;
      return;
    }
    std::stringstream script;
    script << in.rdbuf();
    std::vector<std::string> more = qvs_split_script(script.str());
    schema.insert(schema.end(), more.begin(), more.end());
  }
  qvs_run_statements("@qvlocal", schema, &failure_);
}

QvServer::~QvServer() {
  // The server goes first because its log and data lie in the directory removed below. The removal
  // takes an error_code so that a failure does not throw out of the destructor.
  stop();
  if (security_started_) ntsec_term();
  if (!root_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
}

int QvServer::stop() { return end(SIGTERM); }

int QvServer::kill() { return end(SIGKILL); }

int QvServer::end(int signal) {
  // Without a running child the answer is -1, so calling stop() again, or letting the destructor
  // call it after kill(), does no harm.
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  int status = 0;
  // A signal can interrupt the wait; trying again keeps the child from being left unreaped.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // The pid is forgotten once reaped, since the system may give the number to another process.
  pid_ = -1;
  // A death by signal is reported the way shells do it: SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> QvServer::log_lines() const {
  std::vector<std::string> lines;
  std::ifstream in(log_path_);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::vector<int16_t>> QvServer::requests() const {
  std::vector<std::vector<int16_t>> done;
  // Lines of several sessions can alternate in the log, so each session collects its codes
  // separately until its request ends.
  std::map<int, std::vector<int16_t>> open;
  for (const std::string& line : log_lines()) {
    std::istringstream words(line);
    int session = 0, code = 0, subtype = 0;
    words >> session >> code;
    std::vector<int16_t>& codes = open[session];
    codes.push_back(static_cast<int16_t>(code));
    if (code == 81) words >> subtype;
    // 12, 56, and 81 with subtype 1 end a request. Requests come out in the order they end: after
    // the lines "1 2", "2 2", "1 12" the result holds only {2, 12}, and session 2 stays open and
    // is not returned.
    if (code == 12 || code == 56 || (code == 81 && subtype == 1)) {
      done.push_back(codes);
      codes.clear();
    }
  }
  return done;
}

void QvServer::script(int16_t code, const qvs_bytes& bytes) {
  // Appends, so earlier replies stay in the file. The stream closes on return, which puts the line
  // in the file before the test goes on.
  std::ofstream out(script_path_, std::ios::app);
  out << code << " " << hex(bytes) << "\n";
}

void QvServer::add_account(const std::string& user, const std::string& password) {
  EXPECT_EQ(pw_account_set_password(user.c_str(), password.c_str()), 0u) << user;
}

// ---------------------------------------------------------------------------
// The client.

QvClient::QvClient() {
  // The lock is held through the whole start, so a second client does not return from its
  // constructor before the layer's start has finished.
  std::lock_guard<std::mutex> g(clients_mu);
  if (clients++ > 0) return;
  char empty[1] = {0};
  char* protocols[1] = {empty};
  asf_req req{};
  asf_req_init(ASF_REQ_INIT, &req);
  req.p.init.flags = 0x11;
  req.p.init.app_word = 1;
  req.p.init.numbers[0] = 10;
  req.p.init.numbers[2] = 100;
  req.p.init.proto_count = 1;
  req.p.init.protocols = protocols;
  sync_ctl(&ctl_, nullptr);
  // A constructor cannot return the status, so it is kept; qvs_run_statements looks at it before
  // it tries to open.
  if (asf_request(&ctl_, &req) != 0) init_status_ = ctl_.status;
}

QvClient::~QvClient() {
  // The association must be gone before the count drops, since the last client ends the layer it
  // runs on.
  if (assoc_ != nullptr) abort();
  std::lock_guard<std::mutex> g(clients_mu);
  if (--clients > 0) return;
  asf_req req{};
  asf_req_init(ASF_REQ_TERM, &req);
  sync_ctl(&ctl_, nullptr);
  asf_request(&ctl_, &req);
}

void QvClient::reset_ctl() { sync_ctl(&ctl_, assoc_); }

int QvClient::open(const std::string& name, const char* user, const char* password,
                   int32_t kind) {
  sync_ctl(&ctl_, nullptr);
  std::string database, server = "qvlocal";
  std::size_t at = name.find('@');
  // "stores@other" gives database stores on server other, "stores" alone goes to qvlocal, and
  // "@qvlocal" has no database, which turns a database connection into ASF_CK_NODB.
  database = at == std::string::npos ? name : name.substr(0, at);
  if (at != std::string::npos) server = name.substr(at + 1);
  if (kind == ASF_CK_DATABASE && database.empty()) kind = ASF_CK_NODB;
  // args holds pointers into name, server and database, which have to live until asf_test_open
  // returns.
  asf_test_open_args args{name.c_str(), user,           password,         "qvtest", -1, "//qvlocal",
                          kind,         server.c_str(), database.c_str(), state_};
  int r = asf_test_open(&ctl_, args, &assoc_, &response_);
  return r == 0 ? 0 : ctl_.status;
}

const asf_connect_response* QvClient::response() const {
  // The cast below is right only for a record of this kind, so any other answer, or none yet,
  // gives null.
  if (response_ == nullptr || response_->kind != ASF_CD_RESPONSE) return nullptr;
  return static_cast<const asf_connect_response*>(response_->record);
}

bool QvClient::send(const qvs_bytes& bytes, int32_t piece) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    reset_ctl();
    asf_req req{};
    asf_req_init(ASF_REQ_SEND_BUFFER, &req);
    if (asf_request(&ctl_, &req) != 0 || req.p.send.buf == nullptr) return false;
    asf_buf* b = req.p.send.buf;
    // On arrival b->len is the room in the buffer, and it is set below to the bytes put in. A
    // positive piece limits each send further, which splits messages at odd places: 10 bytes with
    // piece 4 go out as 4, 4 and 2.
    std::size_t k = std::min<std::size_t>(bytes.size() - done, static_cast<std::size_t>(b->len));
    if (piece > 0) k = std::min<std::size_t>(k, static_cast<std::size_t>(piece));
    std::memcpy(b->pos, bytes.data() + done, k);
    b->len = static_cast<int32_t>(k);
    asf_req_init(ASF_REQ_SEND, &req);
    req.p.send.marker = -1;
    req.p.send.buf = b;
    if (asf_request(&ctl_, &req) != 0) return false;
    done += k;
  }
  return true;
}

bool QvClient::get(unsigned char* out, std::size_t n) {
  while (n > 0) {
    // A new receive is made only when the last buffer is used up; pos_ and len_ carry the rest
    // over to the next call. Asking for 6 with buffers of 4 and 8 copies 4, receives, copies 2 and
    // leaves 6.
    if (len_ <= 0) {
      reset_ctl();
      asf_req req{};
      asf_req_init(ASF_REQ_RECV, &req);
      req.p.send.marker = -1;
      if (asf_request(&ctl_, &req) != 0 || req.p.send.buf == nullptr) return false;
      pos_ = req.p.send.buf->pos;
      len_ = req.p.send.buf->len;
      continue;
    }
    std::size_t k = std::min(n, static_cast<std::size_t>(len_));
    std::memcpy(out, pos_, k);
    pos_ += k;
    len_ -= static_cast<int32_t>(k);
    out += k;
    n -= k;
  }
  return true;
}

qvs_bytes QvClient::receive(std::size_t n) {
  qvs_bytes b(n);
  // A partial read is thrown away: the result has either n bytes or none.
  if (!get(b.data(), n)) b.clear();
  return b;
}

namespace {

// Reads one reply through get (n bytes at a time): its codes and bytes, to
// its 12, its 56 or the end of the properties.
template <typename Get>
qvs_reply parse_reply(Get get) {
  qvs_reply r;
  auto take = [&](std::size_t n) {
    // Growing the vector can move it, so a pointer from take holds only until the next take. This
    // is why starts records positions and not pointers.
    std::size_t at = r.bytes.size();
    r.bytes.resize(at + n);
    return get(r.bytes.data() + at, n) ? r.bytes.data() + at : nullptr;
  };
  auto s16 = [&](int16_t* v) {
    const unsigned char* p = take(2);
    if (p) *v = static_cast<int16_t>(bo::get_be16(p));
    return p != nullptr;
  };
  // An odd count is followed by one pad byte, so 5 reads 6. Zero or less reads nothing and
  // succeeds.
  auto padded = [&](int n) { return n <= 0 || take(static_cast<std::size_t>(n + (n & 1))); };
  for (;;) {
    int16_t code = 0, a = 0, b = 0, n = 0;
    std::size_t start = r.bytes.size();
    if (!s16(&code)) return r;
    r.codes.push_back(code);
    r.starts.push_back(start);
    bool ok = true;
    switch (code) {
      case 8:
        // The two counts come before what they count: with n = 2 and b = 5 the message takes 16
        // bytes, then 16, then 6, which is 38 with its code.
        ok = take(10) && s16(&n) && s16(&b) && take(static_cast<std::size_t>(8 * n)) && padded(b);
        break;
      case 10:
        break;
      case 12:
      case 56:
        r.complete = true;
        return r;
      case 13:
        // With -368 the message ends after the four bytes; the other codes are followed by a
        // counted text.
        ok = s16(&a) && take(4) && (a == -368 || (s16(&n) && padded(n)));
        break;
      case 14:
        ok = take(2) && s16(&n) && padded(n);
        break;
      case 15:
        ok = take(14) != nullptr;
        break;
      case 18:
        ok = take(4) && s16(&a) && take(4) && (a == -368 || (s16(&n) && padded(n)));
        break;
      case 25:
        ok = take(4) != nullptr;
        break;
      // Counted items follow one another until a count of zero.
      case 26:
        while ((ok = s16(&n)) && n != 0) ok = padded(static_cast<uint16_t>(n)) && ok;
        break;
      case 39:
      case 53:
        ok = s16(&n) && padded(static_cast<uint16_t>(n));
        break;
      case 55:
        ok = take(8) != nullptr;
        break;
      // Pairs of a number and a counted value run until a number that is not positive. Nothing
      // follows them, so this message completes the reply by itself.
      case 81:
        while ((ok = s16(&a)) && a > 0) ok = s16(&n) && padded(static_cast<uint16_t>(n));
        r.complete = ok;
        return r;
      case 84:
        ok = take(2) != nullptr;
        break;
      // The length of an unknown message cannot be told, so reading stops here, with the code
      // recorded and complete left false.
      default:
        return r;
    }
    if (!ok) return r;
  }
}

// The message at index i of a reply, when it has code.
const unsigned char* message_at(const qvs_reply& r, std::size_t i, int16_t code) {
  // The pointer is to the message's code, so its fields begin at offset 2. It stays good while the
  // reply is alive and unchanged.
  return i < r.codes.size() && r.codes[i] == code ? r.bytes.data() + r.starts[i] : nullptr;
}

}  // namespace

qvs_reply QvClient::reply() {
  return parse_reply([this](unsigned char* out, std::size_t n) { return get(out, n); });
}

std::vector<qvs_reply> qvs_split_replies(const qvs_bytes& bytes) {
  std::vector<qvs_reply> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    qvs_reply r = parse_reply([&](unsigned char* dst, std::size_t n) {
      // Refuses without moving at when fewer than n bytes are left, which makes a cut-off reply
      // end as incomplete.
      if (bytes.size() - at < n) return false;
      std::memcpy(dst, bytes.data() + at, n);
      at += n;
      return true;
    });
    bool complete = r.complete;
    out.push_back(std::move(r));
    // After an incomplete reply it is unknown where the next one would begin, so it is returned as
    // the last.
    if (!complete) break;
  }
  return out;
}

std::vector<qvs_bytes> qvs_reply_rows(const qvs_reply& r) {
  std::vector<qvs_bytes> rows;
  for (std::size_t i = 0; i < r.codes.size(); ++i)
    if (const unsigned char* p = message_at(r, i, 14)) {
      // The row's length is at 4 and its bytes begin at 6; the pad byte after an odd row is left
      // out.
      std::size_t n = bo::get_be16(p + 4);
      rows.emplace_back(p + 6, p + 6 + n);
    }
  return rows;
}

int qvs_reply_error_code(const qvs_reply& r) {
  // The first error in the reply counts, and 0 means there was none. The code lies at 2 in a 13
  // but at 6 in an 18, behind its four-byte number.
  for (std::size_t i = 0; i < r.codes.size(); ++i) {
    if (const unsigned char* p = message_at(r, i, 13))
      return static_cast<int16_t>(bo::get_be16(p + 2));
    if (const unsigned char* p = message_at(r, i, 18))
      return static_cast<int16_t>(bo::get_be16(p + 6));
  }
  return 0;
}

int32_t qvs_reply_done_rows(const qvs_reply& r) {
  // Goes backwards so that the last count wins. The decrement sits in the test because i is
  // unsigned and could not go below zero to end the loop.
  for (std::size_t i = r.codes.size(); i-- > 0;) {
    if (const unsigned char* p = message_at(r, i, 15))
      return static_cast<int32_t>(bo::get_be32(p + 4));
    if (const unsigned char* p = message_at(r, i, 18))
      return static_cast<int32_t>(bo::get_be32(p + 2));
  }
  return -1;
}

int32_t qvs_reply_position(const qvs_reply& r) {
  // Takes the first 25 of the reply; -1 says that there is none.
  for (std::size_t i = 0; i < r.codes.size(); ++i)
    if (const unsigned char* p = message_at(r, i, 25))
      return static_cast<int32_t>(bo::get_be32(p + 2));
  return -1;
}

int QvClient::release() {
  if (assoc_ == nullptr) return -1;
  reset_ctl();
  asf_req req{};
  asf_req_init(ASF_REQ_RELEASE, &req);
  int r = asf_request(&ctl_, &req);
  // A failed release keeps the association, so the destructor can still abort it.
  if (r == 0) assoc_ = nullptr;
  return r == 0 ? 0 : ctl_.status;
}

int QvClient::abort() {
  if (assoc_ == nullptr) return 0;
  reset_ctl();
  asf_req req{};
  asf_req_init(ASF_REQ_ABORT, &req);
  req.p.flags.flags = ASF_CLOSE_ABORT;
  int r = asf_request(&ctl_, &req);
  // Forgotten whatever the result, so an association is aborted at most once.
  assoc_ = nullptr;
  return r;
}

// ---------------------------------------------------------------------------
// Statements and scripts.

namespace {

// The error a reply begins with: its code and text.
std::string reply_error(const qvs_reply& r) {
  if (r.codes.empty() || r.codes[0] != 13 || r.bytes.size() < 10) return "an unexpected reply";
  int code = static_cast<int16_t>(bo::get_be16(r.bytes.data() + 2));
  // The text begins at 10 and its stated length is at 8; the length is limited to what arrived, so
  // a reply cut short is not read past its end.
  std::size_t n = std::min<std::size_t>(bo::get_be16(r.bytes.data() + 8), r.bytes.size() - 10);
  std::string text(r.bytes.begin() + 10, r.bytes.begin() + 10 + static_cast<std::ptrdiff_t>(n));
  return std::to_string(code) + (text.empty() ? "" : " (" + text + ")");
}

}  // namespace

bool qvs_run_statements(const std::string& name, const std::vector<std::string>& statements,
                        std::string* failure) {
  // With nothing to run no connection is made, which is the case for a server started without a
  // schema.
  if (statements.empty()) return true;
  QvClient client;
  int st = client.init_status() != 0 ? client.init_status() : client.open(name);
  if (st != 0) {
    *failure = "cannot connect to " + name + ": status " + std::to_string(st) + ", " +
               std::to_string(client.os_error());
    return false;
  }
  for (const std::string& statement : statements) {
    qvs_reply r = client.exchange(qvs_request().prepare(statement).end().bytes());
    // A prepared statement is answered by an 8, whose id at offset 4 needs at least 6 bytes. The
    // first refusal ends the run; statements before it have been executed already, and the
    // client's destructor drops the connection.
    if (r.codes.empty() || r.codes[0] != 8 || r.bytes.size() < 6) {
      *failure = statement + ": " + reply_error(r);
      return false;
    }
    int id = static_cast<int16_t>(bo::get_be16(r.bytes.data() + 4));
    // Executes by the id just returned; a 15 at the start of the answer means the statement was
    // carried out.
    r = client.exchange(qvs_request().s16(4).s16(id).s16(7).end().bytes());
    if (r.codes.empty() || r.codes[0] != 15) {
      *failure = statement + ": " + reply_error(r);
      return false;
    }
  }
  client.release();
  return true;
}

std::vector<std::string> qvs_split_script(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    // Trims the blanks around a statement and drops one made only of blanks, so doubled or
    // trailing semicolons add nothing.
    std::size_t first = cur.find_first_not_of(" \t\r\n");
    if (first != std::string::npos)
      out.push_back(cur.substr(first, cur.find_last_not_of(" \t\r\n") - first + 1));
    cur.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'' || c == '"') {
      std::size_t end = text.find(c, i + 1);
      // A quoted text is copied whole, so a semicolon or comment sign inside it does not count. A
      // doubled quote reads as two strings side by side and comes out unchanged. Without a closing
      // quote the rest of the script is taken.
      if (end == std::string::npos) end = text.size() - 1;
      cur += text.substr(i, end - i + 1);
      i = end;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      std::size_t end = text.find('\n', i);
      i = end == std::string::npos ? text.size() : end;
      // The comment leaves a newline, or for braces a blank, so that the words on either side do
      // not run together.
      cur += '\n';
    } else if (c == '{') {
      std::size_t end = text.find('}', i);
      i = end == std::string::npos ? text.size() : end;
      cur += ' ';
    } else if (c == ';') {
      flush();
    } else {
      cur += c;
    }
  }
  // The last statement needs no semicolon: "a; -- x;" and then "b" on the next line gives a and b.
  flush();
  return out;
}
