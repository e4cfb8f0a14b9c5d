// Services of the lower libraries that have not landed yet, each behind one
// function of this seam. Each body says what it stands for; switching to the
// real service means calling it here.
#pragma once

// The client's statement defaults (sqli_set_deferred_prepare (0),
// sqli_set_autofree (none, 2)).
void tool_client_statement_defaults();
// sqli_interrupt, sqli_busy and sqli_disconnect (3, current).
int tool_client_interrupt();
int tool_client_busy();
int tool_client_disconnect_current();
