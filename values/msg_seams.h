// Seams of the message functions towards the OS layer and the locale library:
// msg_getenv is qvn_getenv, msg_dbnls_mode is env_dbnls_mode, and
// msg_locale_msgdir is _zm_lc_spec2msg_dname.
#pragma once

#include <string>

// The value of an environment variable, or null.
const char* msg_getenv(const char* name);
// 1 or 2 when DBNLS is exactly "1" or "2", else 0.
int msg_dbnls_mode();
// The message directory "ll_tt\hhhh" of a locale specifier into out (at
// least 11 bytes): 0, or -1 for a specifier it cannot use.
int msg_locale_msgdir(const char* spec, char* out);

// Whether a candidate path is a readable file; tests replace it to see the
// candidates tried. Null restores the default.
using msg_access_fn = bool (*)(const char* path);
void msg_set_access_test(msg_access_fn fn);
bool msg_path_readable(const char* path);
