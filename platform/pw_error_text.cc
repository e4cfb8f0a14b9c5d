// Short texts of the error codes that the registry and the security part report.
#include "platform/platform.h"

namespace {

// Searched from the top, so the order matters only if a code were entered twice: the first entry
// would win.
const struct {
  uint32_t code;
  const char* text;
} ERROR_TEXTS[] = {
    {PW_ERROR_FILE_NOT_FOUND, "not found"},
    {PW_ERROR_ACCESS_DENIED, "access denied"},
    {PW_ERROR_BAD_NETPATH, "no such machine"},
    {PW_ERROR_INVALID_PARAMETER, "invalid key, name or value"},
    {PW_ERROR_BADDB, "registry file is damaged"},
    {PW_ERROR_KEY_DELETED, "key was deleted"},
    {PW_ERROR_CHILD_MUST_BE_VOLATILE, "a key under a volatile key must be volatile"},
    {PW_ERROR_RPC_S_SERVER_UNAVAILABLE, "machine is not available"},
    {PW_ERROR_DISK_FULL, "disk full"},
    {PW_ERROR_NO_SUCH_DOMAIN, "no such domain"},
};

}  // namespace

// Gives null for a code outside the table, so callers need a text of their own for that case. The
// result is a string literal and must not be freed.
const char* pw_error_text(uint32_t code) {
  for (const auto& e : ERROR_TEXTS)
    if (e.code == code) return e.text;
  return nullptr;
}
