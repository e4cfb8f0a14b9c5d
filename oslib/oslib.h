// Operating-system and registry layer: registry access, the library
// environment, file and process services, signal and alarm emulation, the OS
// context, security, and the run-time string and table routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// --- Registry access by value id -------------------------------------------
// Key and value names by id, keys opened or created under a root, and REG_SZ
// values read and written with the missing/empty rules. Results are 0 or a
// Windows error code; -1 for an unknown id or operation.

enum : int32_t { REG_OP_READ = 1, REG_OP_WRITE = 2 };
enum : int32_t {
  REG_ID_SOFTWARE = 1,
  REG_ID_QUORVANE = 2,
  REG_ID_QUORVANEDIR = 3,
  REG_ID_ZEZEVEVEZIZIVO = 4,
  REG_ID_ENVIRONMENT = 5,
  REG_ID_QUORVANESQLHOSTS = 39,
  REG_ID_SQLHOSTS = 40,
  REG_ID_NETRC = 41,
  REG_ID_OSAHOSTS = 46,
};
// Class text of the keys this layer creates.
extern const char REG_QVRN_CLASS[];

// The text of a string-table id; null when there is none.
const char* reg_id_text(int32_t id);
// The key path of an id below a root: 0; 2 for id 5 while ZEZEVEVEZIZIVO is
// unset or empty; -1 when a text is missing.
int32_t reg_key_path(int32_t id, std::string* path);
// Read access opens the key; any other access creates it when missing.
int32_t reg_open_qvrn_key(pw_hkey root, int32_t id, uint32_t access, pw_hkey* key);
// Type 1 reads, any other type has full access.
int32_t reg_open_by_type(pw_hkey root, int32_t id, int32_t type, pw_hkey* key);
// Read (1): the value into buf of *size bytes, *size set to the value's size;
// a missing value reads as the empty text with 0; on any error the buffer is
// emptied and the error returned. Write (2): a non-empty text is stored, an
// empty or null text deletes the value (already missing: 0).
int32_t reg_value(pw_hkey key, int32_t op, const char* name, char* buf, uint32_t* size);
int32_t reg_value_by_id(pw_hkey key, int32_t op, int32_t id, char* buf, uint32_t* size);
// HKEY_LOCAL_MACHINE of a machine; null, empty or a machine that does not
// answer gives this machine's with 0; other failures are returned.
int32_t reg_connect_machine(const char* machine, pw_hkey* root);
// An environment value the registry layer needs (null when unset).
const char* reg_env_value(const char* name);

// --- Library environment ----------------------------------------------------

// --- File and process services ---------------------------------------------

// --- Signal, alarm and interrupt emulation; the OS context -----------------

// --- Run-time string, class-table and byte-order routines ------------------
