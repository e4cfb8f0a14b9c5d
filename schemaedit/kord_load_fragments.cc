// The catalog load of a fragmented table's fragments (full server).
#include <cstdlib>
#include <cstring>
#include <string>

#include "schemaedit/kord_catalog.h"
#include "schemaedit/kord_load_internal.h"
#include "schemaedit/kord_model.h"
#include "values/blob_temp.h"

namespace {

// Each reader selects the fragments of one strategy and adds them to the model row by row.
// kord_options.strategy is set only once a row is found, 1 for round robin and 2 for expressions,
// so a reader without rows leaves it alone. Expression texts arrive through a blob locator whose
// buffer must be freed between fetches.
const char* const kRoundRobin =
    "select dbspace from quorvane.sysfragments where                         tabid = ? and "
    "strategy = 'R';";
const char* const kExpression =
    "select dbspace, exprtext from quorvane.sysfragments where                         tabid = "
    "? and strategy = 'E';";

// Frees only a buffer marked as allocated, then prepares the locator for the next fetch. The wipe
// clears both mark and pointer, so calling it twice in a row is harmless.
void release(blob_locator* loc) {
  if (loc->allocated & BLOB_ALLOCATED) std::free(loc->buffer);
  std::memset(loc, 0, sizeof *loc);
  loc->kind = BLOB_LOC_MEMORY;
  loc->buffer_size = -1;  // the client allocates it
  loc->column_type = KORD_TEXT;
  loc->file_handle = -1;
}

}  // namespace

int32_t kord_load_rr_fragments(int32_t tabid) {
  kord_reader r;
  int32_t t = tabid;
  sqli_value in = kord_host_long(&t);
  int rc = r.start("rstmt", "rcur", kRoundRobin, 1, &in);
  if (rc < 0) return r.fail(rc, false);
  for (;;) {
    char dbspace[19] = "";
    sqli_value out = kord_host_string(dbspace, sizeof dbspace);
    rc = r.fetch("rcur", 1, &out);
    if (rc == SQLI_NOTFOUND) break;
    if (rc < 0) return r.fail(rc, false);
    kord_options.strategy = 1;
    if (kord_rr_load(kord_trimmed(dbspace).c_str()) != 0) return r.end(-1);
  }
  return r.end(0);
}

int32_t kord_load_expr_fragments(int32_t tabid) {
  kord_reader r;
  int32_t t = tabid;
  sqli_value in = kord_host_long(&t);
  int rc = r.start("xstmt", "xcur", kExpression, 1, &in);
  if (rc < 0) return r.fail(rc, false);
  // Starts zeroed, because release reads the allocation mark before it sets anything.
  blob_locator text{};
  release(&text);
  int32_t result = 0;
  for (;;) {
    char dbspace[19] = "";
    sqli_value out[2] = {kord_host_string(dbspace, sizeof dbspace), {}};
    out[1].type = SQLI_H_LOCATOR;
    out[1].length = sizeof text;
    out[1].data = &text;
    // Frees the previous fragment's text before the fetch brings a new one.
    release(&text);
    rc = r.fetch("xcur", 2, out);
    if (rc == SQLI_NOTFOUND) break;
    if (rc < 0) {
      release(&text);
      return r.fail(rc, false);
    }
    kord_options.strategy = 2;
    std::string expression;
    // A null or empty text gives an empty expression. The text is copied by its size, without
    // relying on a NUL in the buffer.
    if (text.indicator >= 0 && text.buffer && text.size > 0)
      expression.assign(text.buffer, static_cast<size_t>(text.size));
    if (kord_expr_load(kord_trimmed(dbspace).c_str(), expression.c_str()) != 0) {
      result = -1;
      break;
    }
  }
  // Both the end of the rows and a refused fragment lead here, so the last buffer is freed in
  // either case.
  release(&text);
  return r.end(result);
}
