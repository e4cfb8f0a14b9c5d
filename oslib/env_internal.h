// The per-thread table of known environment variables.
#pragma once

#include <cstdint>

#include "oslib/oslib.h"

// One value of a variable; the text lies behind the record in one allocation.
struct env_value_node {
  const char* value;  // null for a variable without value
  env_value_node* next;
};

struct env_entry {
  const char* name;
  env_value_node* newest;
};

struct env_default_pair {
  const char* name;
  const char* value;
};

// The built-in list, ending with a null name.
extern const env_default_pair env_builtin_list[];

// Builds the calling thread's table when it is missing; false when it could not
// be had (env_status then -2).
bool env_table_ready();
// The entry of a known name in the calling thread's table, or null.
env_entry* env_find_entry(const char* name);
// Pushes a copy of value in front of the entry's values; false without memory.
bool env_push_value(env_entry* entry, const char* value);
