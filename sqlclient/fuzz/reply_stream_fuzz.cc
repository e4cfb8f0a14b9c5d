// The client's reply stream over the loopback association: the server's
// bytes arrive in receive buffers of the size the first byte chooses and are
// read by a script of readers. Byte 1: the script's length; then the script
// (reader in the low four bits, a count in the high four); then the reply.
#include <algorithm>
#include <vector>

#include "oslib/oslib.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"

namespace {

void run(uint8_t op, sqli_stream* s) {
  int n = op >> 4;
  unsigned char sink[256];
  switch (op & 15) {
    case 0: sqli_get_byte(s); break;
    case 1: sqli_get_short(s); break;
    case 2: sqli_get_ushort(s); break;
    case 3: sqli_get_int(s); break;
    case 4: sqli_get_float(s); break;
    case 5: sqli_get_double(s); break;
    case 6: {
      blob_descriptor d{};
      sqli_get_blob_desc(&d, s);
      break;
    }
    case 7: sqli_get_bytes_padded(sink, n * 17, s); break;
    case 8: sqli_read_bytes(sink, n * 17, s); break;
    case 9: sqli_skip_bytes(n * 37, s); break;
    case 10: sqli_skip_shorts(n, s); break;
    case 11: sqli_skip_tagged(n, s); break;
    case 12: sqli_recv_buffer(s); break;
    case 13: loopback_inject_recv_would_block(n); break;
    case 14: loopback_inject_failure(ASF_REQ_RECV, -25580, 104, "lbhost", n); break;
    default: {
      // A counted text of the reply, as the row and message readers take it.
      uint16_t len = sqli_get_ushort(s);
      std::vector<unsigned char> text(len);
      sqli_get_bytes_padded(text.data(), len, s);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 0x10000) return 0;
  loopback_config c;
  c.buffer_size = 1 + data[0] % 64;
  c.header_room = data[0] & 64 ? 6 : 0;
  loopback_install(c);
  sqli_stream s{};
  if (loopback_open_stream(&s) == 0) {
    sqli_begin_request(sqli_client_state_get());
    size_t script = std::min<size_t>(data[1], size - 2);
    loopback_reply(byte_vector(data + 2 + script, data + size));
    for (size_t i = 0; i < script; ++i) run(data[2 + i], &s);
  }
  loopback_uninstall();
  return 0;
}
