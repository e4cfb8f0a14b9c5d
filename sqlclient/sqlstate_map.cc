// The SQLSTATE map file and the SQLSTATE of a stored code.
#include <cstdio>
#include <cstring>
#include <new>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "platform/byteorder.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/sqlstate_copy.h"
#include "sqlclient/thread_block.h"
#include "values/values.h"

namespace {

const char MAP_FILE[] = "qtoxmsg.pam";
const char MAP_MAGIC[] = "qtox00";
// The head of the file is 6 + 4 = 10 bytes; a record is a 4-byte code, a 4-byte value and 5
// SQLSTATE characters without terminator, so 13 bytes.
enum : int { MAGIC_SIZE = 6, COUNT_SIZE = 4, RECORD_SIZE = 13 };

struct file_closer {
  FILE* f;
  ~file_closer() {
    if (f) std::fclose(f);
  }
};

// The count in the head is an upper limit: reading also ends at the first incomplete record, and
// the entries before it are kept with status 0. A count of 1000 over one whole record and 10
// further bytes gives one entry.
int read_map(FILE* f, std::vector<sqli_sqlstate_entry>& out) {
  unsigned char head[MAGIC_SIZE + COUNT_SIZE];
  if (std::fread(head, 1, MAGIC_SIZE, f) != MAGIC_SIZE ||
      std::memcmp(head, MAP_MAGIC, MAGIC_SIZE) != 0)
    return MSG_BAD_MAP_FILE;
  if (std::fread(head + MAGIC_SIZE, 1, COUNT_SIZE, f) != COUNT_SIZE) return MSG_BAD_MAP_FILE;
  uint32_t count = bo::get_be32(head + MAGIC_SIZE);
  unsigned char rec[RECORD_SIZE];
  try {
    while (out.size() < count && std::fread(rec, 1, RECORD_SIZE, f) == RECORD_SIZE) {
      sqli_sqlstate_entry e;
      e.code = static_cast<int32_t>(bo::get_be32(rec));
      e.value = static_cast<int32_t>(bo::get_be32(rec + 4));
      std::memcpy(e.sqlstate, rec + 8, 5);
      e.sqlstate[5] = 0;
      out.push_back(e);
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return MSG_ALLOCATION_FAILED;
  }
  return 0;
}

}  // namespace

int sqli_sqlstate_load() {
  sqli_thread_block& t = sqli_thread;
  if (t.map_loaded) return 0;
  const char* path = msg_find_file(MAP_FILE);
  if (!path || !*path) return MSG_REQUIRED_FILE_MISSING;
  file_closer file{std::fopen(path, "rb")};
  if (!file.f) return MSG_REQUIRED_FILE_MISSING;
  // Read into a local vector and swapped in after success, so a failed read leaves the thread's
  // map as it was and map_loaded false; the next call tries the file again.
  std::vector<sqli_sqlstate_entry> entries;
  int rc = read_map(file.f, entries);
  if (rc != 0) return rc;
  t.map.swap(entries);
  t.map_loaded = true;
  return 0;
}

// Entry pointers handed out by sqli_sqlstate_search dangle after this. Clearing
// map_problem_reported lets a map problem reach the diagnostics again.
void sqli_sqlstate_unload() {
  sqli_thread.map.clear();
  sqli_thread.map.shrink_to_fit();
  sqli_thread.map_loaded = false;
  sqli_thread.map_problem_reported = false;
}

// Binary search over the entries in descending order of code.
const sqli_sqlstate_entry* sqli_sqlstate_search(int32_t code) {
  // The order comes from the file and is not checked on loading. With codes 0, -206, -1803, a
  // search for -1803 meets -206 at index 1, which is greater, so it goes on to the right and finds
  // index 2. An empty map starts with high at -1 and yields null.
  const std::vector<sqli_sqlstate_entry>& map = sqli_thread.map;
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(map.size()) - 1;
  while (low <= high) {
    int64_t mid = (low + high) / 2;
    int32_t c = map[static_cast<size_t>(mid)].code;
    if (c == code) return &map[static_cast<size_t>(mid)];
    if (c < code)
      high = mid - 1;
    else
      low = mid + 1;
  }
  return nullptr;
}

int sqli_sqlstate_for_code(int32_t code, char* out) {
  int rc = sqli_sqlstate_load();
  if (rc != 0) return rc;
  const sqli_sqlstate_entry* e = sqli_sqlstate_search(code);
  if (!e) return -1;
  sqli_copy_sqlstate(out, e->sqlstate);
  return 0;
}

// A map that cannot be had keeps the stored code: the SQLSTATE is "QV000" and
// the map's problem joins the diagnostics once per thread.
void sqli_derive_sqlstate(sqli_client_state* st) {
  char warning[6] = {0};
  if (st->diags) sqli_copy_sqlstate(warning, st->diags[0].sqlstate);
  int32_t code = *st->sqlcode;
  int rc = sqli_sqlstate_load();
  if (rc != 0) {
    sqli_copy_sqlstate(st->sqlstate, "QV000");
    if (!sqli_thread.map_problem_reported) {
      sqli_thread.map_problem_reported = true;
      *st->sqlcode = rc;
      // The diagnostics take the code from *st->sqlcode, so it holds the load status during this
      // call and gets the caller's code back afterwards.
      sqli_diag_update(st);
      *st->sqlcode = code;
    }
    return;
  }
  const sqli_sqlstate_entry* e = sqli_sqlstate_search(code);
  // A warning state survives code 0 alone: with "01006" in the first diagnostic, code 0 keeps
  // "01006", while -206 takes its mapped state.
  if (!e)
    sqli_copy_sqlstate(st->sqlstate, "QV000");
  else if (code != 0 || warning[0] == 0)
    sqli_copy_sqlstate(st->sqlstate, e->sqlstate);
  else
    sqli_copy_sqlstate(st->sqlstate, warning);
}
