// The tool's calls into the client library around its statements: the
// statement defaults at start, and the interrupt, busy test and disconnect
// that the signal handlers use.
#pragma once

// The client's statement defaults: deferred prepare off, automatic freeing
// of cursors disabled.
void tool_client_statement_defaults();
// Interrupts the request in progress: 0, or non-zero when none can be.
int tool_client_interrupt();
// Non-zero while a request's reply is pending.
int tool_client_busy();
// Drops the current connection after it broke.
int tool_client_disconnect_current();
