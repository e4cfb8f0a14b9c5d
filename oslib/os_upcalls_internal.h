// The installed calls into the upper libraries, every entry set.
#pragma once

#include "oslib/oslib.h"

extern os_upcall_table os_upcalls;
