// Stand-ins of services that land later in the lower libraries.
#include "sqltool/pending_services.h"

#include <cstring>
#include <string>

#include "oslib/oslib.h"
#include "sqlclient/sqlclient.h"

// Stand for sqli_set_deferred_prepare and sqli_set_autofree of the client,
// whose defaults are already these.
void tool_client_statement_defaults() {}

// Stand for the client's interrupt, busy test and disconnect: no request is
// ever in progress and no connection is open before those land.
int tool_client_interrupt() { return -1; }
int tool_client_busy() { return 0; }
int tool_client_disconnect_current() { return 0; }

bool tool_is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool tool_is_upper(int c) { return c >= 'A' && c <= 'Z'; }

int tool_to_lower(int c) { return tool_is_upper(c) ? c - 'A' + 'a' : c; }

// Stands for ident_quote of the value library.
bool tool_ident_quote(const char* name, char* out, std::size_t out_size) {
  std::string n(name);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  bool plain = !n.empty();
  for (std::size_t i = 0; i < n.size(); ++i) {
    char c = n[i];
    bool ok = (c >= 'a' && c <= 'z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
    if (!ok) plain = false;
  }
  std::string result;
  bool quote = qvn_getenv("DELIMIDENT") && (!plain || sqli_is_reserved_word(n.c_str()) == 0);
  if (quote) result.push_back('"');
  for (char c : n) {
    if (quote && c == '"') result.push_back('"');
    result.push_back(c);
  }
  if (quote) result.push_back('"');
  if (result.size() + 1 > out_size) return false;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

namespace {
int float_mask = -1;  // -1: the library's own default
}

// Stands for the value library's float display mask setting.
void tool_set_float_mask(int mask) { float_mask = mask; }
int tool_float_mask() { return float_mask; }
