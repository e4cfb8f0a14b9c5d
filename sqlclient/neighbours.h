// The few services of the OS layer and the value library that the client
// calls, declared as oslib/oslib.h and values/values.h declare them. Both
// headers cannot share one translation unit yet (each defines its own
// blob_descriptor), so the client's sources take these declarations instead.
#pragma once

struct decimal_value;
struct os_context;

// Operating-system and registry layer.
const char* qvn_getenv(const char* name);
void rt_downshift(char* text);
os_context* os_context_get();

// Value and message library.
int locale_ensure_init();
const char* msg_find_file(const char* name);
int decimal_store(const decimal_value* d, unsigned char* bytes, int n);
