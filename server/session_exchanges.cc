// Connect-time exchanges and what the server tells about itself: the version
// text (53), the client's environment (81/6), the server's properties (81/1),
// the transaction check (84) and the database list (26).
#include <cctype>

#include "server/session_handlers.h"

namespace {

// The first flag word of the properties tells of the current database and
// the server kind; the second of the server's features (none claimed yet).
enum : int32_t { PROP_LOGGING = 0x1, PROP_TRANSACTIONS = 0x2, PROP_ANSI = 0x4, PROP_FULL = 0x8 };

// "9.40.UC2" is 940: the major number times 100 and the minor number.
int32_t version_number(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  int32_t major = 0, minor = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && major < 1000)
    major = major * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') ++i;
  for (int k = 0; k < 2 && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
       ++k)
    minor = minor * 10 + (text[i++] - '0');
  return major * 100 + minor;
}

}  // namespace

void qvs_h_version(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_put_version(out, s->shared->version);
}

void qvs_h_environment(qvs_session* s, const qvs_message& m, qvs_out*) {
  for (const qvs_env_pair& p : m.env) s->env[p.name] = p.value;
  if (s->engine != nullptr) qvs_engine_ctx(s->engine)->env = s->env;
  qvs_session_use_env(s);
}

void qvs_h_xact_check(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_put_xact(out, s->xact_open);
}

void qvs_h_dblist(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_put_dblist(out, qvs_db_list(&s->shared->store));
}

void qvs_put_server_properties(qvs_session* s, qvs_out* out) {
  int32_t first = 0;
  if (s->db_open && qvs_db_logged(s->db)) first |= PROP_LOGGING | PROP_TRANSACTIONS;
  if (s->db_open && s->db.logging == QVS_LOG_ANSI) first |= PROP_ANSI;
  if (s->shared->store.kind == QVS_KIND_FULL) first |= PROP_FULL;
  qvs_put_properties(out, version_number(s->shared->version), "qvserver", first, 0);
}
