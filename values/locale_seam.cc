// Stand-in for the locale start-up until it is built: the start-up counts as
// done. Tests force a failure code to see what the message lookup does then.
#include "values/locale_seam.h"

#include "values/values.h"

namespace {
int forced_status = 0;
}

void locale_seam_force_status(int code) { forced_status = code; }

int locale_ensure_init() { return forced_status; }
