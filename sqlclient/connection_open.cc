// The association requests of a connection: the per-thread first use, the
// DBPATH text, the open with its connect reply, the association information,
// the interrupt.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/text_maps.h"
#include "sqlclient/trace.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

// Set only after the INIT request has succeeded, so a thread whose first attempt failed tries
// again at its next use.
thread_local bool first_use_done = false;

constexpr char kService[] = "ruduvod";
constexpr char kTapeService[] = "zetape";
// The two trailing blanks are part of the text that is sent.
constexpr char kClientVersion[] = "7.30.TC2  ";
constexpr char kInstallation[] = "dalvq-client";
constexpr char kProtocol[] = "sqli";
// MAX_TIMEOUT_S is the largest number of seconds whose milliseconds still fit in 32 bits: 2147483
// s become 2147483000 ms.
enum : int32_t { SERVER_MAX = 18, DATABASE_MAX = 128, MAX_TIMEOUT_S = INT32_MAX / 1000 };
// Connect-argument flags of a database given as a path or by name.
enum : uint32_t { LOGIN_BY_PATH = 2, LOGIN_BY_NAME = 3 };

// A control block of its own: synchronous, no time-out.
asf_ctl own_ctl(asf_assoc* assoc = nullptr) {
  // Requests made with this block leave the status, message and time-out in a connection's own
  // block untouched.
  asf_ctl ctl{};
  ctl.mode = ASF_SYNC;
  ctl.timeout = -1;
  ctl.assoc = assoc;
  return ctl;
}

// Clears the outcome of the previous request first, so that a later report cannot show an old
// error.
int run(asf_ctl* ctl, asf_req* req) {
  ctl->status = 0;
  ctl->os_error = 0;
  ctl->message[0] = 0;
  return sqli_assoc.request(ctl, req);
}

void report(const asf_ctl& ctl) { sqli_set_assoc_error(ctl); }

// C string-to-integer reading of an environment value; none when unset.
bool env_number(const char* name, long* out) {
  const char* v = qvn_getenv(name);
  if (!v) return false;
  errno = 0;
  *out = std::strtol(v, nullptr, 10);
  // Also true for a text without digits, which strtol reads as 0. The callers' lower bounds then
  // turn it into their default.
  return true;
}

// Adds one element with its closing colon: server srv and database stores give "//srv/stores:". A
// database that starts with a slash gets no second one.
bool append_entry(std::string& text, const asf_server_entry& e) {
  const char* server = e.server ? e.server : "";
  const char* db = e.database ? e.database : "";
  text += "//";
  text += server;
  if (db[0] && db[0] != '/') text += '/';
  text += db;
  text += ':';
  return true;
}

// Copies a text to the database code set when a conversion applies.
int to_database_codeset(const char* text, char** out) {
  // Without a conversion the text is still duplicated, so the caller frees the result in the same
  // way on both paths.
  if (sqli_apicode_active() || !conv_client_to_db || !text[0]) {
    *out = strdup(text);
    return *out ? 0 : -1;
  }
  return cs_convert_dup(conv_client_to_db, text, nullptr, out) < 0 ? -1 : 0;
}

// Uses its own control block, so the error in ctl survives the abort. The result is ignored
// because the association is given up either way, and ctl forgets it so that it is not used again.
// A null association does nothing.
void abort_assoc(asf_ctl* ctl, asf_assoc* assoc, uint32_t flags) {
  if (!assoc) return;
  asf_ctl own = own_ctl(assoc);
  asf_req req{};
  req.type = ASF_REQ_ABORT;
  req.p.flags.flags = flags;
  sqli_assoc.request(&own, &req);
  if (ctl) ctl->assoc = nullptr;
}

// Copies the first message of a refusal: its code and at most 71 characters.
void keep_refusal_message(const asf_connect_response& r, sqli_comm_area* ca) {
  if (r.message_count <= 0 || !r.messages) return;
  const asf_connect_message& m = r.messages[0];
  ca->errd[4] = m.code;
  if (!m.text) return;
  // The announced length is clamped, so -5 becomes 0 and 200 becomes SQLI_MESSAGE_MAX, and strnlen
  // stops at an earlier zero byte. The terminator is added below.
  size_t n =
      strnlen(m.text, static_cast<size_t>(std::clamp<int32_t>(m.length, 0, SQLI_MESSAGE_MAX)));
  std::memcpy(ca->message, m.text, n);
  ca->message[n] = 0;
}

}  // namespace

// Affects the calling thread only, since the flag is thread-local.
void sqli_test_forget_first_use() { first_use_done = false; }

int sqli_first_use(sqli_client_state* state) {
  if (first_use_done) return 0;
  // The request is given pointers into this stack frame, which is enough because it runs
  // synchronously.
  char empty[] = "";
  char* protocols[] = {empty};
  asf_ctl ctl = own_ctl();
  asf_req req{};
  req.type = ASF_REQ_INIT;
  asf_init_params& p = req.p.init;
  p.flags = static_cast<uint32_t>(state->app_mode) | 0x11;
  p.app_word = state->app_mode;
  p.numbers[0] = 10;
  p.numbers[1] = 0;
  p.numbers[2] = 100;
  p.proto_count = 1;
  p.protocols = protocols;
  if (run(&ctl, &req) != 0) {
    report(ctl);
    return -1;
  }
  sqli_trace_start();
  sqli_deferred_reply_hook = sqli_read_deferred_reply;
  first_use_done = true;
  return 0;
}

// Gives -1, no time-out, when the variable is unset, not a number, zero or negative. "5" gives
// 5000.
int32_t sqli_connect_timeout_ms() {
  long seconds = 0;
  if (!env_number("QUORVANECONTIME", &seconds) || seconds <= 0) return -1;
  // The limit is applied before the multiplication, so a huge setting ends at 2147483000 instead
  // of overflowing.
  return static_cast<int32_t>(std::min<long>(seconds, MAX_TIMEOUT_S) * 1000);
}

// At least 1 in every case: unset, "0", "-2" and "x" all give 1, while "7" gives 7.
int32_t sqli_connect_retries() {
  long retries = 1;
  if (!env_number("QUORVANECONRETRY", &retries) || retries < 1) return 1;
  return static_cast<int32_t>(std::min<long>(retries, INT32_MAX));
}

int sqli_dbpath_list(const asf_name_spec* name, char** text) {
  *text = nullptr;
  asf_ctl ctl = own_ctl();
  asf_req req{};
  req.type = ASF_REQ_SERVER_LIST;
  req.p.server_list.name = *name;
  if (run(&ctl, &req) != 0) {
    report(ctl);
    return -1;
  }
  asf_server_list* list = req.p.server_list.list;
  std::string out;
  for (int32_t i = 0; list && i < list->count && i < ASF_MAX_SERVERS; ++i)
    append_entry(out, list->entries[i]);
  // The entries were copied into out, so the list can go before the text is duplicated.
  asf_server_list_free(OSL_POOL_ASSOC, list);
  if (!out.empty()) out.pop_back();  // the last ':' ends the text
  *text = strdup(out.c_str());
  if (!*text) {
    sqli_raise(MSG_ALLOCATION_FAILED);
    return -1;
  }
  return 0;
}

int sqli_connect_reply(const asf_connect_data* data, sqli_client_state* state) {
  const auto* r = data && data->kind == ASF_CD_RESPONSE
                      ? static_cast<const asf_connect_response*>(data->record)
                      : nullptr;
  if (!r || r->kind != ASF_RESP_STATUS) {
    // A negative code that is already stored is the earlier and more precise error, so it is not
    // replaced.
    if (*state->sqlcode >= 0) sqli_raise(MSG_BAD_MESSAGE_TYPE);
    return -1;
  }
  if (r->error != 0) {
    sqli_set_error(r->error, r->isam, nullptr);
    keep_refusal_message(*r, state->ca);
    return -1;
  }
  sqli_diag_update(state);
  sqli_ansiwarn(r->warning, state);
  return 0;
}

// Splits and converts the designation, builds the environment list and the connect arguments,
// sends the OPEN request and judges its reply. On success the association is left in the stream's
// control block; on failure an error is raised and no association is kept.
int sqli_asf_open(sqli_connection* conn, const asf_login_args* redirect, int implicit,
                  sqli_client_state* state, int tape, const char* password_given) {
  money_settings_init();
  int rc = locale_ensure_init();
  if (rc != 0) {
    sqli_raise(rc);
    return -1;
  }
  // The name of the open and the parts of the designation.
  char server[SERVER_MAX + 1] = {0};
  char database[DATABASE_MAX + 1] = {0};
  int path_flag = 0;
  asf_name_spec name{7, nullptr};
  char* converted_designation = nullptr;
  if (conn->designation) {
    int double_slash = 0;
    if (dbname_split(conn->designation, server, sizeof server, database, sizeof database,
                     &path_flag, &double_slash) != 0 ||
        double_slash) {
      sqli_raise(MSG_BAD_DATABASE_ENVIRONMENT);
      return -1;
    }
  }
  sqli_text_hooks_install();
  if (conn->designation) {
    if (to_database_codeset(conn->designation, &converted_designation) != 0) {
      sqli_raise(MSG_BAD_DATABASE_ENVIRONMENT);
      return -1;
    }
    // With a designation the name has kind 3 and carries the text; without one it keeps kind 7 and
    // no text.
    name = asf_name_spec{3, converted_designation};
  }
  // From here on every return must pass through this, as the converted designation is owned here.
  // It cannot be freed earlier because name points at it until the OPEN request is over.
  auto done = [&](int r) {
    std::free(converted_designation);
    return r;
  };

  char* dbpath = nullptr;
  if (sqli_dbpath_list(&name, &dbpath) != 0) return done(-1);
  sqli_env_list env{};
  rc = sqli_env_list_connect(&env, dbpath);
  std::free(dbpath);
  if (rc != 0) {
    sqli_raise(MSG_ALLOCATION_FAILED);
    return done(-1);
  }

  // The connect arguments.
  asf_login_args login{};
  char* login_database = nullptr;
  if (redirect) {
    login = *redirect;
    if (redirect->kind != ASF_CK_C) sqli_begin_request(state);
  } else {
    // An explicit connect is ASF_CK_CONNECT with or without a database. For "stores@lbserver" the
    // server is "lbserver", the database "stores" and the flags are LOGIN_BY_NAME. Only an
    // implicit one distinguishes a given database from none.
    login.kind = !implicit ? ASF_CK_CONNECT : database[0] ? ASF_CK_DATABASE : ASF_CK_NODB;
    login.flags = path_flag ? LOGIN_BY_PATH : LOGIN_BY_NAME;
    login.server = server[0] ? server : nullptr;
    if (database[0]) {
      if (to_database_codeset(database, &login_database) != 0) {
        sqli_env_list_free(&env);
        sqli_raise(MSG_ALLOCATION_FAILED);
        return done(-1);
      }
      login.database = login_database;
    }
  }

  // The connect information; the password lives in it for the request only.
  asf_connect_info info{};
  // The structure starts zeroed and the last byte is never written, so the service name stays
  // terminated even if it were cut.
  std::strncpy(info.service, tape ? kTapeService : kService, sizeof info.service - 1);
  // Writable copies for the non-const pointers in info; they must outlive the request.
  std::string version = kClientVersion, installation = kInstallation, protocol = kProtocol;
  info.version = version.data();
  info.installation = installation.data();
  info.protocol = protocol.data();
  std::string user = conn->user ? conn->user : "";
  std::string password = password_given ? password_given : "";
  info.identity.kind = conn->user ? 1 : 0;
  info.identity.user = conn->user ? user.data() : nullptr;
  // A password is passed only together with a user, and an empty one counts as none.
  info.identity.password = conn->user && !password.empty() ? password.data() : nullptr;
  info.ap_level = -1;
  info.sl_level = -1;

  asf_ctl& ctl = conn->stream->ctl;
  ctl.assoc = nullptr;
  ctl.mode = ASF_SYNC;
  ctl.timeout = sqli_connect_timeout_ms();
  asf_req req{};
  req.type = ASF_REQ_OPEN;
  asf_open_params& p = req.p.open;
  p.name = name;
  p.retry = sqli_connect_retries();
  p.state = reinterpret_cast<uint8_t*>(&conn->assoc_state);
  p.connect_info = &info;
  p.env = &env;
  p.option_count = 1;
  p.options = &login;
  int opened = run(&ctl, &req);
  // Wipes the local copy as soon as the request is over, before any of the error returns below.
  // The caller's text is not touched.
  explicit_bzero(password.data(), password.size());
  info.identity.password = nullptr;
  sqli_env_list_free(&env);
  std::free(login_database);
  // The connect time-out holds for the open alone; later requests on this stream wait without
  // limit.
  ctl.timeout = -1;
  asf_assoc* assoc = p.assoc ? p.assoc : ctl.assoc;
  // A refusal brings a connect reply with the reason, so it goes on to the reply check; other
  // failures are reported from the control block.
  if (opened != 0 && ctl.status != ASF_REFUSED) {
    report(ctl);
    ctl.assoc = nullptr;
    return done(-1);
  }
  // The reply is read first even when the open failed, because it stores the refusal's code. An
  // accepting reply does not rescue a failed open.
  if (sqli_connect_reply(p.response, state) != 0 || opened != 0) {
    if (opened == 0 && *state->sqlcode == 0) sqli_raise(MSG_BAD_MESSAGE_TYPE);
    abort_assoc(&ctl, assoc, SQLI_ASF_ABORT_FLAG);
    return done(-1);
  }
  ctl.assoc = assoc;
  return done(0);
}

int sqli_asf_info(sqli_connection* conn) {
  asf_ctl& ctl = conn->stream->ctl;
  asf_req req{};
  req.type = ASF_REQ_INFO;
  req.p.info.item = SQLI_ASF_INFO_CHOSEN_ENTRY;
  int32_t timeout = ctl.timeout;
  int rc = run(&ctl, &req);
  ctl.timeout = timeout;
  if (rc != 0) {
    report(ctl);
    return -1;
  }
  auto* const* entry = static_cast<asf_server_entry* const*>(req.p.info.value);
  if (!entry || !*entry || (*entry)->address.kind != 1) {
    sqli_raise(MSG_BAD_CONNECTION_KIND);
    return -1;
  }
  const asf_server_entry& e = **entry;
  const char* address = e.address.text ? e.address.text : "";
  std::free(conn->server_name);
  std::free(conn->host);
  conn->server_name = strdup(e.server ? e.server : "");
  // Keeps what stands before the first bar; an address without a bar is kept whole.
  conn->host = strndup(address, std::strcspn(address, "|"));
  // The comparison covers the whole type field, so a longer type that merely begins with vq is not
  // taken for 's'.
  conn->server_kind = std::strncmp(e.server_type, "vq", ASF_NAME8) == 0 ? 's' : 'o';
  if (!conn->server_name || !conn->host) {
    sqli_raise(MSG_ALLOCATION_FAILED);
    return -1;
  }
  return 0;
}

// Takes the association itself and a separate block, so the control block of the connection being
// interrupted is not disturbed.
int sqli_asf_interrupt(asf_assoc* assoc, sqli_client_state*) {
  asf_ctl ctl = own_ctl(assoc);
  asf_req req{};
  req.type = ASF_REQ_INTERRUPT;
  if (run(&ctl, &req) != 0) {
    report(ctl);
    return -1;
  }
  return 0;
}

int sqli_asf_release(sqli_connection* conn) {
  asf_ctl& ctl = conn->stream->ctl;
  asf_req req{};
  req.type = ASF_REQ_RELEASE;
  req.p.release.marker = -1;
  int rc = run(&ctl, &req);
  if (rc == 0) {
    ctl.assoc = nullptr;
    return 0;
  }
  // The release error is reported before the abort; the association is gone after either outcome,
  // and -1 only tells that the release failed.
  report(ctl);
  sqli_asf_abort(conn, SQLI_ASF_ABORT_FLAG);
  return -1;
}

void sqli_asf_abort(sqli_connection* conn, uint32_t flags) {
  abort_assoc(&conn->stream->ctl, conn->stream->ctl.assoc, flags);
}
