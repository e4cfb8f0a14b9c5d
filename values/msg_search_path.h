// The message-file search path.
#pragma once

#include "values/lib_context.h"

// Searches the candidates for name into st.path. Returns st.path ("" when no
// candidate exists), or null when the directory and the name leave no room.
// With a locale name, that locale is searched and the language is dropped.
const char* msg_search(msg_state& st, const char* name, const char* locale_name);
