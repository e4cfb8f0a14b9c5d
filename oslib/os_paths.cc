// Path helpers: existence, base name, joins, removal and path search.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "oslib/os_upcalls_internal.h"
#include "oslib/oslib.h"

namespace {

// Takes paths apart, joins them and probes for files, using buffers of fixed size. Joined paths
// are checked against the buffer size and refused when too long, so no call works on a cut name.
// File probes and character lengths go through os_upcalls and follow whatever is installed there.
bool is_separator(char c) { return c == '/' || c == '\\'; }

// Copies the pieces one after the other into out; false when they do not fit.
bool concat(char* out, std::size_t out_size, const char* a, std::size_t alen, const char* b,
            const char* c) {
  std::size_t blen = std::strlen(b);
  std::size_t clen = std::strlen(c);
  // The extra byte is the terminator. Nothing has been written to out when this fails.
  if (alen + blen + clen + 1 > out_size) return false;
  std::memcpy(out, a, alen);
  std::memcpy(out + alen, b, blen);
  std::memcpy(out + alen + blen, c, clen + 1);
  return true;
}

}  // namespace

bool os_file_exists(const char* path) {
  return path != nullptr && os_upcalls.file_access(path, 4) == 0;
}

// The result points into path, so it lives only as long as path does. A path ending in a separator
// gives an empty string.
const char* os_basename(const char* path) {
  if (path == nullptr) return nullptr;
  const char* p = path;
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') p += 2;
  const char* base = p;
  std::size_t left = std::strlen(p);
  while (left > 0) {
    int len = os_upcalls.char_length(p, left);
    // An odd length counts as one byte, so the walk always advances and never passes the
    // terminator.
    if (len < 1 || static_cast<std::size_t>(len) > left) len = 1;
    // The trail byte of a longer character may equal '\\' and must not split the path.
    if (len == 1 && is_separator(*p)) base = p + 1;
    p += len;
    left -= static_cast<std::size_t>(len);
  }
  return base;
}

int os_path_join_slash(const char* dir, const char* name, char* out, std::size_t out_size) {
  if (dir == nullptr || name == nullptr || out == nullptr) {
    os_errno = OS_EINVAL;
    return -1;
  }
  std::size_t dlen = std::strlen(dir);
  // Drops one separator only, so "dir//" still gives "dir//n".
  if (dlen > 0 && is_separator(dir[dlen - 1])) --dlen;
  if (!concat(out, out_size, dir, dlen, "/", name)) {
    os_errno = OS_ENAMETOOLONG;
    return -1;
  }
  return 0;
}

// Adds no separator: dir must end in one, or "tmp" and "x" would name "tmpx".
int os_unlink_in(const char* dir, const char* name) {
  if (dir == nullptr || name == nullptr) {
    os_errno = OS_EINVAL;
    return -1;
  }
  char path[OS_PATH_MAX];
  if (!concat(path, sizeof path, dir, std::strlen(dir), name, "")) {
    os_errno = OS_ENAMETOOLONG;
    return -1;
  }
  if (unlink(path) != 0) {
    os_errno = nt_errno_from_w32(pw_set_last_error_from_errno(errno));
    return -1;
  }
  return 0;
}

// out needs OS_PATH_MAX bytes and receives the directory with its slash, not the full path. It is
// empty when the name was found as given.
int os_path_search(const char* dirs, const char* name, const char* suffix, char* out) {
  if (name == nullptr || out == nullptr) return -1;
  if (suffix == nullptr) suffix = "";
  std::size_t want = std::strlen(name) + std::strlen(suffix);
  // This check is why the result of the next concat can be ignored.
  if (want + 1 > OS_PATH_MAX) return -1;
  char path[OS_PATH_MAX];
  concat(path, sizeof path, "", 0, name, suffix);
  if (os_upcalls.file_access(path, 0) == 0) {
    out[0] = '\0';
    return 0;
  }
  const char* list = (dirs != nullptr && *dirs != '\0') ? dirs : ".";
  while (*list != '\0') {
    const char* end = std::strchr(list, ':');
    std::size_t dlen = end != nullptr ? static_cast<std::size_t>(end - list) : std::strlen(list);
    bool slash = dlen > 0 && list[dlen - 1] == '/';
    // "d2" and "d2/" both give a prefix of 3 bytes.
    std::size_t prefix = dlen + (slash ? 0 : 1);
    // A directory that does not fit with the name is skipped, never cut; an
    // empty element stands for the root.
    if (prefix + want + 1 <= OS_PATH_MAX) {
      std::memcpy(out, list, dlen);
      if (!slash) out[dlen] = '/';
      out[prefix] = '\0';
      concat(path, sizeof path, out, prefix, name, suffix);
      if (os_upcalls.file_access(path, 0) == 0) return 0;
    }
    if (end == nullptr) break;
    list = end + 1;
  }
  out[0] = '\0';
  return -1;
}
