// Services of the neighbouring libraries that the client calls by their own
// names. Until those libraries provide them, programs link the test doubles of
// sqlclient_testing.
#pragma once

#include <cstdint>

#include "sqlclient/value_records.h"

struct os_context;

// Operating-system and registry layer.
const char* qvn_getenv(const char* name);
void rt_downshift(char* text);
os_context* os_context_get();

// Value and message library.
int locale_ensure_init();
const char* msg_find_file(const char* name);
void decimal_store(const decimal_value* value, unsigned char* bytes, int n);
