// No statement of the tool reaches a server (statement_handlers.cc): the
// client's statement defaults are already these, no request is ever in
// progress and no connection is open to drop.
#include "sqltool/client_calls.h"

void tool_client_statement_defaults() {}

int tool_client_interrupt() { return -1; }
int tool_client_busy() { return 0; }
int tool_client_disconnect_current() { return 0; }
