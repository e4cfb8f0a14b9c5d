// The date code's environment values come from the library environment.
// (oslib.h and values.h both declare the large-object descriptor, so this
// file includes only the former.)
#include "oslib/oslib.h"

const char* date_getenv(const char* name) { return qvn_getenv(name); }
