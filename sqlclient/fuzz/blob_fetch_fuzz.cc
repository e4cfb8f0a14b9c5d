// Fetching a large object from a server reply with message 38. Byte 0: the
// locator (bits 0-1: a memory buffer of the caller, one the client
// allocates, callbacks, callbacks whose writes fail after a few), TEXT under
// a growing conversion (bit 2) and the caller's buffer size (bits 3-7, in
// units of 97 bytes); bytes 1-2: the announced size; then the reply.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sqlclient/fuzz/fuzz_connection.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"
#include "values/conversion_testing.h"
#include "values/values.h"

namespace {

struct sink {
  size_t bytes = 0;
  int writes_left = -1;
};

int32_t write_to_sink(blob_locator* loc, const char*, int32_t n) {
  auto* s = reinterpret_cast<sink*>(loc->buffer);
  if (s->writes_left == 0) return -1;
  if (s->writes_left > 0) --s->writes_left;
  s->bytes += static_cast<size_t>(n);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 0x20000) return 0;
  if (sqli_client_state* state = fuzz_connect()) {
    loopback_reply_on_send(byte_vector(data + 3, data + size));
    lctest::test_cv to_client{lctest::utf8_to_latin1, 3.0f};
    bool text = data[0] & 4;
    if (text) conv_db_to_client = to_client.get();
    int32_t announced = (data[1] << 8) | data[2];
    std::vector<char> own(static_cast<size_t>((data[0] >> 3) * 97));
    sink out;
    blob_locator loc{};
    loc.column_type = text ? SQLT_TEXT : SQLT_BYTE;
    switch (data[0] & 3) {
      case 0:
        loc.kind = BLOB_LOC_MEMORY;
        loc.buffer = own.empty() ? nullptr : own.data();
        loc.buffer_size = static_cast<int32_t>(own.size());
        break;
      case 1:
        loc.kind = BLOB_LOC_MEMORY;
        loc.buffer_size = -1;
        break;
      default:
        loc.kind = BLOB_LOC_CALLBACKS;
        loc.buffer = reinterpret_cast<char*>(&out);
        out.writes_left = (data[0] & 3) == 3 ? data[0] >> 3 : -1;
        loc.open_cb = [](blob_locator*, int32_t, int32_t) { return 0; };
        loc.close_cb = [](blob_locator*) { return 0; };
        loc.write_cb = write_to_sink;
        break;
    }
    unsigned char desc[BLOB_DESCRIPTOR_WIRE_SIZE] = {};
    desc[14] = static_cast<unsigned char>(announced >> 8);
    desc[15] = static_cast<unsigned char>(announced);
    sqli_statement cursor{};
    cursor.id = 1;
    int32_t indicator = 0;
    sqli_fetch_blob_locator(desc, loc.column_type, BLOB_DESCRIPTOR_WIRE_SIZE, &loc, &indicator,
                            state, &cursor);
    if (loc.kind == BLOB_LOC_MEMORY && (loc.allocated & BLOB_ALLOCATED)) std::free(loc.buffer);
    conv_db_to_client = nullptr;
  }
  fuzz_disconnect();
  return 0;
}
