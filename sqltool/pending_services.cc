// Stand-ins of services that land later in the lower libraries.
#include "sqltool/pending_services.h"

// Stand for sqli_set_deferred_prepare and sqli_set_autofree of the client,
// whose defaults are already these.
void tool_client_statement_defaults() {}

// Stand for the client's interrupt, busy test and disconnect: no request is
// ever in progress and no connection is open before those land.
int tool_client_interrupt() { return -1; }
int tool_client_busy() { return 0; }
int tool_client_disconnect_current() { return 0; }
