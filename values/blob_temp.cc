// Large-object locators of a row description and their temporary files under
// DBTEMP. Each file is created exclusively (never through a symbolic link)
// with mode 0600, and its descriptor stays open in the locator until
// blob_temp_remove, so the file is never reopened by name here.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "values/values.h"

namespace {

constexpr char kPatternTail[] = "/tmpNNNXXXXX";
constexpr int kTailLen = sizeof kPatternTail - 1;
constexpr int kMaxAttempts = 4096;

// The run of 'N' becomes random letters, the run of 'X' the thread number.
bool fill_name(char* name) {
  char* n = std::strchr(name, 'N');
  unsigned char noise[3];
  if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) return false;
  for (int i = 0; i < 3; ++i) n[i] = static_cast<char>('a' + noise[i] % 26);
  char* x = n + 3;
  unsigned long id = static_cast<unsigned long>(pw_thread_id());
  for (int i = 4; i >= 0; --i) {
    x[i] = static_cast<char>('0' + id % 10);
    id /= 10;
  }
  return true;
}

int create_exclusive(const char* path) {
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int blob_locators_setup(blob_locator* locators, int count, const int16_t* first_type, int entries,
                        std::size_t entry_size) {
  int set = 0;
  const auto* entry = reinterpret_cast<const unsigned char*>(first_type);
  for (int i = 0; i < entries && set < count; ++i, entry += entry_size) {
    int16_t type;
    std::memcpy(&type, entry, sizeof type);
    if (!sqltype_is_blob(type & SQLT_TYPE_MASK)) continue;
    blob_locator* loc = &locators[set++];
    loc->kind = BLOB_LOC_FILE;
    loc->file_name = nullptr;
    loc->file_handle = -1;
    loc->indicator = 0;
    loc->column_type = type;
    loc->size = -1;
    loc->open_flags = BLOB_OPEN_FLAGS;
  }
  return set;
}

int blob_temp_create(blob_locator* locators, int count, char* name_area) {
  const char* dir = qvn_getenv("DBTEMP");
  if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
  std::size_t dir_len = std::strlen(dir);
  if (dir_len > BLOB_NAME_SLOT - 1 - kTailLen) return -1;
  for (int i = 0; i < count; ++i) {
    char* name = name_area + static_cast<std::size_t>(i) * BLOB_NAME_SLOT;
    std::snprintf(name, BLOB_NAME_SLOT, "%s%s", dir, kPatternTail);
    char* tail = name + dir_len;
    int fd = -1;
    for (int attempt = 0; attempt < kMaxAttempts && fd < 0; ++attempt) {
      std::memcpy(tail, kPatternTail, kTailLen + 1);
      if (!fill_name(tail)) return -1;
      fd = create_exclusive(name);
      if (fd < 0 && errno != EEXIST) return -1;
    }
    if (fd < 0) return -1;
    locators[i].file_name = name;
    locators[i].file_handle = fd;
  }
  return 0;
}

void blob_temp_remove(int count, blob_locator* locators) {
  for (int i = 0; i < count; ++i) {
    blob_locator* loc = &locators[i];
    if (loc->file_handle >= 0) {
      close(loc->file_handle);
      loc->file_handle = -1;
    }
    if (loc->file_name != nullptr) unlink(loc->file_name);
  }
}
