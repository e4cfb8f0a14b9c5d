// The SQLSTATE map file: the input is the installation's qtoxmsg.pam, loaded
// afresh. A file with the magic and a count loads exactly the records it
// holds, at most count of them, and nothing else; any other file fails and
// leaves no map. A loaded map in descending order finds each of its codes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "platform/byteorder.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/thread_block.h"
#include "tests/fuzz_input.h"

namespace {

enum : size_t { HEAD_SIZE = 10, RECORD_SIZE = 13 };

void check_records(const uint8_t* data, size_t size) {
  const std::vector<sqli_sqlstate_entry>& map = sqli_thread.map;
  size_t held = (size - HEAD_SIZE) / RECORD_SIZE;
  uint32_t count = bo::get_be32(data + 6);
  if (map.size() != (held < count ? held : count)) std::abort();
  bool descending = true;
  for (size_t i = 0; i < map.size(); ++i) {
    const uint8_t* rec = data + HEAD_SIZE + i * RECORD_SIZE;
    const sqli_sqlstate_entry& e = map[i];
    if (e.code != static_cast<int32_t>(bo::get_be32(rec)) ||
        e.value != static_cast<int32_t>(bo::get_be32(rec + 4)) ||
        std::memcmp(e.sqlstate, rec + 8, 5) != 0 || e.sqlstate[5] != 0)
      std::abort();
    if (i > 0 && map[i - 1].code <= e.code) descending = false;
  }
  for (const sqli_sqlstate_entry& e : map) {
    const sqli_sqlstate_entry* found = sqli_sqlstate_search(e.code);
    if (found != nullptr ? found->code != e.code : descending) std::abort();
    char out[6];
    std::memset(out, 'x', sizeof out);
    if (sqli_sqlstate_for_code(e.code, out) == 0 &&
        (found == nullptr || std::memcmp(out, found->sqlstate, 6) != 0))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  static const std::string path = fuzz_message_tree("sqlstate_map_fuzz", "") + "qtoxmsg.pam";
  fuzz_file_write(path, data, size);
  sqli_sqlstate_unload();
  int rc = sqli_sqlstate_load();
  bool good = size >= HEAD_SIZE && std::memcmp(data, "qtox00", 6) == 0;
  if (rc != 0) {
    if (good || rc != MSG_BAD_MAP_FILE || !sqli_thread.map.empty() || sqli_thread.map_loaded)
      std::abort();
    return 0;
  }
  if (!good || !sqli_thread.map_loaded) std::abort();
  check_records(data, size);
  sqli_sqlstate_unload();
  return 0;
}
