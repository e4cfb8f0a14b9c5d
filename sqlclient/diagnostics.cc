// The per-request diagnostics list and the warning SQLSTATEs.
#include <cstdlib>
#include <cstring>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/sqlstate_copy.h"

namespace {

enum : int32_t { DIAG_STEP = 8 };

// Keeps at least one free entry; false (with -406 stored) when the list cannot grow.
bool ensure_free_entry(sqli_client_state* st) {
  // Asks for one entry beyond the one about to be used: with 7 of 8 taken, 7 + 1 < 8 fails and the
  // list grows to 16.
  if (st->diags && st->diag_count + 1 < st->diag_capacity) return true;
  int32_t capacity = st->diags ? st->diag_capacity + DIAG_STEP : DIAG_STEP;
  // Held in a local first, because a failed realloc leaves the old list allocated and st->diags
  // must keep pointing to it.
  void* grown = std::realloc(st->diags, sizeof(sqli_diag_record) * capacity);
  if (!grown) {
    sqli_set_code_default_state(MSG_ALLOCATION_FAILED, "QV000");
    return false;
  }
  st->diags = static_cast<sqli_diag_record*>(grown);
  st->diag_capacity = capacity;
  return true;
}

// Does not check the capacity; callers run ensure_free_entry first or have just emptied the list.
void append(sqli_client_state* st, int32_t code, const char* state) {
  sqli_diag_record& d = st->diags[st->diag_count++];
  d.code = code;
  if (state)
    sqli_copy_sqlstate(d.sqlstate, state);
  else
    d.sqlstate[0] = 0;
}

}  // namespace

// Also clears the two marks that sqli_warning_states reads, so a mark counts only when set after
// this call.
void sqli_diag_reset(sqli_client_state* st) {
  sqli_copy_sqlstate(st->sqlstate, "00000");
  st->options &= static_cast<uint8_t>(~SQLI_OPT_KIND_WARNING);
  st->connection_statement = 0;
  if (!st->diags && !ensure_free_entry(st)) return;
  st->diag_count = 0;
  st->diags[0].sqlstate[0] = 0;
}

void sqli_diag_update(sqli_client_state* st) {
  if (!ensure_free_entry(st)) return;
  int32_t code = *st->sqlcode;
  if (code == 0) {
    if (st->diag_count == 0) append(st, 0, nullptr);
    return;
  }
  // An error after a warning replaces the whole list with a single entry.
  if (st->diag_count > 0 && std::strncmp(st->diags[0].sqlstate, "01", 2) == 0) {
    st->diag_count = 0;
    append(st, code, "00000");
  } else if (st->diag_count > 0 && st->diags[st->diag_count - 1].code == 0) {
    // An entry with code 0 is a placeholder for success so far: a later -908 overwrites it, and a
    // -349 after that is appended.
    st->diags[st->diag_count - 1].code = code;
  } else {
    append(st, code, nullptr);
  }
}

void sqli_add_warning_state(const char* state, sqli_client_state* st) {
  for (int32_t i = 0; i < st->diag_count; ++i)
    if (std::strncmp(st->diags[i].sqlstate, state, 5) == 0) return;
  // Only the first warning of a clean request becomes its SQLSTATE. With "01006" and then "01003",
  // the state stays "01006" and the list holds both.
  if (*st->sqlcode == 0 && std::strcmp(st->sqlstate, "00000") == 0) {
    sqli_copy_sqlstate(st->sqlstate, state);
    if (st->diag_count == 0) {
      if (!ensure_free_entry(st)) return;
      append(st, 0, state);
    } else {
      sqli_copy_sqlstate(st->diags[0].sqlstate, state);
    }
    return;
  }
  if (!ensure_free_entry(st)) return;
  append(st, 0, state);
}

// Turns each bit set in word into one warning state. Without either mark, 0x05 gives "01006" and
// "01007"; with one, "01I01" and "01I04".
void sqli_warning_states(int32_t word, sqli_client_state* st) {
  struct bit_states {
    int32_t bit;
    const char* if_x;
    const char* otherwise;
  };
  static const bit_states table[] = {
      {0x01, "01I01", "01006"}, {0x02, "01I03", "01003"}, {0x04, "01I04", "01007"},
      {0x08, "01I05", "01I05"}, {0x10, "01I06", "01I06"}, {0x20, "01I10", "01I11"},
  };
  bool x = (st->options & SQLI_OPT_KIND_WARNING) || st->connection_statement;
  for (const bit_states& b : table)
    if (word & b.bit) sqli_add_warning_state(x ? b.if_x : b.otherwise, st);
}

// Row decoding passes 1 for a truncated value and 3 for a count of values that differs from the
// columns; a kind outside the cases is ignored.
void sqli_conversion_warning(int kind) {
  sqli_client_state* st = sqli_client_state_get();
  if (!st) return;
  switch (kind) {
    case 1:
      sqli_add_warning_state("01004", st);
      break;
    case 3:
      sqli_add_warning_state("01I09", st);
      break;
    case 4:
      sqli_add_warning_state("01I07", st);
      break;
    case 5:
      sqli_add_warning_state("01I08", st);
      break;
    default:
      break;
  }
}

void sqli_mark_kind_warning(sqli_client_state* st) { st->options |= SQLI_OPT_KIND_WARNING; }
void sqli_mark_connection_statement(sqli_client_state* st) { st->connection_statement = 1; }
