// Test helper: an INTEGER host variable with its indicator, and a
// descriptor of it alone.
#pragma once

#include <cstdint>

#include "sqlclient/sqlclient.h"

// An INTEGER host variable with its indicator, and a descriptor of it alone.
struct host_int {
  int32_t value = 0;
  int16_t indicator = 0;
  sqli_value v{};
  sqli_descriptor desc{};
  explicit host_int(int32_t n = 0) : value(n) {
    v.type = SQLI_H_LONG;
    v.length = 4;
    v.data = &value;
    v.indicator = &indicator;
    desc.count = 1;
    desc.values = &v;
    desc.allocated = 1;
  }
  host_int(const host_int&) = delete;
  host_int& operator=(const host_int&) = delete;
};
