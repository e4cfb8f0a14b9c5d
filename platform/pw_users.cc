// The system's user records: the one reader of the password database.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/platform.h"

namespace {

// Records larger than this are taken as unreadable.
constexpr std::size_t kBufferLimit = 1 << 20;

// Runs lookup(entry, buffer, size, &found) with a buffer that grows until the
// record fits.
template <typename Lookup>
bool read_record(Lookup lookup, pw_user_record* out) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    int rc = lookup(&entry, buf.data(), buf.size(), &found);
    if (rc == EINTR) continue;
    if (rc != ERANGE) break;
    if (buf.size() >= kBufferLimit) return false;
    buf.resize(buf.size() * 2);
  }
  if (found == nullptr) return false;
  out->name = found->pw_name != nullptr ? found->pw_name : "";
  out->home = found->pw_dir != nullptr ? found->pw_dir : "";
  out->uid = found->pw_uid;
  return true;
}

}  // namespace

bool pw_user_by_id(uint32_t uid, pw_user_record* out) {
  return read_record(
      [uid](passwd* entry, char* buf, std::size_t size, passwd** found) {
        return getpwuid_r(static_cast<uid_t>(uid), entry, buf, size, found);
      },
      out);
}

bool pw_user_by_name(const char* name, pw_user_record* out) {
  if (name == nullptr) return false;
  return read_record(
      [name](passwd* entry, char* buf, std::size_t size, passwd** found) {
        return getpwnam_r(name, entry, buf, size, found);
      },
      out);
}
