// SQLSTATE and warnings: the diagnostics list, the SQLSTATE map and the
// warning states.
#pragma once

#include <cstdint>

#include "sqlclient/sqlclient.h"

struct sqli_sqlstate_entry {
  int32_t code;
  char sqlstate[6];
  int32_t value;
};

void sqli_diag_reset(sqli_client_state* state);
void sqli_diag_update(sqli_client_state* state);
void sqli_derive_sqlstate(sqli_client_state* state);
void sqli_warning_states(int32_t word, sqli_client_state* state);
void sqli_conversion_warning(int kind);
void sqli_add_warning_state(const char* sqlstate, sqli_client_state* state);
void sqli_mark_kind_warning(sqli_client_state* state);
void sqli_mark_connection_statement(sqli_client_state* state);
// Records errd[1] under its own number in the diagnostics list.
void sqli_isam_diag(sqli_client_state* state);
// Loads the calling thread's map; 0, or -461, -498 or -406.
int sqli_sqlstate_load();
// The entry of the code in the loaded map, or null.
const sqli_sqlstate_entry* sqli_sqlstate_search(int32_t code);
// Copies the mapped SQLSTATE of the code into out; 0 found, -1 absent, or the
// load failure.
int sqli_sqlstate_for_code(int32_t code, char* out);
// Forgets the calling thread's map so that the next derivation loads it again.
void sqli_sqlstate_unload();
