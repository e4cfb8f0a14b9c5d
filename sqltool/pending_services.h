// Services of the lower libraries that have not landed yet, each behind one
// function of this seam. Each body says what it stands for; switching to the
// real service means calling it here.
#pragma once

#include <cstddef>
#include <cstdint>

// The client's statement defaults (sqli_set_deferred_prepare (0),
// sqli_set_autofree (none, 2)).
void tool_client_statement_defaults();
// sqli_interrupt, sqli_busy and sqli_disconnect (3, current).
int tool_client_interrupt();
int tool_client_busy();
int tool_client_disconnect_current();
// The single-byte locale the tool's text functions use until the locale
// library gives its classes and case table: C-locale space class and case.
bool tool_is_space(int c);
bool tool_is_upper(int c);
int tool_to_lower(int c);
// ident_quote: the name without trailing blanks, between double quotes (inner
// quotes doubled) when DELIMIDENT is set and the name is a reserved word or
// not a plain lower-case identifier. false when out is too small.
bool tool_ident_quote(const char* name, char* out, std::size_t out_size);
// The value library's float display mask (DBFLTMASK); it lands with the
// value conversions.
void tool_set_float_mask(int mask);
int tool_float_mask();
