// The DBAPICODE maps and the text hooks of a connection.
#pragma once

#include <cstdint>

// DBAPICODE maps: the hooks map n bytes and a 0 byte after them; 0, or -1
// when the maps cannot be loaded.
int sqli_apicode_map_in(const char* src, char* dst, int32_t n);
int sqli_apicode_map_out(const char* src, char* dst, int32_t n);
int sqli_copy_text(const char* src, char* dst, int32_t n);
int sqli_apicode_load();
// Installs the text hooks of a new connection from DBAPICODE.
void sqli_text_hooks_install();
// 1 while the calling thread converts text by the DBAPICODE maps.
int sqli_apicode_active();
using sqli_text_hook = int (*)(const char* src, char* dst, int32_t n);
sqli_text_hook sqli_text_hook_in();
sqli_text_hook sqli_text_hook_out();
