// The marshal buffer, the export and import of an association's parameter
// records, and copying and freeing the records.
#pragma once

#include <cstdint>

#include "netassoc/asf_assoc.h"
#include "netassoc/netassoc.h"

struct asf_mbuf {
  uint32_t flags;
  int pool;
  unsigned char* base;
  int32_t size;
  int32_t used;
};
enum : uint32_t { ASF_MBUF_UNALIGNED = 1 };

asf_mbuf* asf_mbuf_new(uint32_t flags, int pool, unsigned char* base, int32_t size);
int asf_mbuf_free(asf_mbuf* mb);
unsigned char* asf_mbuf_reserve(asf_mbuf* mb, int32_t n, int32_t* offset);
unsigned char* asf_mbuf_put_str(asf_mbuf* mb, const char* text, int32_t* offset, int32_t* length);
char* asf_mbuf_get_str(asf_mbuf* mb, int32_t offset, int32_t* length, int advance);

// The parameter records of an association, by role.
struct asf_params {
  asf_connect_info* connect_info;
  asf_connect_data* connect_data;  // client: response; server/listener: arguments
  sqli_env_list* env;              // server/listener only
};
int asf_params_export(asf_mbuf* mb, int32_t role, const asf_params* records);
int asf_params_import(asf_mbuf* mb, int32_t role, asf_params* records);
int asf_peer_export(asf_mbuf* mb, const asf_peer_identity* peer);
int asf_peer_import(asf_mbuf* mb, asf_peer_identity* peer);

int asf_connect_info_free(int pool, asf_connect_info* ci);
int asf_login_args_free(int pool, asf_connect_data* cd);
int asf_connect_response_free(int pool, asf_connect_data* cd);
int asf_env_list_free(int pool, sqli_env_list* env);
int asf_client_info_free_texts(int pool, asf_client_info* ci);
int asf_server_entry_free(int pool, asf_server_entry* e, int free_entry);
asf_server_entry* asf_server_entry_copy(int pool, const asf_server_entry* e);
