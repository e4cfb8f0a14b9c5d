// Help on CTRL_W: the help screens come with the ring menus; until then the
// key shows nothing.
#include "screen/screen.h"

int help_show() { return 0; }
