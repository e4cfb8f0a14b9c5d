// Exported queries of the installed servers and their main settings. Keys are
// opened for reading only.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "oslib/oslib.h"
#include "oslib/qvrn.h"
#include "oslib/qvrn_list.h"
#include "oslib/reg_text.h"

namespace {

const char kServers[] = "Software\\Quorvane\\Zentor";
const char kUnknown[] = "<Unknown>";
enum : uint32_t { kServerNameChars = 37 };

// Filters keys that sit beside the servers but are not listed as such: "1test", "-x" and "users"
// are all left out. An empty name is not skipped here.
bool skipped_server(const std::string& name) {
  char first = name.empty() ? '\0' : name[0];
  // The cast matters because isdigit is undefined for the negative values a plain char can hold.
  if (std::isdigit(static_cast<unsigned char>(first)) || first == '*' || first == '-' ||
      first == '.')
    return true;
  return strcasecmp(name.c_str(), "USERS") == 0;
}

// The name is pasted into a key path, so a backslash in it would reach some deeper key instead of
// a server.
bool valid_server(const char* server) {
  return server != nullptr && *server != '\0' && std::strchr(server, '\\') == nullptr;
}

// The texts of a server-info record, whatever its leading words.
struct server_texts {
  // These point into the caller's record. Their sizes are not carried along; fill_server_texts
  // writes them out, so a resized field must be changed there too.
  char* quorvanedir;
  char* zeconfig;
  char* sqlhosts;
  char* spare;
  char* host;
};

void fill_server_texts(const char* server, const server_texts& t) {
  // Defaults go in before any check, so each early return leaves "<Unknown>" behind. A value that
  // exists but is empty still replaces its default.
  for (char* field : {t.quorvanedir, t.zeconfig, t.sqlhosts}) qvrn_set_field(field, 255, kUnknown);
  qvrn_set_field(t.spare, 64, kUnknown);
  qvrn_set_field(t.host, 19, kUnknown);
  if (!valid_server(server)) return;
  pw_hkey env = nullptr;
  std::string path = std::string(kServers) + "\\" + server + "\\Environment";
  if (pw_reg_open(PW_HKEY_LOCAL_MACHINE, path.c_str(), PW_KEY_READ, &env) != 0) return;
  for (uint32_t i = 0;; ++i) {
    char name[128];
    char data[128];
    uint32_t chars = sizeof name, size = sizeof data, type = 0;
    // A nonzero code ends the walk, whether the values ran out or the call failed; fields set so
    // far stay.
    if (pw_reg_enum_value(env, i, name, &chars, &type, data, &size) != 0) break;
    // The stored data may lack a NUL, so the length is bounded by the size that came back.
    std::string text(data, strnlen(data, size));
    if (std::strcmp(name, "QUORVANEDIR") == 0) qvrn_set_field(t.quorvanedir, 255, text);
    if (std::strcmp(name, "ZECONFIG") == 0) qvrn_set_field(t.zeconfig, 255, text);
    if (std::strcmp(name, "QUORVANESQLHOSTS") == 0) qvrn_set_field(t.sqlhosts, 255, text);
  }
  pw_reg_close(env);
  std::string host;
  // The host lives under a different key, and is looked up only if the Environment key could be
  // opened.
  if (reg_read_text(PW_HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\QUORVANE\\SQLHOSTS\\") + server,
                    "HOST", 18, &host) == 0)
    qvrn_set_field(t.host, 19, host);
}

// Leading words and texts of either layout; word3 stays as the caller had it.
template <typename Info>
void fill_server_info(const char* server, Info* info, int32_t second_word) {
  if (info == nullptr) return;
  info->word0 = 0;
  info->word1 = second_word;
  info->word2 = -1;
  info->word4 = -1;
  fill_server_texts(
      server, {info->quorvanedir, info->zeconfig, info->quorvanesqlhosts, info->spare, info->host});
}

}  // namespace

extern "C" int32_t QvrnGetInstalledServerNames(char* buffer, uint32_t size, uint32_t* count) {
  // The clearing also supplies the terminator: the loop below writes names and newlines but no
  // NUL.
  if (buffer != nullptr && size > 0) std::memset(buffer, 0, size);
  if (count != nullptr) *count = 0;
  if (buffer == nullptr || size == 0) return 0;
  pw_hkey servers = nullptr;
  if (pw_reg_open(PW_HKEY_LOCAL_MACHINE, kServers, PW_KEY_READ, &servers) != 0) return 0;
  std::size_t used = 0;
  qvrn_each_subkey(servers, kServerNameChars, [&](const std::string& name) {
    if (skipped_server(name)) return 0;
    // The >= keeps one byte for the final NUL. "srv_main" takes 9 bytes with its newline, so a
    // size of 9 refuses it and 10 accepts it. The function still returns 1 for a list cut short
    // this way.
    if (used + name.size() + 1 >= size) return 1;
    std::memcpy(buffer + used, name.data(), name.size());
    buffer[used + name.size()] = '\n';
    used += name.size() + 1;
    if (count != nullptr) ++*count;
    return 0;
  });
  pw_reg_close(servers);
  return 1;
}

extern "C" int32_t QvrnGetQvrnDirForServer(const char* server, char* buffer, uint32_t size) {
  if (!valid_server(server) || buffer == nullptr || size == 0) return 0;
  std::string path = std::string(kServers) + "\\" + server + "\\Environment";
  return reg_read_text_into(PW_HKEY_LOCAL_MACHINE, path, "QUORVANEDIR", buffer, size) == 0 ? 1 : 0;
}

// The result is 0 even for an unknown server or a null record; a caller can tell only from the
// "<Unknown>" texts.
extern "C" int32_t QvrnGetServerInfo(const char* server, qvrn_server_info* info) {
  fill_server_info(server, info, -1);
  return 0;
}

extern "C" int32_t qvQvrnGetServerInfo(const char* server, qv_qvrn_server_info* info) {
  fill_server_info(server, info, 1);
  if (info != nullptr) info->word5 = -1;
  return 0;
}
