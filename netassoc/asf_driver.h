// Transport drivers: the protocol table, the table of driver operations and
// the records a driver works on, the functions all drivers share, the
// named-pipe and socket drivers and the BSD-style socket calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "netassoc/asf_assoc.h"
#include "netassoc/asf_records.h"
#include "netassoc/netassoc.h"
#include "netassoc/osl.h"

struct asf_drv_addr {
  char host[32];              // named pipe (15), ISO (31)
  char* service;              // named pipe
  uint32_t addr_be;           // TCP
  uint32_t port_be;           // TCP, 16-bit value in network order
  unsigned char selector[2];  // ISO
};

struct asf_sys_addr {
  unsigned char bytes[72];
  int32_t len;
};

struct asf_handle {
  pw_socket_t sock;
  int32_t words[2];
  uint32_t option_mask;
};

struct asf_handle_query {
  int32_t kind;
  int32_t* words;
};

struct asf_addr_item {
  int32_t kind;  // 8 host name, 2 hexadecimal address
  char* text;
};
struct asf_peer_addr {
  asf_addr_item item;
  int32_t peer_uid;   // the peer process's user as the kernel reports it, -1 unknown
  int32_t verified;   // 1 when peer_uid comes from the kernel
  int32_t confirmed;  // 1 when the host name resolves back to the peer's address
};

// What the transport functions give a driver's open and listen.
struct asf_drv_params {
  asf_name_spec address;
  const sqlh_options* options;
};

using drv_init_fn = int (*)(asf_ctl*, void*, int32_t, const char*);
using drv_term_fn = int (*)();
using drv_open_fn = int (*)(asf_drv*, asf_drv_params*, asf_ctl*);
using drv_listen_fn = int (*)(asf_drv*, asf_drv_params*, int32_t, asf_ctl*);
using drv_accept_fn = int (*)(asf_drv*, asf_assoc*, asf_peer_addr**, asf_ctl*);
using drv_send_fn = int (*)(asf_drv*, asf_buf*, asf_ctl*);
using drv_recv_fn = int (*)(asf_drv*, asf_buf**, asf_ctl*);
using drv_close_fn = int (*)(asf_drv*, uint32_t, asf_ctl*);
using drv_export_fn = int (*)(asf_drv*, asf_mbuf*, int32_t*);
using drv_import_fn = int (*)(asf_drv*, asf_mbuf*, asf_ctl*);
using drv_handle_fn = int (*)(asf_drv*, asf_handle_query*, asf_ctl*);
using drv_control_fn = int (*)(asf_drv*, int32_t, asf_ctl*);
using drv_addr_parse_fn = int (*)(const char*, asf_drv_addr*, asf_ctl*, asf_drv*);
using drv_addr_format_fn = int (*)(asf_drv_addr*, asf_peer_addr**, asf_drv*, asf_ctl*);
using drv_spare_fn = int (*)();
using drv_addr_build_fn = int (*)(const asf_drv_addr*, asf_sys_addr*);
using drv_addr_store_fn = int (*)(const asf_sys_addr*, asf_drv_addr*);
using drv_options_fn = int (*)(asf_drv*, pw_socket_t, uint32_t);
using drv_urgent_enable_fn = int (*)(asf_assoc*, asf_drv*);

struct asf_drvops {
  drv_init_fn init;
  drv_term_fn term;
  drv_open_fn open;
  drv_listen_fn listen;
  drv_accept_fn accept;
  drv_send_fn send;
  drv_recv_fn recv;
  drv_send_fn urgent_send;
  drv_recv_fn urgent_recv;
  drv_close_fn close;
  drv_export_fn export_;
  drv_import_fn import;
  drv_handle_fn get_handle;
  drv_control_fn control;
  drv_addr_parse_fn addr_parse;
  drv_addr_format_fn addr_format;
  drv_spare_fn spare16;
  drv_addr_build_fn os_addr_build;
  drv_addr_store_fn os_addr_store;
  drv_options_fn set_options;
  drv_urgent_enable_fn urgent_enable;
  drv_spare_fn spare21;
};

enum : uint32_t {
  ASF_DRV_CLIENT = 0x1,
  ASF_DRV_SERVER = 0x2,
  ASF_DRV_CLOSED = 0x20,
  ASF_DRV_LISTENING = 0x40,
  ASF_DRV_NONBLOCK = 0x80,
  ASF_DRV_URGENT_ARMED = 0x100,
  ASF_DRV_BLOCKING = 0x200,  // the socket's own calls block
};
enum : int32_t { ASF_PROTO_TCP = 1, ASF_PROTO_OSI = 13, ASF_PROTO_NPIPE = 16 };

struct asf_drv {
  uint32_t flags;
  asf_drvops ops;
  asf_handle* handle;
  int32_t proto_number;
  const char* proto_name;
  const char* kind_name;
  uint32_t option_results;
  int32_t bufsize;
  asf_drv_addr addr1;
  asf_drv_addr addr2;
};

// Transport flags (asf_transport.flags) and states (asf_transport.state); a
// handed-over image carries both.
enum : uint32_t { ASF_TR_F_LISTENING = 0x11, ASF_TR_F_OPENED = 0x2, ASF_TR_F_FAILED = 0x4 };
enum : int32_t {
  ASF_TR_ST_INACTIVE = 1,  // also after a failed open, listen or accept
  ASF_TR_ST_LISTEN = 2,
  ASF_TR_ST_OPENING = 3,
  ASF_TR_ST_ACCEPTING = 4,
  ASF_TR_ST_OPEN = 6,
  ASF_TR_ST_CLOSED = 7,
  ASF_TR_ST_EXPORTED = 8,
  ASF_TR_ST_IMPORTED = 9,
};

struct asf_transport {
  uint32_t flags;
  int32_t state;
  int32_t proto_index;
  asf_drv drv;
  int32_t bufsize;
};

struct asf_family {
  int32_t number;
  const char* name;
};

struct asf_proto {
  const char* name;
  int32_t number;
  const asf_family* family;
  const char* kind;
  drv_init_fn init;
  drv_term_fn term;
  drv_open_fn open;
  drv_listen_fn listen;
  drv_import_fn import;
  drv_addr_parse_fn addr_parse;
  drv_addr_format_fn addr_format;
};

int asf_proto_table(const asf_proto** table);
// The row named by the text after the last "|", or -1.
int asf_proto_find(const char* address);
int asf_drv_select(asf_drv* drv);
int asf_bufs_alloc(asf_drv* drv, asf_assoc* a, asf_ctl* ctl);
// One buffer of size bytes whose data start after header bytes of room.
asf_buf* asf_buf_new(int32_t size, int32_t header);
void asf_buf_delete(asf_buf* b, bool own_data);
int asf_bufs_free(asf_drv* drv, asf_ctl* ctl);
enum : int {
  SOC_WAIT_READ = 1,
  SOC_WAIT_WRITE = 2,
  SOC_WAIT_ANY = 3,
  SOC_WAIT_READ_ERR = 4,
  SOC_WAIT_WRITE_ERR = 5
};
int soc_wait(pw_socket_t s, int seconds, int ms, int kind);
int soc_mark_nonblocking(asf_drv* drv, pw_socket_t s, asf_ctl* ctl);
int soc_unmark_nonblocking(asf_drv* drv, pw_socket_t s, asf_ctl* ctl);
int asf_all_digits(const char* text);
int asf_user_name(char* out, std::size_t size);
int asf_find_at(const char* text, int* status);
std::FILE* asf_fopen(const char* name, const char* mode, void* spare);
int asf_fclose(std::FILE* f, void* spare);
std::size_t asf_fread(void* buf, std::size_t size, std::size_t count, std::FILE* f, void* spare);
int asf_mode_hook(int mode);
int asf_proto_start_hook();
int asf_abort_hook(asf_assoc* a);
int asf_release_hook(asf_assoc* a);

// Named-pipe driver entries of the protocol table.
int npipe_init(asf_ctl* ctl, void* params, int32_t number, const char* name);
int npipe_term();
int npipe_open(asf_drv* drv, asf_drv_params* p, asf_ctl* ctl);
int npipe_listen(asf_drv* drv, asf_drv_params* p, int32_t mode, asf_ctl* ctl);
int npipe_import(asf_drv* drv, asf_mbuf* mb, asf_ctl* ctl);
int npipe_addr_parse(const char* text, asf_drv_addr* area, asf_ctl* ctl, asf_drv* drv);
extern const asf_drvops asf_npipe_ops;

// ---------------------------------------------------------------------------
// Socket driver.

int soc_init(asf_ctl* ctl, void* params, int32_t number, const char* name);
int soc_term();
int soc_open(asf_drv* drv, asf_drv_params* p, asf_ctl* ctl);
int soc_listen(asf_drv* drv, asf_drv_params* p, int32_t mode, asf_ctl* ctl);
int soc_accept(asf_drv* listening, asf_assoc* a, asf_peer_addr** peer, asf_ctl* ctl);
int soc_send(asf_drv* drv, asf_buf* buf, asf_ctl* ctl);
int soc_recv(asf_drv* drv, asf_buf** buf, asf_ctl* ctl);
int soc_send_urgent(asf_drv* drv, asf_buf* buf, asf_ctl* ctl);
int soc_recv_urgent(asf_drv* drv, asf_buf** buf, asf_ctl* ctl);
// Takes an urgent byte waiting on the association's socket into its urgent
// receive slot, without waiting; nothing for other drivers.
void soc_poll_urgent(asf_assoc* a);
// Looks without waiting whether a receive on the association's socket would
// find bytes, the peer's close or an error (1) or nothing (0), taking an
// urgent byte as the receive's wait does; -1 for other drivers or a failure.
int soc_ready(asf_assoc* a);
int soc_close(asf_drv* drv, uint32_t flags, asf_ctl* ctl);
int soc_export(asf_drv* drv, asf_mbuf* mb, int32_t* status_pair);
int soc_import(asf_drv* drv, asf_mbuf* mb, asf_ctl* ctl);
int soc_get_handle(asf_drv* drv, asf_handle_query* q, asf_ctl* ctl);
int soc_control(asf_drv* drv, int32_t value, asf_ctl* ctl);
uint32_t soc_option_mask(const sqlh_options* options);
int soc_is_dotted(const char* text);
int tcp_addr_parse(const char* text, asf_drv_addr* area, asf_ctl* ctl, asf_drv* drv);
int tcp_addr_format(asf_drv_addr* area, asf_peer_addr** peer, asf_drv* drv, asf_ctl* ctl);
int tcp_addr_build(const asf_drv_addr* area, asf_sys_addr* out);
int tcp_addr_store(const asf_sys_addr* in, asf_drv_addr* area);
int tcp_set_options(asf_drv* drv, pw_socket_t s, uint32_t mask);
// Arming urgent data registers the driver's urgent signal function for
// ASF_URGENT_SIGNAL in the OS layer's emulated signal table; the handler
// registers it again each time it runs.
enum : int { ASF_URGENT_SIGNAL = 16 };
int tcp_urgent_enable(asf_assoc* a, asf_drv* drv);
int tcp_urgent_handler();
void tcp_urgent_signal(int sig);
int osi_addr_parse(const char* text, asf_drv_addr* area, asf_ctl* ctl, asf_drv* drv);
int osi_addr_format(asf_drv_addr* area, asf_peer_addr** peer, asf_drv* drv, asf_ctl* ctl);
int osi_addr_build(const asf_drv_addr* area, asf_sys_addr* out);
int osi_addr_store(const asf_sys_addr* in, asf_drv_addr* area);
int osi_set_options(asf_drv* drv, pw_socket_t s, uint32_t mask);
int osi_urgent_enable(asf_assoc* a, asf_drv* drv);
int osi_urgent_handler();
void osi_urgent_signal(int sig);
void asf_peer_addr_free(asf_peer_addr* p);
extern const asf_drvops asf_tcp_ops;
extern const asf_drvops asf_osi_ops;

// BSD-style calls: the platform's socket call with its Windows Sockets error
// turned into the BSD number in the per-thread OS error word.
pw_socket_t bsd_socket(int family, int type, int protocol);
int bsd_bind(pw_socket_t s, const unsigned char* addr, int len);
int bsd_connect(pw_socket_t s, const unsigned char* addr, int len);
int bsd_listen(pw_socket_t s, int backlog);
pw_socket_t bsd_accept(pw_socket_t s, unsigned char* addr, int* len);
int bsd_send(pw_socket_t s, const void* data, int n, int flags);
int bsd_recv(pw_socket_t s, void* data, int n, int flags);
int bsd_shutdown(pw_socket_t s, int how);
int bsd_close(pw_socket_t s);
int bsd_setsockopt(pw_socket_t s, int level, int name, const void* value, int len);
enum : int {
  BSD_CALL_ACCEPT,
  BSD_CALL_BIND,
  BSD_CALL_CLOSE,
  BSD_CALL_CONNECT,
  BSD_CALL_IOCTL,
  BSD_CALL_LISTEN,
  BSD_CALL_RECV,
  BSD_CALL_SEND,
  BSD_CALL_SETSOCKOPT,
  BSD_CALL_SHUTDOWN,
  BSD_CALL_SOCKET
};
// The BSD number of a Windows Sockets code for a call, or -1 when not listed.
int bsd_errno_map(int call, uint32_t wsa_code);
// The socket's data calls under bsd_send and bsd_recv: the platform's,
// unless a test replaces them.
struct bsd_data_calls {
  int (*send)(pw_socket_t s, const void* data, int n, int flags);
  int (*recv)(pw_socket_t s, void* data, int n, int flags);
};
