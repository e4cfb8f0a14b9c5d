// Shared pieces of the locale start-up's modes.
#pragma once

#include <string>

#include "locale/zm.h"
#include "values/values.h"

// The modes; each returns 0, or -1 / a code with the locale status set.
int locale_init_client();
int locale_init_fixed();
int locale_init_db();

// A name cut to the 36 characters of a category-name slot.
void locale_set_name(int category_index, const char* name);
void locale_set_all_names(const char* name);
// The text handed to the locale library for a specifier: its locale file
// names, or in the retry form (and for names without a file) "os/" and the
// name; loaded[i] tells which categories name a file. *retry_made is set
// when no second form is left to try.
std::string locale_spec_build(const char* spec, bool retry, int loaded[6], bool* retry_made);
// Rewrites the names of the categories loaded from a locale file into their
// canonical form (the specifier rebuilt from the file name's pieces).
void locale_canonical_names(const int loaded[6]);
// The value of a locale variable through the library environment, or null.
const char* locale_getenv(const char* name);
// qvn_putenv with its failure recorded as the locale status.
int locale_putenv(const char* name, const char* value);
// Releases the start-up's objects.
void locale_release_objects();

// The six category keywords of a long specifier, CTYPE first.
extern const char* const locale_keywords[6];
