// Files of large objects named by host type 116, and the file opening that
// named-file locators share.
#include <cstring>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/blob_internal.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"

// Opens, reads, writes and closes files by handle, recording each failure with its OS error. Names
// come from fixed-length host variables, so a positive length bounds the scan and the name needs
// no terminator. Blanks are trimmed before the length test: eight bytes holding a.txt and three
// blanks give 5, and padding alone cannot make a name too long.
int32_t sqli_blob_name_copy(const char* name, int32_t given, char* out) {
  size_t length = given > 0 ? strnlen(name, static_cast<size_t>(given)) : std::strlen(name);
  while (length > 0 && name[length - 1] == ' ') --length;
  if (length > static_cast<size_t>(SQLI_BLOB_NAME_MAX)) return -1;
  std::memcpy(out, name, length);
  out[length] = '\0';
  return static_cast<int32_t>(length);
}

int sqli_blob_file_handle(const char* name, bool for_reading, bool append) {
  if (for_reading) return nt_open(name, QVN_O_RDONLY | QVN_O_NOFOLLOW);
  int32_t flags = QVN_O_WRONLY | QVN_O_CREAT | QVN_O_NOFOLLOW | (append ? 0 : QVN_O_TRUNC);
  return nt_open_mode(name, flags, 0600);
}

int sqli_blobfile_open(const char* name, int32_t name_length, int for_reading) {
  char copy[SQLI_BLOB_NAME_MAX + 1];
  // Below 1 covers both a name that is empty after trimming and the -1 for one too long.
  if (sqli_blob_name_copy(name, name_length, copy) < 1) {
    sqli_raise(MSG_BLOB_FILE_NAME);
    return -1;
  }
  int handle = sqli_blob_file_handle(copy, for_reading != 0, false);
  if (handle < 0) sqli_set_error(MSG_REQUIRED_FILE_MISSING, os_errno, nullptr);
  return handle;
}

int sqli_blobfile_close(int handle) {
  if (nt_close(handle) == 0) return 0;
  sqli_set_error(MSG_BLOB_FILE_CLOSE, os_errno, nullptr);
  return -1;
}

int32_t sqli_blobfile_read(int handle, char* buffer, int32_t n) {
  int32_t got = nt_read(handle, buffer, n);
  if (got < 0) sqli_set_error(MSG_BLOB_FILE_READ, os_errno, nullptr);
  return got;
}

int sqli_blobfile_write(int handle, const char* data, int32_t n) {
  // A short write counts as a failure too.
  if (nt_write(handle, data, n) == n) return 0;
  sqli_set_error(MSG_BLOB_FILE_WRITE, os_errno, nullptr);
  return -1;
}
