// Server resolution from the registry's sqlhosts rows and groups, and the
// verification of users: trusted users, hosts.equiv and .netrc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netassoc/netassoc.h"

// ---------------------------------------------------------------------------
// Server resolution.

// One sqlhosts row as the registry keeps it.
struct sqlh_row {
  char server[19];
  char nettype[17];
  char host[257];
  char service[129];
  char options[257];
};
// The rows come from the OS layer's registry; the rows' machine is
// QUORVANESQLHOSTS, and this machine when that one cannot be reached.
// A row: 0, or -1 when there is none.
int sqlh_registry_row(const char* server, sqlh_row* out);
// Up to *count member rows of a group row, *count set to the number read; 0,
// or -1 for none.
int sqlh_registry_members(const char* group, sqlh_row* rows, int32_t* count);
// Splits a name of kind 3 into database and server; 0 or -909/-906.
int asf_split_name(const char* text, char* db, std::size_t db_size, char* server,
                   std::size_t server_size, int* slashed);
int sqlh_parse_options(const char* protocol, const char* text, sqlh_options* out);
void sqlh_options_defaults(sqlh_options* o);
int asf_resolve_server(asf_ctl* ctl, int local_only, const asf_identity* identity,
                       const asf_name_spec* name, asf_server_list** out);

// ---------------------------------------------------------------------------
// User verification.

// What the transport proves about the peer.
struct asf_peer_cred {
  int32_t verified;  // uid is the kernel's word
  int32_t uid;
  int32_t confirmed;  // the host name is forward-confirmed
};
// The spare argument is the peer's asf_peer_cred (or none).
int asf_check_trusted_user(char* user, const char* password, const char* host,
                           const sqlh_options* options, int32_t* uid, int32_t* gid, char* text,
                           void* spare);
int asf_hosts_equiv_check(const char* user, const char* host, const sqlh_options* options);
// .netrc of the home directory; 0 when the machine was found, else -1. The
// login falls back to the default user.
int asf_netrc_lookup(const char* machine, const char* default_user, char* login,
                     std::size_t login_size, char* password, std::size_t password_size);
std::size_t asf_rtrim(char* text);
