// SEAM: the per-thread error word, until the file services provide it.
#include "oslib/oslib.h"

namespace {
thread_local int32_t error_word = 0;
}

void os_set_errno(int32_t value) { error_word = value; }
int32_t os_get_errno() { return error_word; }
