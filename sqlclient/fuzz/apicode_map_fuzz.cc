// The DBAPICODE map file: the input is the file DBAPICODE names, loaded by a
// fresh thread through both text hooks. A file with the header and both maps
// maps every byte by its entry; any other file fails with -33502 each time,
// leaving the destination as it was.
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "messages/message_numbers.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/text_maps.h"
#include "tests/fuzz_input.h"

namespace {

enum : size_t { HEAD_SIZE = 6, MAP_SIZE = 256 };

using hook = int (*)(const char*, char*, int32_t);

// Every byte through the hook: mapped by map, or untouched when map is null.
void check_hook(hook fn, const uint8_t* map) {
  char src[MAP_SIZE];
  for (size_t i = 0; i < MAP_SIZE; ++i) src[i] = static_cast<char>(i);
  char dst[MAP_SIZE + 1];
  std::memset(dst, 'x', sizeof dst);
  sqli_ca.code = 0;
  int rc = fn(src, dst, MAP_SIZE);
  if (map == nullptr) {
    if (rc != -1 || sqli_ca.code != MSG_MAP_FILE_FORMAT) std::abort();
    for (char c : dst)
      if (c != 'x') std::abort();
    return;
  }
  if (rc != 0 || dst[MAP_SIZE] != 0 || std::memcmp(dst, map, MAP_SIZE) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x1000) return 0;
  static const std::string path = [] {
    std::string p = fuzz_message_tree("apicode_map_fuzz", "") + "fuzz.map";
    setenv("DBAPICODE", "fuzz.map", 1);
    if (sqli_client_state_get() == nullptr) std::abort();
    return p;
  }();
  fuzz_file_write(path, data, size);
  bool good = size >= HEAD_SIZE + 2 * MAP_SIZE && std::memcmp(data, "crtc00", HEAD_SIZE) == 0;
  const uint8_t* in = good ? data + HEAD_SIZE : nullptr;
  const uint8_t* out = good ? data + HEAD_SIZE + MAP_SIZE : nullptr;
  // The maps and the message search are per thread.
  std::thread t([&] {
    sqli_text_hooks_install();
    if (sqli_apicode_active() != 1) std::abort();
    check_hook(sqli_text_hook_out(), out);
    check_hook(sqli_text_hook_in(), in);
    check_hook(sqli_text_hook_out(), out);
  });
  t.join();
  return 0;
}
