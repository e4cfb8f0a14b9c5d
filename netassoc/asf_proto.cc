// The association protocol: the connection request and response over a new
// session, listen and accept, the final response, data, release and abort.
#include <cstring>
#include <vector>

#include "netassoc/asf_layer.h"
#include "netassoc/asf_wire.h"
#include "netassoc/csm.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kRequestSize = SL_MAX_MESSAGE;
constexpr char kVersion[] = "7.30.TC2  ";
constexpr int kRefusalWaitSeconds = 3;
constexpr uint32_t kCloseAbort = ASF_CLOSE_ABORT;
constexpr uint32_t kAbortFlags = static_cast<uint32_t>(ASF_REQ_ABORT) | kCloseAbort;

// asf_ap_state casts the proto1 block straight to this type with no size check at run time, so
// growth past the bound has to stop the build.
static_assert(sizeof(asf_proto_state) <= 512, "protocol state fits its block");
static_assert(sizeof(sl_session) <= 1024, "session record fits its block");

// A status of 0 keeps the one a lower layer has already put in ctl, and a state of -1 leaves the
// protocol state alone. The result is -1 so that callers can return this call directly.
int fail(asf_ctl* ctl, asf_proto_state* ps, int32_t status, int32_t state) {
  if (status != 0) ctl->status = status;
  if (ps && state >= 0) ps->state = state;
  return -1;
}

// These server types skip the login messages altogether: connect and listen go straight to the
// transport and record a peer_level of -1, which the later calls test for.
bool is_direct(const char* prefix) {
  return std::strncmp(prefix, "raw", ASF_NAME8) == 0 || std::strncmp(prefix, "dr", ASF_NAME8) == 0;
}

// The connect information a server answers with.
void server_info(asf_connect_info* sci, const asf_proto_state* ps) {
  // Eight bytes take in the seven letters and the closing NUL.
  std::memcpy(sci->service, "ruduvod", 8);
  // The version and protocol point at constants, so a record filled here is for writing a message
  // and must not be handed to asf_connect_info_free.
  sci->version = const_cast<char*>(kVersion);
  sci->protocol = const_cast<char*>("sqli");
  std::memcpy(sci->server_type, ps->server_type, ASF_NAME8);
  sci->ap_level = ps->ap_level;
  std::memcpy(sci->transport, ps->transport, ASF_NAME8);
  sci->sl_level = ps->sl_level;
}

// Keeps the values actually used for the connect in the state, since asf_client_connect puts the
// caller's own values back into ci before it returns.
void copy_block(asf_proto_state* ps, const asf_connect_info* ci) {
  std::memcpy(ps->server_type, ci->server_type, ASF_NAME8);
  ps->ap_level = ci->ap_level;
  std::memcpy(ps->transport, ci->transport, ASF_NAME8);
  ps->sl_level = ci->sl_level;
}

// Puts the transport name in place of the address's protocol part.
void overwrite_protocol(char* address, const char* transport) {
  if (address == nullptr) return;
  char* bar = std::strrchr(address, '|');
  if (bar == nullptr) return;
  char* part = bar + 1;
  std::size_t n = std::strlen(part);
  std::size_t m = strnlen(transport, ASF_NAME8);
  // The text is changed in place and cannot grow, so a longer name is cut to the old part's
  // length. With "h1|9088|soctcp", the name "abc" gives "h1|9088|abc", while a name of eight
  // letters keeps its first six.
  if (m > n) m = n;
  std::memcpy(part, transport, m);
  part[m] = '\0';
}

int session_class(const asf_login_args* args) {
  if (args == nullptr) return 1;
  if (args->kind == ASF_CK_NODB) return 4;
  if (args->kind == ASF_CK_LIST) return 2;
  // A connect that names no database falls in the same class as ASF_CK_NODB.
  if (args->kind == ASF_CK_CONNECT && (args->database == nullptr || args->database[0] == 0))
    return 4;
  return 1;
}

// Comparing eight bytes includes the NUL after the seven letters, so a longer name that merely
// begins this way does not match.
bool text_service(const char* service) {
  return std::strncmp(service, "ruduvod", 8) == 0 || std::strncmp(service, "srvqvrn", 8) == 0;
}

// The caller's records as they were before the connect.
struct saved_request {
  char server_type[ASF_NAME8];
  int32_t ap_level;
  char transport[ASF_NAME8];
  int32_t sl_level;
  asf_identity identity;
  char* server;
  char* database;
};

// The identity, server and database are saved as pointers, not as copied texts. The caller's texts
// must therefore stay allocated until restore has run.
void save(const asf_connect_info* ci, const asf_login_args* args, saved_request* s) {
  std::memcpy(s->server_type, ci->server_type, ASF_NAME8);
  s->ap_level = ci->ap_level;
  std::memcpy(s->transport, ci->transport, ASF_NAME8);
  s->sl_level = ci->sl_level;
  s->identity = ci->identity;
  s->server = args ? args->server : nullptr;
  s->database = args ? args->database : nullptr;
}

void restore(asf_connect_info* ci, asf_login_args* args, const saved_request* s) {
  std::memcpy(ci->server_type, s->server_type, ASF_NAME8);
  ci->ap_level = s->ap_level;
  std::memcpy(ci->transport, s->transport, ASF_NAME8);
  ci->sl_level = s->sl_level;
  ci->identity = s->identity;
  if (args) {
    args->server = s->server;
    args->database = s->database;
  }
}

// The first two bytes choose the decoder. Anything but the request or interim tag is taken as an
// older peer's reply and reported through code as ASF_MSG_REQUEST, so the connect then expects no
// final response. The caller still owns resp.
int read_response(asf_ctl* ctl, asf_proto_state* ps, asf_open_params* op, asf_peer_identity* peer,
                  unsigned char* resp, int32_t rlen, int32_t* code) {
  asf_connect_info* sci = nullptr;
  asf_connect_data* cd = nullptr;
  sqli_env_list* env = nullptr;
  int32_t level = 0;
  // A refusal noted by sl_open is set aside while the response is decoded, so that the decoder's
  // own status can be told from it, and is put back at the end.
  int32_t status = ctl->status;
  ctl->status = 0;
  // A response too short for a tag gives -1, which equals neither tag value and so goes to the
  // older form.
  int32_t first = rlen >= 2 ? bo::get_be16(resp) : -1;
  int r;
  if (first != ASF_MSG_REQUEST && first != ASF_MSG_INTERIM) {
    asf_cursor c{resp, rlen};
    ctl->status = status;
    r = asf_login_reply(ctl, ps->connect_kind, ASF_DIR_READ, &c, &level, &sci, &cd, &env,
                        &peer->client, &ps->repr);
    first = ASF_MSG_REQUEST;
  } else {
    asf_cursor c{resp + 2, rlen - 2};
    r = asf_login_binary(ctl, ASF_DIR_READ, &c, &level, &sci, &cd, &env, &peer->client, &ps->repr);
  }
  *code = first;
  if (r != 0) {
    // An older peer's refusal fails the read but carries its response.
    if (ctl->status != ASF_REFUSED || cd == nullptr) {
      asf_login_outputs_free(&sci, &cd, &env, nullptr);
      return -1;
    }
    ctl->status = 0;
  }
  // The outputs of an earlier connect are released before the new ones take their place; from here
  // on op owns all three records.
  asf_open_outputs_free(op);
  op->server_info = sci;
  op->server_env = env;
  op->response = cd;
  ps->peer_level = level;
  if (status != 0) ctl->status = status;
  return 0;
}

// One message as one data buffer of the session.
int send_as_data(asf_ctl* ctl, const unsigned char* msg, int32_t len) {
  asf_assoc* a = ctl->assoc;
  asf_buf* b = nullptr;
  if (asf_buf_take(a, ASF_BUF_SEND, &b) != 0) {
    ctl->status = -25567;
    return -1;
  }
  // The taken buffer arrives with len as the room it offers. A message that does not fit sends the
  // buffer back to the association, and one that fits replaces len with its own length.
  if (len > b->len) {
    asf_buf_put(a, ASF_BUF_SEND, b);
    ctl->status = ASF_E_PROTOCOL;
    return -1;
  }
  std::memcpy(b->pos, msg, static_cast<std::size_t>(len));
  b->len = len;
  return sl_send_data(ctl, b);
}

}  // namespace

// Sends the server's interim response, the step between accepting a request and asf_ap_respond. It
// carries the server's information without connect data, and leaves the state in which
// asf_ap_respond builds a final message instead of a single response.
int asf_ap_authenticate(asf_ctl* ctl) {
  asf_proto_state* ps = asf_ap_state(ctl->assoc);
  if (ps == nullptr) return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  // take_request puts peers below level 61 in this state, as they get a single response. They have
  // their own status, and the state is kept so that asf_ap_respond can still follow.
  if (ps->state == ASF_AP_ST_TO_RESPOND) return fail(ctl, nullptr, -25564, -1);
  if (ps->state != ASF_AP_ST_TO_AUTHENTICATE) return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  if (ps->peer_level == -1) {
    ps->state = ASF_AP_ST_DATA;
    return 0;
  }
  asf_connect_info sci{};
  server_info(&sci, ps);
  std::vector<unsigned char> msg(kRequestSize);
  bo::put_be16(msg.data(), ASF_MSG_INTERIM);
  // The four bytes held back are the tag in front and the end tag behind. A body of 100 bytes puts
  // the end tag at offset 102 and makes a message of 104.
  asf_cursor c{msg.data() + 2, kRequestSize - 4};
  asf_connect_info* cip = &sci;
  asf_connect_data* cdp = nullptr;
  sqli_env_list* env = nullptr;
  int32_t level = ps->ap_level;
  if (asf_login_binary(ctl, ASF_DIR_WRITE, &c, &level, &cip, &cdp, &env, nullptr, nullptr) != 0)
    return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
  int32_t len = 2 + c.len;
  bo::put_be16(msg.data() + len, ASF_TAG_END);
  len += 2;
  ps->state = ASF_AP_ST_SENDING_INTERIM;
  if (sl_send(ctl, 1, 0, msg.data(), len) != 0) return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
  ps->state = ASF_AP_ST_INTERIM_SENT;
  return 0;
}

// Must follow a connect that got an interim response, as no other outcome of asf_client_connect
// leaves the awaiting state. The message is gathered whole, decoded, and its connect data replaces
// the response kept in op.
int asf_ap_final_response(asf_ctl* ctl, asf_open_params* op, asf_peer_identity* peer) {
  asf_proto_state* ps = asf_ap_state(ctl->assoc);
  if (ps == nullptr || ps->state != ASF_AP_ST_AWAITING_FINAL)
    return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  if (ps->peer_level == -1) {
    ps->state = ASF_AP_ST_DATA;
    return 0;
  }
  asf_buf* b = nullptr;
  ps->state = ASF_AP_ST_DATA;  // the session's receive
  // One message: a module may hand it over in parts.
  std::vector<unsigned char> m;
  // The parts are joined until the session reports none pending. Gathering also stops once the
  // total passes kRequestSize, so a peer that keeps sending cannot make the vector grow without
  // end.
  do {
    if (sl_recv(ctl, &b) != 0) return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
    m.insert(m.end(), b->pos, b->pos + b->len);
  } while (csm_recv_pending(ctl) && m.size() <= static_cast<std::size_t>(kRequestSize));
  int32_t n = static_cast<int32_t>(m.size());
  // The header is the final tag and a two-byte refusal flag, just as asf_ap_respond writes them,
  // and the body starts at offset 4.
  if (n < 4 || bo::get_be16(m.data()) != ASF_MSG_FINAL)
    return fail(ctl, ps, ASF_E_PROTOCOL, ASF_AP_ST_BROKEN);
  bool refused = bo::get_be16(m.data() + 2) != 0;
  asf_cursor c{m.data() + 4, n - 4};
  asf_connect_info* sci = nullptr;
  asf_connect_data* cd = nullptr;
  sqli_env_list* env = nullptr;
  int32_t level = 0;
  if (asf_login_binary(ctl, ASF_DIR_READ, &c, &level, &sci, &cd, &env, &peer->client, &ps->repr) !=
      0)
    return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
  // The interim response already supplied the server's information and environment, so these
  // second copies are dropped and op keeps the first.
  asf_connect_info_free(OSL_POOL_ASSOC, sci);
  asf_env_list_free(OSL_POOL_ASSOC, env);
  asf_connect_data_free(OSL_POOL_ASSOC, op->response);
  op->response = cd;
  // The message itself was read in full, so op->response stays filled for the caller to inspect
  // even though the call fails.
  if (refused) {
    ps->state = ASF_AP_ST_BROKEN;
    ctl->status = ASF_REFUSED;
    if (cd && cd->kind == ASF_CD_RESPONSE && cd->record) {
      auto* rs = static_cast<asf_connect_response*>(cd->record);
      if (rs->kind == ASF_RESP_STATUS) ctl->os_error = rs->error;
    }
    return -1;
  }
  return 0;
}

// Each entry point gets its state through here: null means that the association is invalid or has
// no protocol block, for example after a release has freed it.
asf_proto_state* asf_ap_state(asf_assoc* a) {
  if (!asf_assoc_valid(a) || a->proto1 == nullptr) return nullptr;
  return static_cast<asf_proto_state*>(a->proto1);
}

// Fills the gaps in the caller's request from the target, opens the session with the encoded
// login, and reads the answer into op. On success the state is data, or awaiting the final
// response when the peer sent an interim one.
int asf_client_connect(asf_ctl* ctl, asf_server_entry* target, asf_open_params* op,
                       asf_client_info* own, asf_peer_identity* peer, asf_assoc* share) {
  ctl->status = 0;
  ctl->os_error = 0;
  asf_connect_info* ci = op ? op->connect_info : nullptr;
  if (ci == nullptr) return fail(ctl, nullptr, ASF_E_BADARG, -1);
  auto* args = static_cast<asf_login_args*>(op->options);
  saved_request saved;
  save(ci, args, &saved);
  // From here on ci and args borrow texts owned by target, so each return has to pass through
  // this. Without it the caller would later free the target's texts as its own.
  auto done = [&](int r) {
    restore(ci, args, &saved);
    return r;
  };
  // An empty name or a level of -1 means that the caller made no choice.
  if (ci->server_type[0] == 0) pw_copy_name(ci->server_type, ASF_NAME8, target->server_type);
  if (ci->ap_level == -1) ci->ap_level = ASF_DEFAULT_AP_LEVEL;
  if (ci->transport[0] == 0) pw_copy_name(ci->transport, ASF_NAME8, target->protocol);
  if (ci->sl_level == -1) ci->sl_level = 1;
  // The identity is taken over whole when its kind or password is missing, so the caller's user
  // name is not paired with the target's password. A target kind of 17 is sent as 1.
  if (ci->identity.kind == 0 || ci->identity.password == nullptr) {
    ci->identity.kind = target->identity.kind == 17 ? 1 : target->identity.kind;
    ci->identity.user = target->identity.user;
    ci->identity.password = target->identity.password;
  }
  if (args) {
    args->server = target->server;
    args->database = target->database;
  }
  if (asf_proto_block_new(ctl, 1, ci->server_type, ci->transport) != 0)
    return done(fail(ctl, nullptr, ASF_E_BADASSOC, -1));
  asf_proto_state* ps = asf_ap_state(ctl->assoc);
  *ps = asf_proto_state{};
  ps->state = ASF_AP_ST_OPENING;
  ps->connect_kind = args ? args->kind : -1;
  copy_block(ps, ci);
  // This changes the target's own address text, and restore does not undo it.
  overwrite_protocol(target->address.text, ci->transport);

  if (is_direct(ci->server_type)) {
    if (asf_transport_open(ctl, target) != 0) return done(fail(ctl, ps, 0, ASF_AP_ST_BROKEN));
    ps->state = ASF_AP_ST_DATA;
    ps->peer_level = -1;
    return done(0);
  }
  std::vector<unsigned char> req(kRequestSize);
  // The wrapper lives on the stack and merely points at the caller's arguments, so it must not go
  // to asf_connect_data_free.
  asf_connect_data cd{ASF_CD_ARGS, args};
  asf_connect_data* cdp = args ? &cd : nullptr;
  sqli_env_list* env = op->env;
  int32_t level = ci->ap_level;
  int32_t form;
  int32_t len = 0;
  int r;
  // The text form needs login arguments, one of the two known service names and contents that do
  // not call for the binary form; everything else goes out as tagged binary.
  if (args && text_service(ci->service) && !asf_login_needs_binary(ci, args, env)) {
    form = SL_FORM_TEXT;
    asf_cursor c{req.data(), kRequestSize};
    r = asf_login_text(ctl, ASF_DIR_WRITE, &c, &level, &ci, &cdp, &env, own, nullptr);
    len = c.len;
  } else {
    form = SL_FORM_BINARY;
    bo::put_be16(req.data(), ASF_MSG_REQUEST);
    asf_cursor c{req.data() + 2, kRequestSize - 4};
    r = asf_login_binary(ctl, ASF_DIR_WRITE, &c, &level, &ci, &cdp, &env, own, nullptr);
    len = c.len + 2;
    if (r == 0) bo::put_be16(req.data() + len, ASF_TAG_END);
    len += 2;
  }
  if (r != 0) {
    // The encoded request can hold the password, so the bytes are wiped before the vector gives
    // its memory back. The path after sl_open does the same.
    explicit_bzero(req.data(), req.size());
    return done(fail(ctl, ps, 0, ASF_AP_ST_BROKEN));
  }
  unsigned char* resp = nullptr;
  int32_t rlen = 0;
  r = sl_open(ctl, form, session_class(args), target, ci->ap_level, req.data(), len, &resp, &rlen,
              share);
  explicit_bzero(req.data(), req.size());
  // A refusal is not the end here: the peer's response still has to be read so that the caller
  // learns the reason.
  if (r != 0 && ctl->status != ASF_REFUSED) {
    if (ctl->status == ASF_E_CONNECT && args && args->server && args->server[0])
      std::snprintf(ctl->message, ASF_MESSAGE_LEN, "%s", args->server);
    osl_free(OSL_POOL_ASSOC, resp);
    return done(-1);
  }
  int32_t code = 0;
  r = read_response(ctl, ps, op, peer, resp, rlen, &code);
  osl_free(OSL_POOL_ASSOC, resp);
  if (r != 0) return done(fail(ctl, ps, 0, ASF_AP_ST_BROKEN));
  // read_response has put the refusal status back by now. The call fails, but op keeps the decoded
  // response, and the error in a status record is copied to os_error.
  if (ctl->status == ASF_REFUSED) {
    ps->state = ASF_AP_ST_BROKEN;
    if (op->response && op->response->kind == ASF_CD_RESPONSE && op->response->record) {
      auto* rs = static_cast<asf_connect_response*>(op->response->record);
      if (rs->kind == ASF_RESP_STATUS) ctl->os_error = rs->error;
    }
    return done(-1);
  }
  // After an interim response asf_ap_final_response has to run before asf_ap_send or asf_ap_recv,
  // which insist on the data state.
  ps->state = code == ASF_MSG_INTERIM ? ASF_AP_ST_AWAITING_FINAL : ASF_AP_ST_DATA;
  return done(0);
}

int asf_ap_listen(asf_ctl* ctl, asf_listen_params* lp, asf_server_entry* entry) {
  // With the ASF_F_LOCKED bit masked off, the flags must be empty, unless the whole word is
  // exactly 3.
  uint32_t kind = lp->flags & ~ASF_F_LOCKED;
  if (kind != 0 && lp->flags != 3) return fail(ctl, nullptr, ASF_E_NOGLOBAL, -1);
  if (asf_proto_block_new(ctl, 0, entry->server_type, entry->protocol) != 0)
    return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  asf_proto_state* ps = asf_ap_state(ctl->assoc);
  *ps = asf_proto_state{};
  ps->state = ASF_AP_ST_LISTENING;
  pw_copy_name(ps->server_type, ASF_NAME8, entry->server_type);
  pw_copy_name(ps->transport, ASF_NAME8, entry->protocol);
  ps->ap_level = ASF_DEFAULT_AP_LEVEL;
  ps->sl_level = 1;
  overwrite_protocol(entry->address.text, ps->transport);
  if (is_direct(ps->server_type)) {
    // asf_server_accept copies the listener's state into the new association, so this mark makes
    // accepted associations direct as well.
    ps->peer_level = -1;
    if (asf_transport_listen(ctl, 0, entry) != 0) return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
    return 0;
  }
  if (sl_listen(ctl, entry, ps->ap_level) != 0) return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
  return 0;
}

namespace {

// The connection request read from the peer: its login checked and taken
// apart into the accept's outputs. Frees req and report.
int take_request(asf_ctl* ctl, asf_assoc* na, asf_accept_params* ap, asf_peer_identity* peer,
                 unsigned char* req, int32_t len, asf_peer_addr* report) {
  asf_proto_state* ps = asf_ap_state(na);
  auto free_report = [&]() {
    asf_peer_addr_free(report);
    report = nullptr;
  };
  int32_t level = 0;
  asf_connect_info* ci = nullptr;
  asf_connect_data* cd = nullptr;
  sqli_env_list* env = nullptr;
  int r;
  ctl->status = 0;
  // Two forms are told apart by their opening bytes: the request tag followed by a body kind, or
  // the service name with a trailing space. Anything else is a protocol error.
  if (len >= 4 && bo::get_be16(req) == ASF_MSG_REQUEST) {
    if (bo::get_be16(req + 2) != ASF_KIND_BODY) {
      r = -1;
      ctl->status = ASF_E_PROTOCOL;
    } else {
      // The cursor steps over the request tag alone; the kind word checked above is still part of
      // what asf_login_binary reads.
      asf_cursor c{req + 2, len - 2};
      r = asf_login_binary(ctl, ASF_DIR_READ, &c, &level, &ci, &cd, &env, &peer->client, &ps->repr);
    }
  } else if (len >= 8 && std::memcmp(req, "ruduvod ", 8) == 0) {
    asf_cursor c{req, len};
    r = asf_login_text(ctl, ASF_DIR_READ, &c, &level, &ci, &cd, &env, &peer->client, &ps->repr);
  } else {
    r = -1;
    ctl->status = ASF_E_PROTOCOL;
  }
  // The request can carry the peer's password, so it is wiped before it is freed, whether or not
  // the decoding worked.
  explicit_bzero(req, static_cast<std::size_t>(len));
  osl_free(OSL_POOL_ASSOC, req);
  if (r != 0) {
    free_report();
    return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
  }
  ps->peer_level = level;
  // The host is the transport's word for the peer, never the peer's own.
  osl_free(OSL_POOL_ASSOC, peer->client.host);
  peer->client.host = nullptr;
  if (report && report->item.text) {
    char host[256];
    std::snprintf(host, sizeof host, "%s", report->item.text);
    char* bar = std::strchr(host, '|');
    if (bar) *bar = '\0';
    // For kind 8 with an empty first part, the second part is used: "|h1|x" gives "h1".
    if (host[0] == 0 && report->item.kind == 8 && bar) {
      std::snprintf(host, sizeof host, "%s", std::strchr(report->item.text, '|') + 1);
      bar = std::strchr(host, '|');
      if (bar) *bar = '\0';
    }
    if (host[0]) peer->client.host = asf_strdup(OSL_POOL_ASSOC, host);
    // The credentials come from the transport's report too, and must be copied before the report
    // is freed below.
    ps->cred = {report->verified, report->peer_uid, report->confirmed};
  }
  if (peer->client.host == nullptr)
    peer->client.host = asf_strdup(OSL_POOL_ASSOC, "<UNKNOWN-HOST>");
  free_report();
  // The decoded records now belong to the accept parameters.
  ap->connect_info = ci;
  ap->env = env;
  ap->connect_data = cd;
  ps->connect_kind = cd && cd->kind == ASF_CD_ARGS && cd->record
                         ? static_cast<asf_login_args*>(cd->record)->kind
                         : -1;
  // A peer at level 61 or above can be sent an interim response first; one at level 60 goes
  // straight to the single response.
  ps->state = level >= 61 ? ASF_AP_ST_TO_AUTHENTICATE : ASF_AP_ST_TO_RESPOND;
  return 0;
}

}  // namespace

int asf_server_accept(asf_ctl* ctl, asf_assoc* na, asf_accept_params* ap, asf_peer_identity* peer) {
  asf_proto_state* lps = asf_ap_state(ctl->assoc);
  if (lps == nullptr) return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  // ctl stays on the listener while the new association gets its block, so the block is made
  // through a copy of ctl that points at na. A status set in that copy is lost, which is why the
  // failure sets its own.
  asf_ctl nctl = *ctl;
  nctl.assoc = na;
  if (asf_proto_block_new(&nctl, 1, lps->server_type, lps->transport) != 0)
    return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  asf_proto_state* ps = asf_ap_state(na);
  *ps = *lps;
  ps->state = ASF_AP_ST_ACCEPTING;
  // Cleared first, because a direct accept and one whose request comes later both return without
  // filling them.
  ap->connect_info = nullptr;
  ap->env = nullptr;
  ap->connect_data = nullptr;
  asf_peer_addr* report = nullptr;
  auto free_report = [&]() {
    asf_peer_addr_free(report);
    report = nullptr;
  };
  // A direct peer sends no login, so the association is ready for asf_ap_respond at once and the
  // outputs stay null.
  if (lps->peer_level == -1) {
    if (asf_transport_accept(ctl, na, &report) != 0) return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
    ps->state = ASF_AP_ST_TO_RESPOND;
    ps->peer_level = -1;
    free_report();
    return 0;
  }
  unsigned char* req = nullptr;
  int32_t len = 0;
  bool later = (ap->flags & ASF_F_REQUEST_LATER) != 0;
  if ((later ? sl_accept_begin : sl_accept)(ctl, na, &req, &len, &report) != 0) {
    free_report();
    return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
  }
  if (req == nullptr) {
    // The request is read by asf_server_accept_request.
    sl_get(na)->accept_peer = report;
    return 0;
  }
  return take_request(ctl, na, ap, peer, req, len, report);
}

// Both layers have to agree that a request is outstanding: the protocol is still accepting, and
// the session has been accepted but not yet read from.
bool asf_server_request_pending(asf_assoc* na) {
  asf_proto_state* ps = asf_ap_state(na);
  sl_session* s = sl_get(na);
  return ps != nullptr && s != nullptr && ps->state == ASF_AP_ST_ACCEPTING &&
         s->state == SL_ST_ACCEPTED;
}

// Gives up on a request that was to be read later. Marking both layers broken makes
// asf_server_accept_request fail and a second drop do nothing; the transport is not closed here.
void asf_server_request_drop(asf_assoc* na) {
  if (!asf_server_request_pending(na)) return;
  sl_session* s = sl_get(na);
  asf_peer_addr_free(s->accept_peer);
  s->accept_peer = nullptr;
  s->state = SL_ST_BROKEN;
  asf_ap_state(na)->state = ASF_AP_ST_BROKEN;
}

int asf_server_accept_request(asf_ctl* ctl, asf_accept_params* ap, asf_peer_identity* peer,
                              int32_t ms) {
  asf_assoc* na = ctl->assoc;
  if (!asf_server_request_pending(na)) return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  asf_proto_state* ps = asf_ap_state(na);
  sl_session* s = sl_get(na);
  asf_peer_addr* report = s->accept_peer;
  // The report leaves the session before the read, so it has one owner: it is freed below when the
  // read fails, and by take_request otherwise.
  s->accept_peer = nullptr;
  unsigned char* req = nullptr;
  int32_t len = 0;
  if (sl_accept_request(ctl, &req, &len, report, ms) != 0) {
    asf_peer_addr_free(report);
    return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
  }
  return take_request(ctl, na, ap, peer, req, len, report);
}


// Sends the server's answer, in one of three shapes: the older reply, a single tagged response, or
// the final message after an interim one. On acceptance the association moves on to data.
int asf_ap_respond(asf_ctl* ctl, asf_respond_params* rp, asf_client_info* own) {
  asf_assoc* a = ctl->assoc;
  asf_proto_state* ps = asf_ap_state(a);
  if (ps == nullptr || (ps->state != ASF_AP_ST_TO_AUTHENTICATE &&
                        ps->state != ASF_AP_ST_INTERIM_SENT && ps->state != ASF_AP_ST_TO_RESPOND))
    return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  bool refuse = rp->kind == ASF_REFUSED;
  // Accepting needs the low bit of verified to be set beforehand, while a refusal may be sent
  // without it.
  if (!refuse && !(ps->verified & 1)) return fail(ctl, nullptr, ASF_E_NOIDENT, -1);
  if (ps->peer_level == -1) {
    ps->state = ASF_AP_ST_DATA;
    return 0;
  }
  asf_connect_info sci{};
  server_info(&sci, ps);
  std::vector<unsigned char> msg(kRequestSize);
  asf_connect_info* cip = &sci;
  asf_connect_data* cdp = rp->data;
  sqli_env_list* env = nullptr;
  int32_t len = 0;
  int32_t level = ps->ap_level;
  int32_t type = 1;
  int r;
  // A peer at level 59 gets the older reply, which cannot be built without a response record; one
  // at level 60 gets the tagged binary form.
  if (ps->peer_level < 60) {
    if (cdp == nullptr || cdp->kind != ASF_CD_RESPONSE)
      return fail(ctl, nullptr, ASF_E_OLDREPLY, -1);
    auto* rs = static_cast<asf_connect_response*>(cdp->record);
    // A list of names, or a connect made without a database or for a list, is sent as type 2
    // instead of 1.
    if ((rs && rs->kind == ASF_RESP_NAMES) || ps->connect_kind == ASF_CK_NODB ||
        ps->connect_kind == ASF_CK_LIST)
      type = 2;
    asf_cursor c{msg.data(), kRequestSize};
    r = asf_login_reply(ctl, ps->connect_kind, ASF_DIR_WRITE, &c, &level, &cip, &cdp, &env, own,
                        nullptr);
    len = c.len;
  } else {
    int32_t off = 0;
    if (ps->state == ASF_AP_ST_INTERIM_SENT) {
      bo::put_be16(msg.data(), ASF_MSG_FINAL);
      // In a final message the refusal travels in this flag, because the message goes out as plain
      // session data. The other shapes pass it as an argument to sl_send.
      bo::put_be16(msg.data() + 2, refuse ? 1 : 0);
      off = 4;
    } else {
      bo::put_be16(msg.data(), ASF_MSG_REQUEST);
      off = 2;
    }
    asf_cursor c{msg.data() + off, kRequestSize - off - 2};
    r = asf_login_binary(ctl, ASF_DIR_WRITE, &c, &level, &cip, &cdp, &env, own, nullptr);
    len = off + c.len;
    if (r == 0) bo::put_be16(msg.data() + len, ASF_TAG_END);
    len += 2;
  }
  if (r != 0) return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
  if (ps->state == ASF_AP_ST_INTERIM_SENT) {
    // After the interim response the session carries data.
    ps->state = ASF_AP_ST_SENDING_FINAL;
    if (send_as_data(ctl, msg.data(), len) != 0) return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
  } else {
    ps->state = ASF_AP_ST_RESPONDING;
    if (sl_send(ctl, type, refuse ? 1 : 0, msg.data(), len) != 0)
      return fail(ctl, ps, 0, ASF_AP_ST_BROKEN);
  }
  if (refuse) {
    // The answer is already on its way; the calling thread then blocks for 3 seconds before the
    // session is aborted. The call returns 0, as the refusal was sent, though the association is
    // broken afterwards.
    pw_clock()->sleep_ms(kRefusalWaitSeconds * 1000);
    sl_release(ctl, kAbortFlags, nullptr);
    ps->state = ASF_AP_ST_BROKEN;
    return 0;
  }
  ps->state = ASF_AP_ST_DATA;
  return 0;
}

// Ends the association either in order, which needs the data state, or by an abort, which works in
// whatever state the block is in. Both paths finish by closing the transport and, on success,
// freeing the protocol block.
int asf_ap_release(asf_ctl* ctl, uint32_t type, asf_release_params* rp) {
  asf_assoc* a = ctl->assoc;
  asf_proto_state* ps = asf_ap_state(a);
  bool abort = type == ASF_REQ_ABORT;
  if (ps == nullptr) {
    // Nothing was set up: an abort has nothing to end.
    if (abort) return 0;
    return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  }
  int r = 0;
  if (ps->peer_level == -1) {
    ps->state = ASF_AP_ST_RELEASED;
    if (a->transport) asf_transport_close(ctl, abort ? kCloseAbort : 0u);
  } else if (abort) {
    // An abort after an earlier release does not repeat the session's part, but still goes on to
    // close the transport and free the block.
    if (ps->state != ASF_AP_ST_RELEASED) {
      ps->state = ASF_AP_ST_RELEASED;
      r = sl_release(ctl, kAbortFlags, nullptr);
    }
  } else if (ps->state == ASF_AP_ST_DATA) {
    ps->state = ASF_AP_ST_RELEASED;
    // The caller's buffer goes along as the last data when the marker of -1 says that the buf
    // field is in use.
    asf_buf* last = rp && rp->marker == -1 ? rp->buf : nullptr;
    r = sl_release(ctl, ASF_REQ_RELEASE, last);
  } else if (ps->state == ASF_AP_ST_BROKEN) {
    // A broken association cannot be released in order. The block is kept, so the caller has to
    // follow up with an abort to free it.
    ctl->status = ASF_ABORTED;
    return -1;
  } else {
    return fail(ctl, nullptr, ASF_E_BADARG, -1);
  }
  if (a->transport) asf_transport_close(ctl, ASF_CLOSE_ABORT);
  // After a failed release the block stays, in the released state. A later abort then skips
  // sl_release, keeps r at 0 and frees it here.
  if (r == 0) asf_proto_block_free(a);
  return r;
}

int asf_ap_send(asf_ctl* ctl, asf_send_params* sp) {
  asf_assoc* a = ctl->assoc;
  asf_proto_state* ps = asf_ap_state(a);
  if (ps == nullptr || ps->state != ASF_AP_ST_DATA) return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  if (sp->marker != -1 || sp->buf == nullptr) return fail(ctl, nullptr, ASF_E_BADARG, -1);
  // An empty buffer sends nothing; it is put back if the send slot is free, so that the next send
  // can take it.
  if (sp->buf->len == 0) {
    if (a->bufs[ASF_SLOT_SEND] == nullptr) asf_buf_put(a, ASF_BUF_SEND, sp->buf);
    return 0;
  }
  if (ps->peer_level == -1) {
    // The slot lets go of the buffer while the transport has it. It goes back afterwards if the
    // slot is still empty, even when the send failed.
    if (a->bufs[ASF_SLOT_SEND] == sp->buf) a->bufs[ASF_SLOT_SEND] = nullptr;
    int r = asf_transport_send(ctl, sp->buf);
    if (a->bufs[ASF_SLOT_SEND] == nullptr) asf_buf_put(a, ASF_BUF_SEND, sp->buf);
    return r;
  }
  return sl_send_data(ctl, sp->buf);
}

int asf_ap_recv(asf_ctl* ctl, asf_send_params* sp) {
  asf_proto_state* ps = asf_ap_state(ctl->assoc);
  if (ps == nullptr || ps->state != ASF_AP_ST_DATA) return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  asf_buf* buf = nullptr;
  int r;
  if (ps->peer_level == -1) {
    // The driver hands out the slot's buffer: it goes back, the caller gets a view.
    asf_assoc* a = ctl->assoc;
    sl_session* s = sl_get(a);
    r = asf_transport_recv(ctl, &buf);
    if (r == 0) {
      // The view takes over the position and length before the buffer's own length is set to 0. It
      // sits in the session and shares the buffer's memory, so the next direct receive overwrites
      // it.
      s->desc = {buf->pos, buf->len, -1, buf->base, buf->size, a->header_room};
      if (a->bufs[ASF_SLOT_RECV] == nullptr) asf_buf_put(a, ASF_BUF_RECV, buf);
      buf->len = 0;
      buf = &s->desc;
    }
  } else {
    r = sl_recv(ctl, &buf);
  }
  // A marker of -1 tells the caller that buf is filled in; on failure it gets 0 and a null buffer.
  sp->marker = r == 0 ? -1 : 0;
  sp->buf = r == 0 ? buf : nullptr;
  return r;
}

int asf_ap_interrupt(asf_ctl* ctl) {
  asf_proto_state* ps = asf_ap_state(ctl->assoc);
  if (ps == nullptr || ps->state != ASF_AP_ST_DATA) return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  return sl_interrupt(ctl);
}

int asf_ap_info(asf_ctl* ctl, asf_info_params* ip) {
  asf_assoc* a = ctl->assoc;
  asf_proto_state* ps = asf_ap_state(a);
  if (ps == nullptr) return fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  // Item 2 is answered from the protocol state. The pointer leads into the block itself, so it is
  // good until asf_ap_release frees that.
  if (ip->item == 2) {
    ip->value = &ps->server_type;
    return 0;
  }
  // Succeeds without touching ip->value, so the caller sees whatever it had put there. Other items
  // go on to the session layer.
  if (ip->item == 258) return 0;
  return sl_info(ctl, ip);
}
