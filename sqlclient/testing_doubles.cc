// Test controls of the neighbouring libraries' services that the client uses.
#include "sqlclient/testing.h"
#include "values/values_testing.h"

namespace {

int32_t connected_flag = 0;

int32_t double_connected() { return connected_flag; }

}  // namespace

void double_set_locale_status(int status) { values_test_force_locale_status(status); }

void double_set_connected(int32_t connected) {
  connected_flag = connected;
  sqli_asf.get_connected = double_connected;
}
