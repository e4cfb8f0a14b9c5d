// Addresses of the socket driver: parse, format, build and store for TCP and
// the ISO transport.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "netassoc/asf_driver.h"

namespace {

// Converts between address text of the form host|service|protocol, a driver area, the system's
// socket address bytes and a peer record. Parsing fills the area that a build function then lays
// out as bytes; a store function fills the area from such bytes, and a format function turns it
// back into text. The TCP side resolves names through the osl lookups and holds address and port
// in network byte order, while the ISO side carries a selector and a host string without any
// lookup. Both format functions end in make_peer, which owns the allocation rules for the peer
// record.
constexpr std::size_t kWorkArea = 400;
constexpr std::size_t kPeerText = 400;

void set_message(asf_ctl* ctl, const char* text) {
  if (ctl == nullptr) return;
  std::snprintf(ctl->message, ASF_MESSAGE_LEN, "%s", text ? text : "");
}

// Splits "host|service|protocol" in a work copy: host and service.
int split(const char* text, char* work, char** host, char** service, asf_ctl* ctl) {
  // The terminator needs a place too, so 399 characters is the longest text accepted; the strcpy
  // below relies on this check.
  if (std::strlen(text) >= kWorkArea) {
    asf_set_status(ctl, ASF_E_ADDRESS, 0);
    return -1;
  }
  std::strcpy(work, text);
  // Cutting at the last bar and then at the first makes two bars mandatory: "alpha|80|tcp" yields
  // "alpha" and "80", while "alpha|80" loses its only bar here and fails the next search. Both
  // results point into work, so they live only as long as that buffer.
  char* last = std::strrchr(work, '|');
  if (last == nullptr) {
    asf_set_status(ctl, ASF_E_ADDRESS, 0);
    return -1;
  }
  *last = '\0';
  char* first = std::strchr(work, '|');
  if (first == nullptr) {
    asf_set_status(ctl, ASF_E_ADDRESS, 0);
    return -1;
  }
  *first = '\0';
  *host = work;
  *service = first + 1;
  return 0;
}

// Allocates the record when *peer is null, otherwise reuses it. The old text is freed before the
// new copy is made, so text must not point into the record being updated.
int make_peer(asf_peer_addr** peer, int32_t kind, const char* text, asf_ctl* ctl) {
  if (peer == nullptr) return -1;
  bool fresh = *peer == nullptr;
  if (fresh) {
    *peer = static_cast<asf_peer_addr*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_peer_addr)));
    if (*peer == nullptr) {
      asf_set_status(ctl, ASF_E_NOMEM, osl_os_error());
      return -1;
    }
  } else {
    osl_free(OSL_POOL_ASSOC, (*peer)->item.text);
  }
  (*peer)->item.kind = kind;
  (*peer)->item.text = asf_strdup(OSL_POOL_ASSOC, text);
  if ((*peer)->item.text == nullptr) {
    // Only a record allocated by this call is released. One passed in by the caller stays
    // allocated with a null text.
    if (fresh) {
      osl_free(OSL_POOL_ASSOC, *peer);
      *peer = nullptr;
    }
    asf_set_status(ctl, ASF_E_NOMEM, osl_os_error());
    return -1;
  }
  return 0;
}

}  // namespace

void asf_peer_addr_free(asf_peer_addr* p) {
  if (p == nullptr) return;
  osl_free(OSL_POOL_ASSOC, p->item.text);
  osl_free(OSL_POOL_ASSOC, p);
}

int soc_is_dotted(const char* text) {
  if (text == nullptr) return 0;
  for (; *text; ++text)
    if ((*text < '0' || *text > '9') && *text != '.') return 0;
  return 1;
}

// Settles the service before the host, so port_be may already be changed when the host lookup
// fails.
int tcp_addr_parse(const char* text, asf_drv_addr* area, asf_ctl* ctl, asf_drv* drv) {
  if (text == nullptr || area == nullptr) {
    asf_set_status(ctl, ASF_E_ADDRESS, 0);
    return -1;
  }
  char work[kWorkArea];
  char* host = nullptr;
  char* service = nullptr;
  if (split(text, work, &host, &service, ctl) != 0) return -1;
  if (*service == '\0') {
    area->port_be = 0;
  } else if (asf_all_digits(service)) {
    unsigned long port = std::strtoul(service, nullptr, 10);
    // The length test works apart from the value: "00080" passes as 80, "000080" fails on length
    // and "70000" on range.
    if (std::strlen(service) > 5 || port > 65535) {
      asf_set_status(ctl, ASF_E_SERVICE, 0);
      set_message(ctl, service);
      return -1;
    }
    area->port_be = htons(static_cast<uint16_t>(port));
  } else {
    asf_service_entry se{};
    if (osl_getservbyname(service, "tcp", &se, nullptr) != 0) {
      asf_set_status(ctl, ASF_E_SERVICE, osl_os_error());
      set_message(ctl, service);
      return -1;
    }
    // The looked-up port is taken as it is, without the htons that the numeric branch needs.
    area->port_be = static_cast<uint16_t>(se.port_be);
  }
  if (*host == '*') {
    // On a listening driver a leading star selects address 0 and the rest of the host is ignored.
    // Otherwise only the star is dropped, so "*alpha" is looked up as "alpha".
    if (drv && (drv->flags & ASF_DRV_LISTENING)) {
      area->addr_be = 0;
      return 0;
    }
    ++host;
  }
  if (soc_is_dotted(host)) {
    area->addr_be = inet_addr(host);
    return 0;
  }
  asf_host_entry he{};
  if (osl_gethostbyname(host, &he, nullptr) != 0) {
    asf_set_status(ctl, ASF_E_HOST, 0);
    set_message(ctl, host);
    return -1;
  }
  std::memcpy(&area->addr_be, he.addr, 4);
  return 0;
}

int tcp_addr_build(const asf_drv_addr* area, asf_sys_addr* out) {
  if (area == nullptr || out == nullptr) return -1;
  std::memset(out, 0, sizeof *out);
  pw_sockaddr_in_put(out->bytes, area->addr_be, static_cast<uint16_t>(area->port_be));
  out->len = PW_SOCKADDR_IN_LEN;
  return 0;
}

int tcp_addr_store(const asf_sys_addr* in, asf_drv_addr* area) {
  if (in == nullptr || area == nullptr) return -1;
  uint16_t port = 0;
  pw_sockaddr_in_get(in->bytes, &area->addr_be, &port);
  area->port_be = port;
  return 0;
}

int tcp_addr_format(asf_drv_addr* area, asf_peer_addr** peer, asf_drv* drv, asf_ctl* ctl) {
  if (area == nullptr || drv == nullptr) return -1;
  char host[256];
  int32_t kind = 8;
  uint32_t a = area->addr_be;
  if (a == htonl(INADDR_LOOPBACK)) {
    std::strcpy(host, "localhost");
  } else if (a == 0) {
    std::strcpy(host, "WILDCARD");
  } else if (a == drv->addr2.addr_be && a == drv->addr1.addr_be) {
    if (osl_gethostname(host, sizeof host) != 0) {
      asf_set_status(ctl, ASF_E_NOMEM, osl_os_error());
      return -1;
    }
  } else {
    asf_host_entry he{};
    unsigned char bytes[4];
    std::memcpy(bytes, &a, 4);
    if (osl_gethostbyaddr(bytes, 4, PW_AF_INET, &he, nullptr) == 0) {
      std::snprintf(host, sizeof host, "%s", he.name);
    } else {
      std::snprintf(host, sizeof host, "%x", ntohl(a));
      kind = 2;
    }
  }
  char text[kPeerText];
  std::snprintf(text, sizeof text, "%s|%d|%s", host, ntohs(static_cast<uint16_t>(area->port_be)),
                drv->proto_name ? drv->proto_name : "");
  return make_peer(peer, kind, text, ctl);
}

int osi_addr_parse(const char* text, asf_drv_addr* area, asf_ctl* ctl, asf_drv*) {
  if (text == nullptr || area == nullptr) {
    if (ctl) ctl->status = ASF_E_ADDRESS;
    return -1;
  }
  char work[kWorkArea];
  char* host = nullptr;
  char* service = nullptr;
  if (split(text, work, &host, &service, ctl) != 0) return -1;
  unsigned long sel = *service ? std::strtoul(service, nullptr, 10) : 0;
  bo::put_be16(area->selector, static_cast<uint16_t>(sel));
  std::snprintf(area->host, sizeof area->host, "%s", host);
  return 0;
}

// Lays out four little-endian 16-bit fields, the two selector bytes at offset 8 and the host from
// offset 10. The host goes in without a terminator, so its length must be derived from the field
// at offset 4.
int osi_addr_build(const asf_drv_addr* area, asf_sys_addr* out) {
  if (area == nullptr || out == nullptr) return -1;
  std::memset(out, 0, sizeof *out);
  std::size_t n = strnlen(area->host, sizeof area->host - 1);
  bo::put_le16(out->bytes, PW_AF_ISO);
  bo::put_le16(out->bytes + 2, 0);
  // This length covers selector and host together: "abc" gives 3 + 2 = 5, and osi_addr_store
  // subtracts the same 2.
  bo::put_le16(out->bytes + 4, static_cast<uint16_t>(n + 2));
  bo::put_le16(out->bytes + 6, 2);
  out->bytes[8] = area->selector[0];
  out->bytes[9] = area->selector[1];
  std::memcpy(out->bytes + 10, area->host, n);
  out->len = 72;
  return 0;
}

int osi_addr_store(const asf_sys_addr* in, asf_drv_addr* area) {
  if (in == nullptr || area == nullptr) return -1;
  // The length comes from the incoming bytes, so it is clamped to 0..31 before the copy; a field
  // of 1 would otherwise give -1, which turns into a huge size_t.
  int n = static_cast<int>(bo::get_le16(in->bytes + 4)) - 2;
  if (n < 0) n = 0;
  if (n > 31) n = 31;
  area->selector[0] = in->bytes[8];
  area->selector[1] = in->bytes[9];
  std::memcpy(area->host, in->bytes + 10, static_cast<std::size_t>(n));
  area->host[n] = '\0';
  return 0;
}

// Unlike the TCP variant this accepts a null drv, leaving the protocol part empty.
int osi_addr_format(asf_drv_addr* area, asf_peer_addr** peer, asf_drv* drv, asf_ctl* ctl) {
  if (area == nullptr) return -1;
  char text[kPeerText];
  std::snprintf(text, sizeof text, "%s|%u|%s", area->host, bo::get_be16(area->selector),
                drv && drv->proto_name ? drv->proto_name : "");
  return make_peer(peer, 8, text, ctl);
}
