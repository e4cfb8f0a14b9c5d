// The SQLIDEBUG trace: per-thread text or binary records of every stream
// buffer sent or received.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "oslib/oslib.h"
#include "platform/byteorder.h"
#include "platform/platform.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/trace.h"
#include "sqlclient/wire.h"

// One mode for the whole process, although the files are per thread.
int32_t sqli_trace_mode = SQLI_TRACE_OFF;

// The OS layer starts the trace of the thread that makes its context.
void sqli_install_upcalls() { os_install_upcalls({.trace_start = sqli_trace_start}); }

namespace {

// Both name limits leave out the terminating 0, so the buffers are one byte larger.
enum : size_t { FILE_NAME_MAX = 63, BASE_NAME_MAX = 79, TABLE_STEP = 10, DUMP_LINE = 16 };

// Used entries stand together at the front: they are filled from the first free slot and cleared
// only all at once. find_thread relies on this when it stops at a free entry.
struct sqli_trace_entry {
  int32_t thread_id;  // 0: free
  os_context* context;
  FILE* file;
};

// The mutex guards all the fields. current is null before a trace starts and stderr when a file
// could not be had.
struct trace_state {
  std::mutex lock;
  FILE* current = nullptr;
  char base_name[BASE_NAME_MAX + 1] = {0};
  std::vector<sqli_trace_entry> table;  // sqli_trace_table
  size_t current_entry = 0;
};

trace_state& trace() {
  static trace_state* t = new trace_state;  // lives to the end of the process
  return *t;
}

// Creates the file for writing, readable by its owner only.
FILE* create_private(const char* name) {
  int fd = pw_open_private_output(name, false);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "wb");
  // fdopen takes over the descriptor only on success, so a failure has to close it here.
  if (!f) ::close(fd);
  return f;
}

// Index of the first free entry, growing the table by ten when it is full.
bool free_entry(trace_state& t, size_t* index) {
  for (size_t i = 0; i < t.table.size(); ++i)
    if (t.table[i].thread_id == 0) return (*index = i), true;
  try {
    // The old size is the index of the first new entry: a full table of 10 grows to 20 and yields
    // 10.
    size_t first = t.table.size();
    t.table.resize(first + TABLE_STEP, sqli_trace_entry{0, nullptr, nullptr});
    *index = first;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Opens the calling thread's file and makes it current; the caller holds the lock. If that fails,
// a text trace goes on to stderr while a binary trace is switched off for all threads.
void open_thread_file(trace_state& t, const char* name, int32_t tid, os_context* ctx) {
  char file_name[FILE_NAME_MAX + 1];
  int n = std::snprintf(file_name, sizeof file_name, "%s_%d", name, tid);
  // snprintf returns the length the whole name needs, so a cut name is refused instead of opening
  // a different file.
  bool fits = n > 0 && static_cast<size_t>(n) <= FILE_NAME_MAX;
  FILE* f = fits ? create_private(file_name) : nullptr;
  if (!f) {
    t.current = stderr;
    if (sqli_trace_mode == SQLI_TRACE_BINARY) {
      sqli_trace_mode = SQLI_TRACE_OFF;
      std::fprintf(stderr, "SQLIDEBUG: Can't open file %s_%d.\n", name, tid);
      std::fflush(stderr);
    }
    return;
  }
  if (sqli_trace_mode == SQLI_TRACE_BINARY) {
    // The file header is 8 bytes: the four letters and a big-endian 1.
    unsigned char head[8] = {'S', 'Q', 'L', 'I'};
    bo::put_be32(head + 4, 1);
    std::fwrite(head, 1, sizeof head, f);
    std::fflush(f);
  }
  // The first file's name, thread id included, becomes the base for later threads: after trc_100,
  // thread 205 writes to trc_100_205.
  bool first = t.table.empty() || (t.table[0].thread_id == 0);
  if (first) {
    std::strncpy(t.base_name, file_name, BASE_NAME_MAX);
    t.base_name[BASE_NAME_MAX] = 0;
  }
  size_t index;
  if (!free_entry(t, &index)) {
    std::fputs("Out of memory.\n", stdout);
    std::fclose(f);
    t.current = stderr;
    return;
  }
  t.table[index] = sqli_trace_entry{tid, ctx, f};
  t.current_entry = index;
  t.current = f;
}

bool find_thread(trace_state& t, int32_t tid, size_t* index) {
  for (size_t i = 0; i < t.table.size() && t.table[i].thread_id != 0; ++i)
    if (t.table[i].thread_id == tid) return (*index = i), true;
  return false;
}

bool connected() { return osl_get_connected() != 0; }

// Notes in the file that was current that a thread without a file of its own is taking over. The
// binary form is 6 bytes: two letters and the big-endian thread id.
void write_switch_record(FILE* f, int32_t tid) {
  if (sqli_trace_mode == SQLI_TRACE_BINARY) {
    unsigned char rec[6] = {static_cast<unsigned char>(connected() ? 'S' : 'C'), 'F'};
    bo::put_be32(rec + 2, static_cast<uint32_t>(tid));
    std::fwrite(rec, 1, sizeof rec, f);
    std::fflush(f);
  } else {
    std::fprintf(f, "\r\n %s PID %d\r\n",
                 connected() ? "S->F FORKED PROCESS" : "C->F FORKED PROCESS", tid);
  }
}

// Makes the calling thread's file current, opening one named after the base
// name when the thread has none.
void switch_thread(trace_state& t, os_context* ctx) {
  // Once the trace goes to stderr, all threads share it and no further files are opened.
  if (t.current == stderr || t.current == nullptr) return;
  int32_t tid = pw_thread_id();
  if (t.current_entry < t.table.size() && t.table[t.current_entry].thread_id == tid) return;
  size_t index;
  if (find_thread(t, tid, &index)) {
    t.current_entry = index;
    t.current = t.table[index].file;
    return;
  }
  // Must precede open_thread_file, which replaces t.current.
  write_switch_record(t.current, tid);
  char base[BASE_NAME_MAX + 1];
  std::memcpy(base, t.base_name, sizeof base);
  open_thread_file(t, base, tid, ctx);
}

// Writes one record under the lock, so records of different threads do not mix and current cannot
// change midway.
void write_record(bool sent, const unsigned char* data, int32_t length, os_context* ctx,
                  const sqli_stream* s) {
  trace_state& t = trace();
  std::lock_guard<std::mutex> guard(t.lock);
  if (sqli_trace_mode == SQLI_TRACE_OFF || length <= 0) return;
  switch_thread(t, ctx);
  // Read only after switch_thread, which may have changed it.
  FILE* f = t.current;
  if (!f) return;
  bool c = connected();
  // Sent data travels client to server when connected; received data the other way.
  bool client_to_server = sent == c;
  if (sqli_trace_mode == SQLI_TRACE_BINARY) {
    // The binary head is 14 bytes: 2 direction letters, the big-endian length, then the time in
    // seconds as a little-endian double.
    unsigned char head[14];
    head[0] = client_to_server ? 'C' : 'S';
    head[1] = client_to_server ? 'S' : 'C';
    bo::put_be32(head + 2, static_cast<uint32_t>(length));
    double now = static_cast<double>(std::time(nullptr));
    uint64_t bits;
    std::memcpy(&bits, &now, sizeof bits);
    bo::put_le64(head + 6, bits);
    std::fwrite(head, 1, sizeof head, f);
    std::fwrite(data, 1, static_cast<size_t>(length), f);
  } else {
    const char* label = client_to_server ? "C->S" : "S->C";
    unsigned long handle = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s->ctl.assoc));
    std::fprintf(f, sent ? "\r\n %s (%#lx) %d\r\n" : "\r\n %s (%#lx)  %d\r\n", label, handle,
                 length);
    for (int32_t i = 0; i < length; ++i) {
      // Pads with a blank, not a zero: byte 5 prints as three blanks and a 5.
      std::fprintf(f, "  %2x", data[i]);
      if ((i + 1) % DUMP_LINE == 0) std::fputs("\r\n", f);
    }
  }
  std::fflush(f);
}

}  // namespace

// Accepts 1:name or 1name for text and 2:name for binary. Other first characters are ignored
// silently; a 2 without colon or name is reported.
void sqli_trace_start() {
  const char* value = std::getenv("SQLIDEBUG");
  if (!value) return;
  const char* name;
  int32_t mode;
  if (value[0] == '1') {
    mode = SQLI_TRACE_TEXT;
    name = value[1] == ':' ? value + 2 : value + 1;
  } else if (value[0] == '2') {
    if (value[1] != ':' || value[2] == 0) {
      std::fputs("Invalid syntax for SQLIDEBUG environment variable.\n", stderr);
      std::fflush(stderr);
      return;
    }
    mode = SQLI_TRACE_BINARY;
    name = value + 2;
  } else {
    return;
  }
  // Fetched before locking: if this call makes the context, it can re-enter sqli_trace_start, and
  // the mutex cannot be taken twice by one thread.
  os_context* ctx = os_context_get();
  trace_state& t = trace();
  std::lock_guard<std::mutex> guard(t.lock);
  int32_t tid = pw_thread_id();
  size_t index;
  if (find_thread(t, tid, &index)) return;  // this thread traces already
  // Set before the open, which reads the mode to choose the header and the fallback.
  sqli_trace_mode = mode;
  open_thread_file(t, name, tid, ctx);
}

void sqli_trace_send(const unsigned char* data, int32_t length, os_context* context,
                     sqli_stream* s) {
  write_record(true, data, length, context, s);
}

void sqli_trace_recv(int32_t length, const unsigned char* data, os_context* context,
                     sqli_stream* s) {
  write_record(false, data, length, context, s);
}

// Resets the state completely, so a later start picks a new base name and may use another mode.
void sqli_trace_end() {
  trace_state& t = trace();
  std::lock_guard<std::mutex> guard(t.lock);
  for (sqli_trace_entry& e : t.table)
    if (e.file && e.file != stderr) std::fclose(e.file);
  t.table.clear();
  t.table.shrink_to_fit();
  t.current = nullptr;
  t.current_entry = 0;
  t.base_name[0] = 0;
  sqli_trace_mode = SQLI_TRACE_OFF;
}
