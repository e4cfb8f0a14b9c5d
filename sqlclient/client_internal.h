// Inside the client library: the association layer's entries it calls, and
// the read of a deferred request's replies.
#pragma once

#include "sqlclient/sqlclient.h"

// The association layer's entries that the client calls: the network
// layer's, or a test's stand-in for the layer (sqli_test_set_assoc).
struct sqli_assoc_entries {
  int (*request)(asf_ctl* ctl, asf_req* req);
  int (*mode_hook)(int mode);
};
extern sqli_assoc_entries sqli_assoc;

// Sends the end of a chained request and reads its replies (OPTMSG) before a
// new code is stored; returns the SQL code after the read. Null: a code is
// stored at once.
extern int (*sqli_deferred_reply_hook)(sqli_client_state* state);
