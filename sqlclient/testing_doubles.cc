// Test controls of the client and of the neighbouring libraries' services
// that the client uses.
#include "sqlclient/client_internal.h"
#include "sqlclient/sqli_testing.h"
#include "values/values_testing.h"

void sqli_test_set_assoc(int (*request)(asf_ctl*, asf_req*), int (*mode_hook)(int)) {
  sqli_assoc.request = request ? request : asf_request;
  sqli_assoc.mode_hook = mode_hook ? mode_hook : asf_mode_hook;
}

void sqli_test_set_deferred_reply(int (*read)(sqli_client_state*)) {
  sqli_deferred_reply_hook = read;
}

void sqli_test_force_locale_status(int status) { values_test_force_locale_status(status); }

void sqli_test_set_connected(int32_t connected) { osl_set_connected(connected); }
