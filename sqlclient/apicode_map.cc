// The DBAPICODE character maps and the text hooks of a connection.
#include <cstdio>
#include <cstring>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/text_maps.h"
#include "values/values.h"

namespace {

// Translates text byte by byte through two 256-entry tables, one for each direction, read from the
// file that DBAPICODE names. sqli_text_hooks_install only picks the hooks. The file is read by the
// first mapping call, which fails with -1 if the load does. Tables and hooks are thread-local, so
// each thread installs and loads its own.
constexpr char kMagic[] = "crtc00";
enum : size_t { MAGIC_LEN = 6, MAP_LEN = 256 };

struct apicode_maps {
  bool loaded = false;
  unsigned char in[MAP_LEN];
  unsigned char out[MAP_LEN];
  int active = 0;
  sqli_text_hook hook_in = sqli_copy_text;
  sqli_text_hook hook_out = sqli_copy_text;
};
thread_local apicode_maps maps;

int load_failure(int32_t code) {
  sqli_set_code_default_state(code, "QV000");
  return -1;
}

// The cast to unsigned char keeps the index in 0 to 255: byte 0xE9 picks entry 233 even where char
// is signed. dst needs n + 1 bytes for the terminator.
void map_bytes(const char* src, char* dst, int32_t n, const unsigned char* map) {
  for (int32_t i = 0; i < n; ++i)
    dst[i] = static_cast<char>(map[static_cast<unsigned char>(src[i])]);
  dst[n] = 0;
}

}  // namespace

int sqli_apicode_load() {
  const char* name = qvn_getenv("DBAPICODE");
  const char* path = name ? msg_find_file(name) : nullptr;
  if (!path || !path[0]) return load_failure(MSG_REQUIRED_FILE_MISSING);
  FILE* f = std::fopen(path, "rb");
  if (!f) return load_failure(MSG_MAP_FILE_OPEN);
  char magic[MAGIC_LEN];
  bool ok = std::fread(magic, 1, MAGIC_LEN, f) == MAGIC_LEN &&
            std::memcmp(magic, kMagic, MAGIC_LEN) == 0 &&
            std::fread(maps.in, 1, MAP_LEN, f) == MAP_LEN &&
            std::fread(maps.out, 1, MAP_LEN, f) == MAP_LEN;
  std::fclose(f);
  if (!ok) return load_failure(MSG_MAP_FILE_FORMAT);
  // Set only after the magic and both tables were read in full, so a half-filled table is never
  // used and the next mapping call tries again.
  maps.loaded = true;
  return 0;
}

int sqli_apicode_map_in(const char* src, char* dst, int32_t n) {
  if (!maps.loaded && sqli_apicode_load() != 0) return -1;
  map_bytes(src, dst, n, maps.in);
  return 0;
}

int sqli_apicode_map_out(const char* src, char* dst, int32_t n) {
  if (!maps.loaded && sqli_apicode_load() != 0) return -1;
  map_bytes(src, dst, n, maps.out);
  return 0;
}

int sqli_copy_text(const char* src, char* dst, int32_t n) {
  // memmove allows src and dst to overlap.
  std::memmove(dst, src, static_cast<size_t>(n));
  dst[n] = 0;
  return 0;
}

void sqli_text_hooks_install() {
  maps.active = qvn_getenv("DBAPICODE") != nullptr;
  maps.hook_in = maps.active ? sqli_apicode_map_in : sqli_copy_text;
  maps.hook_out = maps.active ? sqli_apicode_map_out : sqli_copy_text;
}

int sqli_apicode_active() { return maps.active; }
sqli_text_hook sqli_text_hook_in() { return maps.hook_in; }
sqli_text_hook sqli_text_hook_out() { return maps.hook_out; }
