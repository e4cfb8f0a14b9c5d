// The server: its entries checked against the kind it claims, one listener
// of the association layer per entry, and the worker of each association
// (accept or refuse the connection, then serve its session).
#include <pthread.h>
#include <strings.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "netassoc/netassoc.h"
#include "oslib/oslib.h"
#include "oslib/qvrn.h"
#include "server/recorder.h"
#include "server/server.h"
#include "server/session.h"
#include "values/values.h"

struct qvs_server {
  qvs_shared shared;
  std::vector<asf_server*> servers;
  std::vector<qvs_listener> listeners;
  std::atomic<bool> stopping{false};
  bool security_started = false;
  // Sessions out of their sleep: serving a request or looking for the next.
  // A session looks before it sleeps only while at most half the CPUs'
  // worth of them are, so that looks never take CPU from sessions at work.
  std::atomic<int32_t> awake{0};
  int32_t awake_most = static_cast<int32_t>(std::thread::hardware_concurrency() / 2);
};

namespace {

// How long a worker waits for bytes before it looks whether the server stops.
constexpr int32_t kStopPollMs = 250;

// The stack of a session's thread: the translator's deepest nesting
// (QVS_MAX_NESTING) with SQLite under it takes a few megabytes in a build
// with the sanitizers, whatever the stack limit the server was started with.
constexpr std::size_t kSessionStack = std::size_t{16} << 20;

std::string status_text(int32_t status) {
  char text[400] = {0};
  std::string s = std::to_string(status);
  if (msg_lookup(status, text, sizeof text, nullptr) == 0) {
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '\n') text[--n] = '\0';
    s += ": " + std::string(text);
  }
  return s;
}

// A failure of the security part's start: its number and the text of the
// security part's own code or of the registry's code.
std::string security_status_text(int32_t status) {
  const char* text = pw_error_text(static_cast<uint32_t>(status));
  switch (status) {
    case 1: text = "ZEZEVEVEZIZIVO is not set"; break;
    case NTSEC_SEED_UNUSABLE: text = "the user id seed cannot be used"; break;
    case NTSEC_ROWS_UNWRITABLE: text = "the user ids cannot be written"; break;
    case NTSEC_NO_MEMORY: text = "out of memory"; break;
    case NTSEC_NOT_CACHED: text = "the users' cache is not started"; break;
    case NTSEC_NOT_CACHED_ID: text = "the user is not in the users' cache"; break;
    case NTSEC_LOCK_FAILED: text = "the user ids' lock cannot be taken"; break;
    default: break;
  }
  return std::to_string(status) + ": " + (text ? text : "registry failure");
}

bool is_file_kind_prefix(const char* protocol) { return std::strncmp(protocol, "vq", 2) == 0; }

bool is_tcp(const char* protocol) { return std::strstr(protocol, "tcp") != nullptr; }

bool read_entry(const std::string& name, qvrn_sqlhosts_entry* row) {
  *row = qvrn_sqlhosts_entry{};
  if (name.size() >= sizeof row->name) return false;
  std::memcpy(row->name, name.c_str(), name.size());
  return QvrnRegSqlHostsEx(nullptr, QVRN_OP_READ, QVRN_KEY_SQLHOSTS, 1, row) == 0;
}

// The entries to listen on, each of the kind the server claims.
bool choose_entries(const qvs_config& config, std::vector<std::string>* names,
                    std::vector<qvrn_sqlhosts_entry>* rows, std::string* error) {
  *names = config.listen;
  if (names->empty()) {
    const char* server = qvn_getenv("ZEZEVEVEZIZIVO");
    if (server == nullptr || server[0] == '\0') {
      *error = "no entry to listen on: give --listen or set ZEZEVEVEZIZIVO";
      return false;
    }
    names->push_back(server);
    qvrn_sqlhosts_entry pipe;
    if (read_entry(std::string(server) + "_pipe", &pipe)) names->push_back(std::string(server) + "_pipe");
  }
  for (const std::string& name : *names) {
    qvrn_sqlhosts_entry row;
    if (!read_entry(name, &row)) {
      *error = "no sqlhosts entry " + name + " in the registry";
      return false;
    }
    bool file = is_file_kind_prefix(row.protocol);
    if (file != (config.kind == QVS_KIND_FILE)) {
      *error = "the entry " + name + " (" + row.protocol + ") is of the " +
               (file ? "file-based" : "full") + " kind, but the server is started as the " +
               (config.kind == QVS_KIND_FILE ? "file-based" : "full") +
               " kind (--kind " + (file ? "file" : "full") + " for it)";
      return false;
    }
    rows->push_back(row);
  }
  return true;
}

// ---------------------------------------------------------------------------
// One association.

struct conn_stream {
  asf_server_conn* conn;
  qvs_server* server;
  qvs_session* session;
  asf_spin spin;
};

// Whether the next request is there, looked for without sleeping while few
// sessions are awake.
bool request_ready(conn_stream* cs) {
  if (cs->server->awake.load(std::memory_order_relaxed) > cs->server->awake_most ||
      !asf_spin_start(&cs->spin))
    return false;
  int r;
  while ((r = asf_server_ready(cs->conn)) == 0 && asf_spin_more(&cs->spin)) {
  }
  asf_spin_done(&cs->spin, r > 0);
  return r > 0;
}

// A session that holds rows put waits a short while only before it commits
// them, so that it keeps no other from the lock while its client is away.
bool next_bytes(void* arg, const unsigned char** data, int32_t* len) {
  auto* cs = static_cast<conn_stream*>(arg);
  while (!cs->server->stopping.load()) {
    const bool rows = qvs_session_idle_rows(cs->session);
    asf_buf* b = nullptr;
    const bool ready = request_ready(cs);
    if (!ready) cs->server->awake.fetch_sub(1, std::memory_order_relaxed);
    int r = asf_server_recv_wait(cs->conn, &b, ready ? 0 : rows ? QVS_ROWS_IDLE_MS : kStopPollMs);
    if (!ready) cs->server->awake.fetch_add(1, std::memory_order_relaxed);
    if (r == 0) {
      if (b == nullptr || b->len <= 0) continue;
      *data = b->pos;
      *len = b->len;
      return true;
    }
    if (cs->conn->ctl.status != ASF_WOULDBLOCK) return false;
    cs->conn->ctl.status = 0;
    if (rows && !ready) qvs_session_idle(cs->session);
  }
  return false;
}

// A running statement ends at the client's interrupt and when the server
// stops, which waits for its sessions.
bool interrupted(void* arg) {
  auto* cs = static_cast<conn_stream*>(arg);
  return cs->server->stopping.load() || asf_server_interrupted(cs->conn) != 0;
}

void interrupt_forget(void* arg) {
  asf_server_interrupt_forget(static_cast<conn_stream*>(arg)->conn);
}

bool send_bytes(void* arg, const unsigned char* data, std::size_t n) {
  auto* cs = static_cast<conn_stream*>(arg);
  return asf_server_send(cs->conn, data, static_cast<int32_t>(n)) == 0;
}

const asf_login_args* login_args(const asf_server_conn* c) {
  if (c->connect_data == nullptr || c->connect_data->kind != ASF_CD_ARGS) return nullptr;
  return static_cast<const asf_login_args*>(c->connect_data->record);
}

void serve_session(asf_server_conn* c, qvs_server* server) {
  if (c->status == ASF_REJECTED) {
    // The layer could not verify the user: its status and the user go back.
    asf_server_refuse(c, c->os_error, 0, 0, c->message);
    return;
  }
  const char* user = "";
  if (c->connect_info != nullptr) {
    asf_identity& id = c->connect_info->identity;
    if (id.password != nullptr) asf_wipe(id.password);  // verified: not kept
    if (id.user != nullptr) user = id.user;
  }
  qvs_session s;
  qvs_session_init(&s, &server->shared, user);
  conn_stream cs{c, server, &s, {}};
  s.interrupted = interrupted;
  s.interrupt_forget = interrupt_forget;
  s.interrupt_arg = &cs;
  for (int32_t i = 0; c->env != nullptr && i < c->env->count; ++i)
    if (c->env->names[i] && c->env->values[i]) s.env[c->env->names[i]] = c->env->values[i];
  qvs_session_use_env(&s);
  const asf_login_args* args = login_args(c);
  qvs_failure f;
  if (args != nullptr && args->database != nullptr && args->database[0] != '\0' &&
      !qvs_session_connect_db(&s, args->database, &f)) {
    const qvs_error_row& row = qvs_error(f.id);
    asf_server_refuse(c, row.code, f.isam != 0 ? f.isam : row.isam, 0, f.argument.c_str());
    return;
  }
  if (asf_server_respond(c, 0, 0, 0, qvs_session_flags(&s)) != 0) {
    qvs_session_close(&s);
    return;
  }
  qvs_in in{{next_bytes, &cs}};
  server->awake.fetch_add(1, std::memory_order_relaxed);
  qvs_session_run(&s, &in, {send_bytes, &cs});
  server->awake.fetch_sub(1, std::memory_order_relaxed);
  qvs_session_close(&s);
}

struct session_start {
  asf_server_conn* c;
  qvs_server* server;
};

void* session_thread(void* arg) {
  auto* start = static_cast<session_start*>(arg);
  serve_session(start->c, start->server);
  return nullptr;
}

// The session runs on a thread of its own stack while the worker waits.
void serve(asf_server_conn* c, void* arg) {
  session_start start{c, static_cast<qvs_server*>(arg)};
  pthread_attr_t attr;
  pthread_t thread;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, kSessionStack);
    if (rc == 0) rc = pthread_create(&thread, &attr, session_thread, &start);
    pthread_attr_destroy(&attr);
  }
  if (rc != 0) {
    // Refused as a failed allocation (-208), with the system's error.
    asf_server_refuse(c, -208, 0, 0, std::strerror(rc));
    return;
  }
  pthread_join(thread, nullptr);
}

}  // namespace

qvs_server* qvs_server_start(const qvs_config& config, std::string* error) {
  auto server = std::make_unique<qvs_server>();
  qvs_shared& sh = server->shared;
  if (!qvs_store_init(&sh.store, config.data_dir, config.kind, error)) return nullptr;
  sh.version = config.version;
  std::vector<qvrn_sqlhosts_entry> rows;
  if (!choose_entries(config, &sh.names, &rows, error)) return nullptr;
  int32_t st = ntsec_init();
  if (st != 0) {
    *error = "the security part cannot start: " + security_status_text(st);
    return nullptr;
  }
  server->security_started = true;
  auto fail = [&](const std::string& why) {
    *error = why;
    qvs_server_stop(server.release());
    return nullptr;
  };
  if (!config.log_path.empty() && (sh.log = qvs_log_open(config.log_path, error)) == nullptr)
    return fail(*error);
  if (!config.script_path.empty() &&
      (sh.script = qvs_script_open(config.script_path, error)) == nullptr)
    return fail(*error);
  auto listen = [&](uint32_t kind, std::string text, asf_ctl* ctl) {
    asf_server_config ac{};
    ac.address = {kind, text.data()};
    ac.verify_mode = 1;
    ac.worker = serve;
    ac.arg = server.get();
    return asf_server_start(&ac, ctl);
  };
  for (std::size_t i = 0; i < sh.names.size(); ++i) {
    std::string name = sh.names[i];
    asf_ctl ctl{};
    asf_server* a = listen(3, name, &ctl);
    if (a == nullptr) {
      std::string why = "cannot listen on " + name + ": " + status_text(ctl.status);
      if (ctl.os_error != 0) why += " (OS error " + std::to_string(ctl.os_error) + ")";
      return fail(why);
    }
    server->servers.push_back(a);
    server->listeners.push_back({name, is_tcp(rows[i].protocol) ? asf_server_port(a) : -1});
  }
  // Further sessions of clients that share one connection (option m) come
  // to a "sqlmux" listener.
  asf_ctl ctl{};
  asf_server* m = listen(1, "127.0.0.1|0|sqlmux", &ctl);
  if (m == nullptr) return fail("cannot listen for shared connections: " + status_text(ctl.status));
  server->servers.push_back(m);
  return server.release();
}

const std::vector<qvs_listener>& qvs_server_listeners(const qvs_server* server) {
  return server->listeners;
}

std::string qvs_ready_line(const qvs_server* server) {
  std::string line = "qvserver ready";
  for (const qvs_listener& l : server->listeners)
    if (l.port >= 0) line += " " + l.entry + "=" + std::to_string(l.port);
  return line + "\n";
}

void qvs_server_stop(qvs_server* server) {
  if (server == nullptr) return;
  server->stopping.store(true);
  for (asf_server* a : server->servers) asf_server_stop(a);
  qvs_log_close(server->shared.log);
  qvs_script_close(server->shared.script);
  if (server->security_started) ntsec_term();
  delete server;
}
