// Temporary files, created exclusively with mode 0600 under a fresh name.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "oslib/oslib.h"

namespace {

// Creates empty files under unused names and closes them again, so the caller gets a name, not a
// descriptor, and opens the file itself. Both makers propose a name, pass it to create_exclusive
// and try another only if it was taken; any other failure ends the attempt. os_mktemp builds names
// from a letter counter and the thread id, os_mktemp_in from random characters.
enum create_result { CREATED, NAME_TAKEN, CREATE_FAILED };

create_result create_exclusive(const char* path) {
  int fd;
  do {
    // O_EXCL makes the check and the creation one step, so two callers cannot both get the same
    // name.
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    close(fd);
    return CREATED;
  }
  if (errno == EEXIST) return NAME_TAKEN;
  os_errno = nt_errno_from_w32(pw_set_last_error_from_errno(errno));
  return CREATE_FAILED;
}

// Advances the letter counter "aaa" -> "aab" ... "zzz"; false past the end.
bool advance_counter(char* first, std::size_t len) {
  // Works from the right like a carry: "az" becomes "ba", while "zz" wraps to "aa" and returns
  // false.
  for (std::size_t i = len; i-- > 0;) {
    if (first[i] < 'z') {
      ++first[i];
      return true;
    }
    first[i] = 'a';
  }
  return false;
}

const char kNameChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

char* os_mktemp(char* pattern) {
  if (pattern == nullptr) return nullptr;
  // Starting at the base name keeps an N or X in the directory part untouched.
  char* name = const_cast<char*>(os_basename(pattern));
  char* counter = std::strchr(name, 'N');
  std::size_t counter_len = 0;
  char* after = name;
  if (counter != nullptr) {
    while (counter[counter_len] == 'N') counter[counter_len++] = 'a';
    after = counter + counter_len;
  }
  char* xs = std::strchr(after, 'X');
  if (xs != nullptr) {
    std::size_t xlen = 0;
    while (xs[xlen] == 'X') ++xlen;
    unsigned long id = static_cast<unsigned long>(pw_thread_id());
    // Fills from the right with the lowest digits first: id 1234 in two places gives "34".
    for (std::size_t i = xlen; i-- > 0;) {
      xs[i] = static_cast<char>('0' + id % 10);
      id /= 10;
    }
  }
  for (;;) {
    switch (create_exclusive(pattern)) {
      case CREATED:
        return pattern;
      case CREATE_FAILED:
        return nullptr;
      case NAME_TAKEN:
        break;
    }
    // Without an N only one name is possible, so a taken name fails at once.
    if (counter_len == 0 || !advance_counter(counter, counter_len)) {
      os_errno = OS_EEXIST;
      return nullptr;
    }
  }
}

char* os_mktemp_in(const char* dir, const char* pattern, char* out, std::size_t out_size) {
  if (pattern == nullptr) return nullptr;
  if (os_path_join_slash(dir, pattern, out, out_size) != 0) return nullptr;
  char* name = const_cast<char*>(os_basename(out));
  // Only the last run of X's in the base name is replaced: "aXbXXX" keeps its first X.
  char* last = std::strrchr(name, 'X');
  char* run = last;
  while (run != nullptr && run > name && run[-1] == 'X') --run;
  std::size_t xlen = last != nullptr ? static_cast<std::size_t>(last - run) + 1 : 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (run != nullptr) {
      unsigned char noise[64];
      // Runs longer than 64 reuse the drawn bytes through i % n below.
      std::size_t n = xlen < sizeof noise ? xlen : sizeof noise;
      if (getrandom(noise, n, 0) != static_cast<ssize_t>(n)) {
        os_errno = OS_EIO;
        return nullptr;
      }
      for (std::size_t i = 0; i < xlen; ++i) {
        // The - 1 keeps the terminator out of the 62 characters; a byte of 62 wraps round to 'a'.
        run[i] = kNameChars[noise[i % n] % (sizeof kNameChars - 1)];
      }
    }
    switch (create_exclusive(out)) {
      case CREATED:
        return out;
      case CREATE_FAILED:
        return nullptr;
      case NAME_TAKEN:
        // With no X the name cannot change, so another attempt would meet the same file.
        if (run == nullptr) {
          os_errno = OS_EEXIST;
          return nullptr;
        }
        break;
    }
  }
  os_errno = OS_EEXIST;
  return nullptr;
}
