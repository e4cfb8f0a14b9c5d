// Named-pipe entries of the protocol table until the named-pipe driver lands:
// opening, listening and import answer "not supported".
#include "netassoc/netassoc.h"

namespace {

// Fills a driver table with entries that keep no state and touch no pipe. Requests that need a
// pipe and carry a control block go through unsupported, which records ASF_E_NOTSUPP with the
// current OS error word and returns -1. Set-up, tear-down, close and option calls return 0, so a
// caller can run through them without an error.
int unsupported(asf_ctl* ctl) {
  asf_set_status(ctl, ASF_E_NOTSUPP, osl_os_error());
  return -1;
}

int np_zero() { return 0; }
int np_accept(asf_drv*, asf_assoc*, asf_peer_addr**, asf_ctl* ctl) { return unsupported(ctl); }
int np_send(asf_drv*, asf_buf*, asf_ctl* ctl) { return unsupported(ctl); }
int np_recv(asf_drv*, asf_buf**, asf_ctl* ctl) { return unsupported(ctl); }
int np_close(asf_drv*, uint32_t, asf_ctl*) { return 0; }
// There is no control block here, so the code goes into pair[0] when the caller passed a pair; the
// return is -1 either way.
int np_export(asf_drv*, asf_mbuf*, int32_t* pair) {
  if (pair) pair[0] = ASF_E_NOTSUPP;
  return -1;
}
int np_handle(asf_drv*, asf_handle_query*, asf_ctl* ctl) { return unsupported(ctl); }
int np_control(asf_drv*, int32_t, asf_ctl* ctl) { return unsupported(ctl); }
int np_parse(const char*, asf_drv_addr*, asf_ctl* ctl, asf_drv*) { return unsupported(ctl); }
int np_build(const asf_drv_addr*, asf_sys_addr*) { return -1; }
int np_store(const asf_sys_addr*, asf_drv_addr*) { return -1; }
int np_options(asf_drv*, pw_socket_t, uint32_t) { return 0; }
int np_urgent_enable(asf_assoc*, asf_drv*) { return -1; }

}  // namespace

int npipe_init(asf_ctl*, void*, int32_t, const char*) { return 0; }
int npipe_term() { return 0; }
int npipe_open(asf_drv*, asf_drv_params*, asf_ctl* ctl) { return unsupported(ctl); }
int npipe_listen(asf_drv*, asf_drv_params*, int32_t, asf_ctl* ctl) { return unsupported(ctl); }
int npipe_import(asf_drv*, asf_mbuf*, asf_ctl* ctl) { return unsupported(ctl); }

// The entries are positional, so their order must follow the fields of asf_drvops. np_send,
// np_recv and np_zero each fill two slots.
const asf_drvops asf_npipe_ops = {
    npipe_init, npipe_term, npipe_open,       npipe_listen, np_accept, np_send,
    np_recv,    np_send,    np_recv,          np_close,     np_export, npipe_import,
    np_handle,  np_control, np_parse,         nullptr,      np_zero,   np_build,
    np_store,   np_options, np_urgent_enable, np_zero,
};
