// The codecs of the connection request and response: the binary body, the
// text form, the kind-109 packet, the connect options and the reply of the
// older level.
#pragma once

#include <cstdint>

#include "netassoc/netassoc.h"

enum : int32_t {
  ASF_DIR_WRITE = 1,
  ASF_DIR_READ = 0,
  ASF_MSG_REQUEST = 100,
  ASF_MSG_INTERIM = 110,
  ASF_MSG_FINAL = 111,
  ASF_KIND_BODY = 101,
  ASF_KIND_PACKET = 109,
  ASF_TAG_END = 127,
  ASF_DEFAULT_AP_LEVEL = 61,
  ASF_MAX_TEXT_ARGS = 49,
};

// The data representation the peers agree on.
struct asf_data_repr {
  int32_t sizes[3];
  int32_t float_format;
  int32_t float_format_copy;
  int32_t zero;
};

// A codec's view of a buffer: current position and length.
struct asf_cursor {
  unsigned char* pos;
  int32_t len;
};

// Fields of the kind-109 packet besides the binary body's records.
struct asf_packet_fields {
  int32_t level;
  int32_t kind;
  uint32_t flags;
  char* server;
};

int asf_b64_encode(const unsigned char* bytes, char* text, int32_t n);
int asf_b64_decode(const char* text, unsigned char* bytes, int32_t n);

int asf_login_binary(asf_ctl* ctl, int dir, asf_cursor* buf, int32_t* level, asf_connect_info** ci,
                     asf_connect_data** cd, sqli_env_list** env, asf_client_info* ident,
                     asf_data_repr* repr);
int asf_login_text(asf_ctl* ctl, int dir, asf_cursor* buf, int32_t* level, asf_connect_info** ci,
                   asf_connect_data** cd, sqli_env_list** env, asf_client_info* ident,
                   asf_data_repr* repr);
int asf_login_packet_codec(asf_ctl* ctl, int dir, asf_cursor* buf, int32_t* packet_kind,
                           asf_packet_fields* fields, int32_t* level, asf_connect_info** ci,
                           asf_connect_data** cd, sqli_env_list** env, asf_client_info* ident,
                           asf_data_repr* repr);
int asf_login_options_codec(asf_ctl* ctl, int dir, unsigned char** cursor, int32_t* pos,
                            int32_t limit, asf_connect_data** cd, sqli_env_list** env,
                            asf_client_info* ident);
int asf_login_reply(asf_ctl* ctl, int32_t connect_kind, int dir, asf_cursor* buf, int32_t* level,
                    asf_connect_info** ci, asf_connect_data** cd, sqli_env_list** env,
                    asf_client_info* ident, asf_data_repr* repr);
// Splits a NUL-terminated text in place; argv has room for 50 entries.
int asf_login_split_args(asf_cursor* buf, char** argv);
int asf_login_parse_kind(asf_ctl* ctl, asf_login_args* args, int argc, char** argv);
int asf_login_float_format(asf_ctl* ctl, int argc, char** argv, asf_data_repr* repr);
// Whether the credentials or environment cannot travel in the text form.
bool asf_login_needs_binary(const asf_connect_info* ci, const asf_login_args* args,
                            const sqli_env_list* env);
void asf_client_info_defaults(asf_client_info* ident);
void asf_data_repr_set(asf_data_repr* repr, int32_t float_format);
