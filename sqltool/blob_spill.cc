// Spill records of BYTE and TEXT values for LOAD and UNLOAD, and the memory
// limit read from DBBLOBBUF.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "oslib/oslib.h"
#include "platform/platform.h"
#include "sqltool/load_format.h"
#include "values/client_chars.h"

namespace {
// Bytes bound for the file are gathered up to this size, so that many small appends become one
// write. It is also the size of the pieces read back.
constexpr std::size_t PENDING_MAX = 1 << 16;

int32_t write_at(int fd, const char* data, std::size_t n, int64_t offset) {
  return pw_write_all_at(fd, data, n, offset) ? 0 : MSG_TEMP_FILE_WRITE;
}

// Writes the gathered bytes at the end of the file. file_size is both the value's size in the file
// and the offset of the next write, so it moves on after a successful write and not before.
int32_t flush_pending(blob_spill* r) {
  if (r->pending_count == 0) return 0;
  int32_t rc = write_at(r->fd, r->pending.data(), r->pending_count, r->file_size);
  if (rc == 0) r->file_size += static_cast<int64_t>(r->pending_count);
  r->pending_count = 0;
  return rc;
}

// The value moves from memory to the file, which is emptied first.
int32_t move_to_file(blob_spill* r) {
  // spill_begin resets counters and leaves the file alone, so an earlier, longer value may still
  // be in it. Without the truncation its tail would stay behind a shorter new value.
  if (ftruncate(r->fd, 0) != 0) return MSG_TEMP_FILE_WRITE;
  r->in_file = true;
  r->file_size = 0;
  r->pending_count = 0;
  int64_t held = r->count;
  r->count = 0;
  if (held == 0) return 0;
  int32_t rc = write_at(r->fd, r->buffer.data(), static_cast<std::size_t>(held), 0);
  if (rc == 0) r->file_size = held;
  return rc;
}

// The spill records the callbacks of the current fetch write into.
blob_spill_set* bound_set = nullptr;

// Valid while a set is bound: user_word is the index that spill_bind_callbacks stored, and the
// same index selects the locator and its record.
blob_spill* record_of(const blob_locator* loc) {
  return &bound_set->records[static_cast<std::size_t>(loc->user_word)];
}

// The size is the client's: it counts the bytes announced so far, and the
// client's write checks against it.
int blob_open_cb(blob_locator* loc, int32_t, int32_t) {
  spill_begin(record_of(loc));
  loc->status = 0;
  loc->transferred = 0;
  return 0;
}

// A callback can report no more than -1, so the message number goes to spill_callback_error. The
// first failure is kept, since later ones may just follow from it.
int32_t blob_write_cb(blob_locator* loc, const char* data, int32_t n) {
  int32_t rc = spill_append(record_of(loc), bound_set->limit, SPILL_PAST_LIMIT, data,
                            static_cast<std::size_t>(n));
  if (rc == 0) return n;
  if (spill_callback_error == 0) spill_callback_error = rc;
  return -1;
}

// Writes out what is still gathered; until this has run, the file may lack the end of the value.
int blob_close_cb(blob_locator* loc) {
  int32_t rc = spill_finish(record_of(loc));
  if (rc == 0) return 0;
  if (spill_callback_error == 0) spill_callback_error = rc;
  return -1;
}

}  // namespace

int32_t spill_callback_error = 0;

// Keeps a pointer to the set without owning it, and a later call replaces the earlier set. The
// locators are reset to callbacks here, so a previous spill_bind_locator no longer holds.
void spill_bind_callbacks(blob_spill_set* set) {
  bound_set = set;
  for (std::size_t i = 0; i < set->locators.size(); ++i) {
    blob_locator& loc = set->locators[i];
    loc = blob_locator{};
    loc.kind = BLOB_LOC_CALLBACKS;
    loc.size = -1;
    loc.file_handle = -1;
    loc.user_word = static_cast<int32_t>(i);
    loc.open_cb = blob_open_cb;
    loc.close_cb = blob_close_cb;
    loc.write_cb = blob_write_cb;
    loc.open_flags = BLOB_OPEN_FLAGS;
  }
}


// Hands a stored value over as input. Call it after spill_finish: a value in the file is passed by
// name, and bytes still gathered in memory would be missing from it.
void spill_bind_locator(blob_spill_set* set, int index, int16_t type, int16_t indicator) {
  blob_spill& s = set->records[static_cast<std::size_t>(index)];
  blob_locator& loc = set->locators[static_cast<std::size_t>(index)];
  loc.column_type = type;
  loc.indicator = indicator;
  loc.open_flags = BLOB_OPEN_FLAGS;
  loc.status = 0;
  loc.transferred = 0;
  loc.file_handle = -1;
  if (s.in_file) {
    loc.kind = BLOB_LOC_FILE;
    loc.file_name = const_cast<char*>(s.name);
    loc.size = -1;
  } else {
    loc.kind = BLOB_LOC_MEMORY;
    // A limit of 0 leaves the buffer without bytes, and the locator then gets a null pointer.
    loc.buffer = s.buffer.empty() ? nullptr : s.buffer.data();
    loc.position = loc.buffer;
    loc.buffer_size = static_cast<int32_t>(s.buffer.size());
    loc.allocated = 0;
    loc.size = static_cast<int32_t>(s.count);
  }
}

int32_t check_delimiter(int c) {
  // A plain char may be negative; the mask brings it to 0 to 255, so the test for 0x80 and above
  // works.
  c &= 0xff;
  if (c == ' ' || c == '\t') return 0;
  if (c == '\\' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return MSG_LOAD_BAD_DELIMITER;
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
    return MSG_LOAD_BAD_DELIMITER;
  // A byte of a multibyte character would end fields inside characters.
  const char byte = static_cast<char>(c);
  if (c >= 0x80 && client_is_multibyte() && client_char_len(&byte, 1) != 1)
    return MSG_INVALID_CLIENT_TEXT;
  return 0;
}

// Reads a number of kilobytes: " 10" gives 10240 bytes. Null, an empty setting, a sign or trailing
// characters as in "10k" give the default.
int64_t blob_buffer_limit(const char* setting) {
  if (setting == nullptr) return BLOB_LIMIT_DEFAULT;
  const char* p = setting;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return BLOB_LIMIT_DEFAULT;
  int64_t kilobytes = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    kilobytes = kilobytes * 10 + (*p - '0');
    // Tested after each digit, so that a very long number stops at the maximum before it can
    // overflow.
    if (kilobytes > BLOB_LIMIT_MAX / 1024) return BLOB_LIMIT_MAX;
  }
  if (*p != '\0') return BLOB_LIMIT_DEFAULT;
  return kilobytes * 1024;
}

blob_spill_set::~blob_spill_set() { spill_set_free(this); }

// Replaces whatever the set held. Each record gets its full memory buffer and gathering buffer
// here, so appending needs no allocation. On failure the set is left empty.
int32_t spill_set_init(blob_spill_set* set, int count) {
  spill_set_free(set);
  set->limit = blob_buffer_limit(qvn_getenv("DBBLOBBUF"));
  try {
    set->records.resize(static_cast<std::size_t>(count));
    set->locators.assign(static_cast<std::size_t>(count), blob_locator{});
    set->names.assign(static_cast<std::size_t>(count) * BLOB_NAME_SLOT, '\0');
    for (blob_spill& r : set->records) {
      r.buffer.resize(static_cast<std::size_t>(set->limit));
      r.pending.resize(PENDING_MAX);
    }
  } catch (const std::bad_alloc&) {
    spill_set_free(set);
    return MSG_OUT_OF_MEMORY;
  }
  for (blob_locator& loc : set->locators) loc.file_handle = -1;
  int made = blob_temp_create(set->locators.data(), count, set->names.data());
  // Handles and names are taken over before the result is looked at, so that after a partial
  // failure spill_set_free can close and unlink what was made.
  for (int i = 0; i < count; ++i) {
    blob_locator& loc = set->locators[static_cast<std::size_t>(i)];
    set->records[static_cast<std::size_t>(i)].fd = loc.file_handle;
    set->records[static_cast<std::size_t>(i)].name = loc.file_name;
    // The record owns the descriptor from here on.
    loc.file_handle = -1;
  }
  if (made != 0) {
    int reason = errno;  // for the caller, past the clean-up
    spill_set_free(set);
    errno = reason;
    return MSG_TEMP_FILE_OPEN;
  }
  return 0;
}

// Closes and unlinks the files and unbinds the set if the callbacks point at it. A second call
// finds no records, so the destructor may follow an explicit call.
void spill_set_free(blob_spill_set* set) {
  if (bound_set == set) bound_set = nullptr;
  for (blob_spill& r : set->records) {
    if (r.fd >= 0) close(r.fd);
    if (r.name != nullptr) unlink(r.name);
    r.fd = -1;
    r.name = nullptr;
  }
  set->records.clear();
  set->locators.clear();
  set->names.clear();
}

// Starts a new value in a used record. Buffers, descriptor and file are kept for reuse.
void spill_begin(blob_spill* r) {
  r->count = 0;
  r->in_file = false;
  r->file_size = 0;
  r->pending_count = 0;
}

int32_t spill_append(blob_spill* r, int64_t limit, spill_rule rule, const char* data,
                     std::size_t n) {
  if (!r->in_file) {
    int64_t after = r->count + static_cast<int64_t>(n);
    // With a limit of 10, six bytes held and four more to come, after is 10: SPILL_PAST_LIMIT
    // keeps the value in memory, SPILL_AT_LIMIT moves it to the file.
    bool fits = rule == SPILL_AT_LIMIT ? after < limit : after <= limit;
    if (fits) {
      // The buffer was sized by the set's limit, so the limit passed in must not exceed it.
      std::memcpy(r->buffer.data() + r->count, data, n);
      r->count = after;
      return 0;
    }
    int32_t rc = move_to_file(r);
    if (rc != 0) return rc;
  }
  // With 60000 bytes gathered and 10000 to come, the 60000 are written and the 10000 start a new
  // batch. A piece above 65536 goes straight to the file, after the flush so that the order holds.
  if (r->pending_count + n > PENDING_MAX) {
    int32_t rc = flush_pending(r);
    if (rc != 0) return rc;
    if (n > PENDING_MAX) {
      rc = write_at(r->fd, data, n, r->file_size);
      if (rc == 0) r->file_size += static_cast<int64_t>(n);
      return rc;
    }
  }
  std::memcpy(r->pending.data() + r->pending_count, data, n);
  r->pending_count += n;
  return 0;
}

int32_t spill_finish(blob_spill* r) { return r->in_file ? flush_pending(r) : 0; }

int64_t spill_size(const blob_spill& r) {
  return r.in_file ? r.file_size + static_cast<int64_t>(r.pending_count) : r.count;
}

// Passes the value to sink in order, from memory or in pieces from the file, then the bytes not
// yet written. A non-zero result from sink ends the reading and is returned; an empty value makes
// no call.
int32_t spill_read_back(const blob_spill& r, spill_sink sink, void* context) {
  if (!r.in_file) return r.count > 0 ? sink(context, r.buffer.data(), static_cast<std::size_t>(r.count)) : 0;
  // The file opened again must be the one this record writes.
  int fd = open(r.name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return MSG_TEMP_FILE_OPEN;
  struct stat ours {}, theirs {};
  // Inode numbers repeat across devices, so both numbers are compared.
  if (fstat(r.fd, &ours) != 0 || fstat(fd, &theirs) != 0 || ours.st_ino != theirs.st_ino ||
      ours.st_dev != theirs.st_dev) {
    close(fd);
    return MSG_TEMP_FILE_OPEN;
  }
  std::vector<char> chunk(PENDING_MAX);
  int32_t rc = 0;
  for (int64_t left = r.file_size; left > 0 && rc == 0;) {
    ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    // The file ending before file_size bytes is reported as an error instead of passing on a
    // shortened value.
    if (got <= 0) {
      rc = MSG_TEMP_FILE_OPEN;
      break;
    }
    std::size_t use = static_cast<std::size_t>(std::min<int64_t>(got, left));
    left -= static_cast<int64_t>(use);
    rc = sink(context, chunk.data(), use);
  }
  close(fd);
  if (rc == 0 && r.pending_count > 0) rc = sink(context, r.pending.data(), r.pending_count);
  return rc;
}
