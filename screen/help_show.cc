// Help on CTRL_W. The library has no help screens yet, so the key shows
// nothing.
#include "screen/screen.h"

int help_show() { return 0; }
