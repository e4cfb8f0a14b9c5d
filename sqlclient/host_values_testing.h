// Test helpers of host values: decimals from their digits, and a fixture with
// a bare current connection on the scripted peer.
#pragma once

#include <initializer_list>

#include "sqlclient/script_peer_testing.h"
#include "values/values.h"

// The decimal 0.d1 d2 ... times 100 to the exponent; sign 0 is negative.
inline decimal_value dec(int exponent, std::initializer_list<int> digits, int sign = 1) {
  decimal_value d{};
  d.exponent = static_cast<int16_t>(exponent);
  d.sign = static_cast<int16_t>(sign);
  d.count = static_cast<int16_t>(digits.size());
  int i = 0;
  for (int v : digits) d.digits[i++] = static_cast<unsigned char>(v);
  return d;
}

class BareConnectionTest : public ScriptPeerTest {
 protected:
  void SetUp() override {
    ScriptPeerTest::SetUp();
    conn = bare_connection();
  }
  void TearDown() override {
    drop_bare(conn);
    ScriptPeerTest::TearDown();
  }
  sqli_connection* conn = nullptr;
};
