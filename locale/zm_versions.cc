// Version strings of the library and its data files.
#include "locale/zm.h"

extern "C" {
const char* _zm_version(void) { return "zmslib-3.07.TC2"; }
const char* _zm_lc_version(void) { return "11"; }
const char* _zm_cm_version(void) { return "3"; }
const char* _zm_cv_version(void) { return "9"; }
}
