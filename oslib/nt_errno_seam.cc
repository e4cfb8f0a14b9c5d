// SEAM: the per-thread error word, until the file services provide it.
#include "oslib/oslib.h"

thread_local int32_t os_errno = 0;
