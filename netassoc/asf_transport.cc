// Transport operations: the association's transport record and the driver
// reached through it; protocol start and end.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "messages/message_numbers.h"
#include "netassoc/asf_layer.h"

namespace {

// Connects an association to a protocol driver and brings the protocols up and down. Open and
// listen fill a new transport record from the protocol table, while accept copies the listener's
// record. Send, receive, urgent send and control then go through the driver pointers kept in the
// association. An accepted TCP end also gets marks about its peer, drawn from the kernel's socket
// table and the name service. Close calls the driver first and frees the record last.
bool has_transport(asf_ctl* ctl) {
  if (ctl == nullptr || !asf_assoc_valid(ctl->assoc) || ctl->assoc->transport == nullptr) {
    if (ctl) ctl->status = ASF_E_BADASSOC;
    return false;
  }
  return true;
}

// Looks up the protocol named by the entry's address and notes its index, number and names in the
// transport. The record must exist already. For an unknown name neither the transport nor *row is
// touched, so callers must test the result before they use the row.
int bind_row(asf_ctl* ctl, asf_server_entry* entry, const asf_proto** row) {
  int i = asf_proto_find(entry->address.text);
  if (i < 0) {
    asf_set_status(ctl, MSG_PROTOCOL_NOT_FOUND, 0);
    return -1;
  }
  const asf_proto* table = nullptr;
  asf_proto_table(&table);
  asf_transport* t = ctl->assoc->transport;
  t->proto_index = i;
  t->drv.proto_number = table[i].number;
  t->drv.proto_name = table[i].name;
  t->drv.kind_name = table[i].kind;
  *row = &table[i];
  return 0;
}

void drop_transport(asf_assoc* a) { asf_transport_free(a); }

// What the kernel proves about the peer of an accepted TCP end: the owner of
// the client's socket when it is on this machine, and whether the peer's
// name resolves back to its address.
void tcp_peer_cred(asf_assoc* na, asf_peer_addr* peer) {
  asf_drv* d = na->drv;
  peer->peer_uid = -1;
  if (d == nullptr || d->handle == nullptr) return;
  unsigned char own[PW_SOCKADDR_IN_LEN];
  int len = sizeof own;
  if (pw_getsockname(d->handle->sock, own, &len) == 0) {
    uint32_t own_addr = 0;
    uint16_t own_port = 0;
    pw_sockaddr_in_get(own, &own_addr, &own_port);
    // The client's own socket is listed with the peer address as its local end and our port as its
    // remote end, hence this order of arguments. An owner of 0 or more marks the peer verified; -1
    // leaves peer_uid at -1.
    int32_t uid = asf_tcp_loopback_uid(d->addr2.addr_be, d->addr2.port_be, own_port);
    if (uid >= 0) {
      peer->peer_uid = uid;
      peer->verified = 1;
    }
  }
  if (peer->item.kind == 8 && peer->item.text) {
    char host[256];
    // The text is cut at the first '|' in a copy, so the peer's item keeps its whole text:
    // "alpha|x" is looked up as "alpha". The name counts as confirmed only if it resolves to the
    // very IPv4 address the peer came from; "localhost" is left out.
    std::snprintf(host, sizeof host, "%s", peer->item.text);
    char* bar = std::strchr(host, '|');
    if (bar) *bar = '\0';
    asf_host_entry he{};
    if (std::strcmp(host, "localhost") != 0 && osl_gethostbyname(host, &he, nullptr) == 0 &&
        he.length == 4 && std::memcmp(he.addr, &d->addr2.addr_be, 4) == 0)
      peer->confirmed = 1;
  }
}

}  // namespace

int asf_transport_open(asf_ctl* ctl, asf_server_entry* entry) {
  if (asf_transport_new(ctl) != 0) return -1;
  asf_assoc* a = ctl->assoc;
  asf_transport* t = a->transport;
  t->flags = ASF_TR_F_OPENED;
  t->state = ASF_TR_ST_OPENING;
  // For an address of another kind the call succeeds here, with the state still at opening and the
  // association's driver pointers not set by it.
  if (entry->address.kind != 1) return 0;
  const asf_proto* row = nullptr;
  asf_drv_params p{entry->address, &entry->options};
  if (bind_row(ctl, entry, &row) != 0 || row->open == nullptr || row->open(&t->drv, &p, ctl) != 0) {
    // A failed attempt leaves nothing behind for the next one.
    drop_transport(a);
    return -1;
  }
  t->state = ASF_TR_ST_OPEN;
  t->bufsize = t->drv.bufsize;
  // Both pointers lead into the transport record, so they hold only as long as that record does.
  a->drv = &t->drv;
  a->drvops = &t->drv.ops;
  return 0;
}

// Kind 0 makes the record and starts listening, kind 1 closes the listening end but keeps the
// record, and any other kind listens again on that kept record. Kinds other than 0 therefore need
// an earlier kind 0.
int asf_transport_listen(asf_ctl* ctl, int32_t kind, asf_server_entry* entry) {
  asf_assoc* a = ctl->assoc;
  if (kind == 0) {
    if (asf_transport_new(ctl) != 0) return -1;
    asf_transport* t = a->transport;
    t->flags = ASF_TR_F_LISTENING;
    t->state = ASF_TR_ST_LISTEN;
    if (entry->address.kind != 1) return 0;
    const asf_proto* row = nullptr;
    asf_drv_params p{entry->address, &entry->options};
    if (bind_row(ctl, entry, &row) != 0 || row->listen == nullptr ||
        row->listen(&t->drv, &p, 0, ctl) != 0) {
      // Unlike a failed open, a failed listen keeps its record, marked failed and inactive, so the
      // caller still has a transport to close.
      t->flags |= ASF_TR_F_FAILED;
      t->state = ASF_TR_ST_INACTIVE;
      return -1;
    }
    t->bufsize = t->drv.bufsize;
    return 0;
  }
  if (!has_transport(ctl)) return -1;
  asf_transport* t = a->transport;
  if (kind == 1) {
    t->state = ASF_TR_ST_INACTIVE;
    if (t->drv.ops.close) t->drv.ops.close(&t->drv, ASF_CLOSE_LISTENER, ctl);
    return 0;
  }
  t->state = ASF_TR_ST_LISTEN;
  return t->drv.ops.listen ? t->drv.ops.listen(&t->drv, nullptr, 2, ctl) : -1;
}

int asf_transport_accept(asf_ctl* lctl, asf_assoc* na, asf_peer_addr** peer) {
  if (!has_transport(lctl)) return -1;
  asf_transport* lt = lctl->assoc->transport;
  // asf_transport_new works on ctl->assoc, so a copy of the ctl aims it at the new association.
  // Its status lands in that copy and has to be carried back by hand.
  asf_ctl nctl = *lctl;
  nctl.assoc = na;
  if (asf_transport_new(&nctl) != 0) {
    asf_set_status(lctl, nctl.status, nctl.os_error);
    return -1;
  }
  asf_transport* t = na->transport;
  *t = *lt;
  // The copied record brings the listener's protocol, buffer size and driver calls, but the handle
  // belongs to the listener. It is cleared so that the new end starts without one.
  t->drv.handle = nullptr;
  t->state = ASF_TR_ST_ACCEPTING;
  na->drv = &t->drv;
  na->drvops = &t->drv.ops;
  // The driver pointers of na are set before this call because the driver receives na itself. A
  // failure marks the listener as failed and drops only the new end's record.
  if (lt->drv.ops.accept == nullptr || lt->drv.ops.accept(&lt->drv, na, peer, lctl) != 0) {
    lt->flags |= ASF_TR_F_FAILED;
    drop_transport(na);
    return -1;
  }
  t->state = ASF_TR_ST_OPEN;
  if (peer && *peer && t->drv.proto_number == ASF_PROTO_TCP) tcp_peer_cred(na, *peer);
  return 0;
}

// has_transport vouches for the record, not for drvops. The association must come from an open
// that reached its driver or from asf_transport_accept; the same holds for receive, urgent send
// and control.
int asf_transport_send(asf_ctl* ctl, asf_buf* buf) {
  if (!has_transport(ctl)) return -1;
  return ctl->assoc->drvops->send(ctl->assoc->drv, buf, ctl);
}

int asf_transport_recv(asf_ctl* ctl, asf_buf** buf) {
  if (!has_transport(ctl)) return -1;
  return ctl->assoc->drvops->recv(ctl->assoc->drv, buf, ctl);
}

int asf_transport_urgent_send(asf_ctl* ctl, asf_buf* buf) {
  if (!has_transport(ctl)) return -1;
  return ctl->assoc->drvops->urgent_send(ctl->assoc->drv, buf, ctl);
}

int asf_transport_close(asf_ctl* ctl, uint32_t flags) {
  if (!has_transport(ctl)) return -1;
  asf_assoc* a = ctl->assoc;
  asf_transport* t = a->transport;
  t->state = ASF_TR_ST_CLOSED;
  // The driver closes before the record goes, since its state and calls lie inside that record.
  // Its result does not change the 0 returned here.
  if (t->drv.ops.close) t->drv.ops.close(&t->drv, flags, ctl);
  drop_transport(a);
  return 0;
}

int asf_transport_control(asf_ctl* ctl, int32_t value) {
  if (!has_transport(ctl)) return -1;
  return ctl->assoc->drvops->control(ctl->assoc->drv, value, ctl);
}

namespace {

// The start hook runs once the protocols are up; its failure is a lack of memory.
int protocols_started(asf_ctl* ctl) {
  if (asf_proto_start_hook() == 0) return 0;
  asf_set_status(ctl, ASF_E_NOMEM, 0);
  return -1;
}

}  // namespace

// Starts either every protocol in the table or just the named ones, then runs the start hook once.
// The first failure ends the work, and protocols started before it stay up.
int asf_proto_init(asf_ctl* ctl, asf_init_params* ip) {
  if (ip->proto_count <= 0) {
    asf_set_status(ctl, ASF_E_BADARG, 0);
    return -1;
  }
  const asf_proto* table = nullptr;
  asf_proto_table(&table);
  bool all = ip->proto_count == 1 &&
             (ip->protocols == nullptr || ip->protocols[0] == nullptr || ip->protocols[0][0] == 0);
  if (all) {
    for (int i = 0; table[i].name; ++i)
      if (table[i].init && table[i].init(ctl, ip, table[i].number, table[i].name) != 0) return -1;
    return protocols_started(ctl);
  }
  for (int32_t k = 0; k < ip->proto_count; ++k) {
    const char* name = ip->protocols[k];
    // Null names and "sqlmux" are passed over without an error, so a list of "sqlmux" alone starts
    // no protocol and still reaches the start hook.
    if (name == nullptr || std::strcmp(name, "sqlmux") == 0) continue;
    int i = 0;
    while (table[i].name && std::strcmp(table[i].name, name) != 0) ++i;
    if (table[i].name == nullptr) {
      asf_set_status(ctl, MSG_PROTOCOL_NOT_FOUND, 0);
      return -1;
    }
    if (table[i].init && table[i].init(ctl, ip, table[i].number, table[i].name) != 0) return -1;
  }
  return protocols_started(ctl);
}

// Calls each row's term function, whether or not its init ran, and goes on after a failure so that
// the remaining protocols are still ended.
int asf_proto_term(asf_ctl*) {
  const asf_proto* table = nullptr;
  asf_proto_table(&table);
  int r = 0;
  for (int i = 0; table[i].name; ++i)
    if (table[i].term && table[i].term() != 0) r = -1;
  return r;
}

int32_t asf_tcp_loopback_uid(uint32_t peer_addr_be, uint32_t peer_port_be, uint32_t own_port_be) {
  std::FILE* f = std::fopen("/proc/net/tcp", "r");
  if (f == nullptr) return -1;
  char want_local[32];
  // The table shows addresses as the kernel's 32-bit word and ports as numbers.
  std::snprintf(want_local, sizeof want_local, "%08X:%04X", peer_addr_be,
                static_cast<unsigned>(ntohs(static_cast<uint16_t>(peer_port_be))));
  unsigned own_port = ntohs(static_cast<uint16_t>(own_port_be));
  char line[512];
  int32_t uid = -1;
  std::fgets(line, sizeof line, f);  // column titles
  while (uid < 0 && std::fgets(line, sizeof line, f)) {
    char local[64], remote[64];
    unsigned st = 0;
    long id = -1;
    // The three skipped words after the state are the queues, the timer and the retransmit count;
    // the user id follows them.
    if (std::sscanf(line, " %*d: %63s %63s %x %*s %*s %*s %ld", local, remote, &st, &id) != 4)
      continue;
    const char* colon = std::strchr(remote, ':');
    if (std::strcmp(local, want_local) != 0 || colon == nullptr) continue;
    if (std::strtoul(colon + 1, nullptr, 16) != own_port) continue;
    uid = static_cast<int32_t>(id);
  }
  std::fclose(f);
  return uid;
}
