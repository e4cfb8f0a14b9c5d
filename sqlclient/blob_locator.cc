// Locator operations: open, close, read and write of a large-object value in
// memory, in a named file, in a file the caller opened, or behind callbacks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "locale/zm.h"
#include "messages/message_numbers.h"
#include "sqlclient/blob_internal.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/text_maps.h"
#include "values/values.h"

namespace {

// The most a memory locator lets the client allocate for a value the server
// announces.
constexpr int64_t CLIENT_BUFFER_MAX = int64_t{1} << 30;

// Records the failure both in the locator and through sqli_set_error, and returns -1 so that
// callers can return the call itself.
int fail(blob_locator* loc, int32_t code, int32_t os_error = 0) {
  loc->status = code;
  sqli_set_error(code, os_error, nullptr);
  return -1;
}

// Leaves the number of bytes needed in the indicator, capped at INT32_MAX, so the caller can see
// how large a buffer the value wants.
int too_small(blob_locator* loc, int64_t needed) {
  loc->indicator = static_cast<int32_t>(std::min<int64_t>(needed, INT32_MAX));
  return fail(loc, MSG_BLOB_TOO_SMALL);
}

// Bytes a memory locator needs for a value of size bytes: TEXT written under
// a received-text conversion may grow by the conversion's expansion factor.
int64_t memory_needed(const blob_locator* loc, int32_t mode, int32_t size) {
  // Only received TEXT can grow. Reading sends the buffer as it stands, and the DBAPICODE map
  // replaces one byte by one byte.
  bool converted = mode == SQLI_LOC_WRITE && (loc->column_type & SQLT_TYPE_MASK) == SQLT_TEXT &&
                   conv_db_to_client && !sqli_apicode_active();
  if (!converted) return size;
  double grown = std::ceil(static_cast<double>(size) * _zm_iconv_expansion(conv_db_to_client));
  // Written as a negated comparison so that NaN also ends here. Casting a double outside the range
  // of int64_t would be undefined.
  if (!(grown < static_cast<double>(INT64_MAX / 2))) return INT64_MAX / 2;
  // Never less than the announced size: 100 bytes need 150 at a factor of 1.5, but still 100 at
  // 0.5.
  return std::max<int64_t>(static_cast<int64_t>(grown), size);
}

// Only for a buffer that carries BLOB_ALLOCATED, since it is passed to free. The size of -1 makes
// open_memory allocate afresh.
void forget_client_buffer(blob_locator* loc) {
  std::free(loc->buffer);
  loc->buffer = nullptr;
  loc->buffer_size = -1;
  loc->allocated &= ~BLOB_ALLOCATED;
}

// A buffer_size of -1 asks the client to allocate; any other value describes a buffer that must
// already be large enough. A value of unknown size (-1) is refused here, unlike in the file and
// callback kinds.
int open_memory(blob_locator* loc, int32_t mode, int32_t size) {
  if (size < 0) return too_small(loc, size);
  int64_t needed = memory_needed(loc, mode, size);
  // A client-allocated buffer is reused while it fits: one of 100 bytes serves a need of 80 but is
  // replaced for 150. A caller's own buffer is never freed or replaced.
  if ((loc->allocated & BLOB_ALLOCATED) && loc->buffer_size < needed) forget_client_buffer(loc);
  if (loc->buffer_size == -1) {
    if (size == 0) {
      loc->buffer = nullptr;
      loc->buffer_size = 0;
    } else {
      // This limit also keeps the later cast of needed to int32_t in range.
      if (needed > CLIENT_BUFFER_MAX) return fail(loc, MSG_LOCATOR_FAILED);
      loc->buffer = static_cast<char*>(std::calloc(static_cast<size_t>(needed), 1));
      if (!loc->buffer) return fail(loc, MSG_LOCATOR_FAILED);
      loc->allocated |= BLOB_ALLOCATED;
      loc->buffer_size = static_cast<int32_t>(needed);
    }
  } else if (loc->buffer_size < needed || (!loc->buffer && needed > 0)) {
    return too_small(loc, needed);
  }
  // The size already in the locator must fit the buffer as well, because sqli_loc_read trusts it
  // as the count of bytes to copy.
  if (loc->size < 0 || loc->buffer_size < loc->size) return too_small(loc, loc->size);
  loc->position = loc->buffer;
  return 0;
}

// Writing with the append flag starts at the file's end, which is kept.
int seek_end_for_append(blob_locator* loc, int32_t mode, int32_t failure) {
  if (mode != SQLI_LOC_WRITE || !(loc->open_flags & BLOB_OPEN_APPEND)) return 0;
  // Whence 2 is the end of the file, so the result is the file's present length.
  int32_t end = nt_lseek(loc->file_handle, 0, 2);
  if (end < 0) return fail(loc, failure, os_errno);
  loc->file_position = end;
  return 0;
}

int open_named(blob_locator* loc, int32_t mode, int32_t size) {
  char name[SQLI_BLOB_NAME_MAX + 1];
  int32_t length = loc->file_name ? sqli_blob_name_copy(loc->file_name, 0, name) : -1;
  if (length < 1) return fail(loc, MSG_REQUIRED_FILE_MISSING);
  if (size < -1) return fail(loc, MSG_BLOB_TOO_SMALL);
  int handle =
      sqli_blob_file_handle(name, mode == SQLI_LOC_READ, (loc->open_flags & BLOB_OPEN_APPEND) != 0);
  if (handle < 0) return fail(loc, MSG_REQUIRED_FILE_MISSING, os_errno);
  loc->file_handle = handle;
  // On failure the seek has already recorded os_errno, so the nt_close that follows cannot disturb
  // the reported error. The handle goes back to -1 so that it is not closed twice.
  if (seek_end_for_append(loc, mode, MSG_REQUIRED_FILE_MISSING) == 0) return 0;
  nt_close(handle);
  loc->file_handle = -1;
  return -1;
}

int open_callbacks(blob_locator* loc, int32_t mode, int32_t size) {
  if (size < -1) return fail(loc, MSG_BLOB_TOO_SMALL);
  // A missing open callback counts as a failure. A negative result is passed on as the OS error.
  int rc = loc->open_cb ? loc->open_cb(loc, mode, size) : -1;
  if (rc < 0) return fail(loc, MSG_BLOB_OPEN, rc);
  return 0;
}

}  // namespace

// Dispatches on the kind of locator and starts a new transfer. transferred must restart at 0,
// because the read and write limits and the final size are all computed from it.
int sqli_loc_open(blob_locator* loc, int32_t mode, int32_t size) {
  loc->status = 0;
  loc->transferred = 0;
  int rc;
  switch (loc->kind) {
    case BLOB_LOC_MEMORY:
      rc = open_memory(loc, mode, size);
      break;
    case BLOB_LOC_FILE:
      rc = open_named(loc, mode, size);
      break;
    case BLOB_LOC_OPEN_FILE:
      // The caller has opened this file, so its handle is used as it is and at most moved to the
      // end.
      rc = size < -1 ? fail(loc, MSG_BLOB_TOO_SMALL)
                     : seek_end_for_append(loc, mode, MSG_REQUIRED_FILE_MISSING);
      break;
    case BLOB_LOC_CALLBACKS:
      rc = open_callbacks(loc, mode, size);
      break;
    default:
      return fail(loc, MSG_BLOB_BAD_KIND);
  }
  // Only the mode bits are replaced, and only after success; other flags such as BLOB_OPEN_APPEND
  // survive.
  if (rc == 0) loc->open_flags = (loc->open_flags & ~BLOB_OPEN_MODES) | (mode & BLOB_OPEN_MODES);
  return rc;
}

int sqli_loc_close(blob_locator* loc) {
  loc->status = 0;
  // The size becomes what was really moved: a locator opened with 500 that passed 300 bytes ends
  // with 300.
  loc->size = loc->transferred;
  switch (loc->kind) {
    case BLOB_LOC_MEMORY:
    // The buffer and the caller's file handle stay usable after the close.
    case BLOB_LOC_OPEN_FILE:
      return 0;
    case BLOB_LOC_FILE: {
      int rc = nt_close(loc->file_handle);
      loc->file_handle = -1;
      return rc == 0 ? 0 : fail(loc, MSG_BLOB_FILE_CLOSE, os_errno);
    }
    case BLOB_LOC_CALLBACKS: {
      // Unlike the other callbacks, a missing close callback is a success.
      int rc = loc->close_cb ? loc->close_cb(loc) : 0;
      return rc < 0 ? fail(loc, MSG_BLOB_CLOSE, rc) : 0;
    }
    default:
      return fail(loc, MSG_BLOB_BAD_KIND);
  }
}

int sqli_loc_read(blob_locator* loc, char* buffer, int32_t n, int32_t* count) {
  loc->status = 0;
  *count = 0;
  // Limits the request to what is left: with size 10 and 8 transferred, asking for 5 gives 2, and
  // the next call gives 0. A size of -1 sets no limit.
  if (loc->size != -1) n = std::max(0, std::min(n, loc->size - loc->transferred));
  int32_t got;
  switch (loc->kind) {
    case BLOB_LOC_MEMORY:
      if (n > 0) std::memcpy(buffer, loc->position, static_cast<size_t>(n));
      loc->position += n;
      got = n;
      break;
    case BLOB_LOC_CALLBACKS:
      got = loc->read_cb ? loc->read_cb(loc, buffer, n) : -1;
      if (got < 0) return fail(loc, MSG_BLOB_READ, got);
      // A callback that claims more than it was asked for is capped, so transferred cannot run
      // past the size.
      got = std::min(got, n);
      break;
    case BLOB_LOC_FILE:
    case BLOB_LOC_OPEN_FILE:
      got = nt_read(loc->file_handle, buffer, n);
      if (got < 0) return fail(loc, MSG_BLOB_FILE_READ, os_errno);
      break;
    default:
      return fail(loc, MSG_BLOB_BAD_KIND);
  }
  loc->transferred += got;
  *count = got;
  return 0;
}

int32_t sqli_loc_write_status(blob_locator* loc, const char* data, int32_t n, int32_t* os_error) {
  *os_error = 0;
  loc->status = 0;
  // Checked first because the default branch below treats every remaining kind as a file.
  if (loc->kind < BLOB_LOC_MEMORY || loc->kind > BLOB_LOC_CALLBACKS)
    return loc->status = MSG_BLOB_BAD_KIND;
  // A piece that does not fit is refused whole: with size 10 and 8 transferred, 3 bytes write
  // nothing.
  if (n < 0 || (loc->size != -1 && loc->size - loc->transferred < n))
    return loc->status = MSG_BLOB_TOO_SMALL;
  switch (loc->kind) {
    case BLOB_LOC_MEMORY:
      // The room left in the buffer, whatever the size says.
      if (loc->buffer_size - loc->transferred < n) return loc->status = MSG_BLOB_TOO_SMALL;
      if (n > 0) std::memcpy(loc->position, data, static_cast<size_t>(n));
      loc->position += n;
      break;
    case BLOB_LOC_CALLBACKS: {
      int32_t put = loc->write_cb ? loc->write_cb(loc, data, n) : -1;
      // A short count fails like a negative one, but only a negative result is handed on as the OS
      // error.
      if (put < n) {
        *os_error = put < 0 ? put : 0;
        return loc->status = MSG_BLOB_WRITE;
      }
      break;
    }
    default:
      if (nt_write(loc->file_handle, data, n) != n) {
        *os_error = os_errno;
        return loc->status = MSG_BLOB_FILE_WRITE;
      }
      break;
  }
  // Reached only when all n bytes were written, so a failed write leaves the count unchanged.
  loc->transferred += n;
  return 0;
}

// Adds the error record that sqli_loc_write_status leaves out; callers that treat truncation as a
// normal outcome use that one directly.
int sqli_loc_write(blob_locator* loc, const char* data, int32_t n) {
  int32_t os_error;
  int32_t code = sqli_loc_write_status(loc, data, n, &os_error);
  if (code == 0) return 0;
  sqli_set_error(code, os_error, nullptr);
  return -1;
}
