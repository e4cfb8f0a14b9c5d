// Test helpers: reply bytes built field by field, and a fixture whose peer is
// the loopback association with scripted replies.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"

// Builds wire bytes: big-endian shorts and longs, counted texts with pad.
struct wire {
  byte_vector bytes;
  wire& s(int v) {
    bytes.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    bytes.push_back(static_cast<unsigned char>(v & 0xFF));
    return *this;
  }
  template <typename... More>
  wire& s(int v, int w, More... more) {
    s(v);
    return s(w, more...);
  }
  wire& l(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<unsigned char>(u >> shift));
    return *this;
  }
  template <typename... More>
  wire& l(int32_t v, int32_t w, More... more) {
    l(v);
    return l(w, more...);
  }
  // Raw bytes, padded to even.
  wire& raw(const std::string& t) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    if (t.size() & 1) bytes.push_back(0);
    return *this;
  }
  wire& text(const std::string& t) { return s(static_cast<int>(t.size())).raw(t); }
  wire& b(std::initializer_list<int> list) {
    for (int v : list) bytes.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  operator byte_vector() const { return bytes; }
};

// The version reply of a server.
inline byte_vector version_reply(const std::string& version) {
  return wire().s(sqr_version).text(version).s(sqr_end);
}
inline byte_vector end_reply() { return wire().s(sqr_end); }

class ScriptPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loopback_install(config);
    state = sqli_client_state_get();
    ASSERT_NE(state, nullptr);
    state->reply_pending = 0;
    sqli_begin_request(state);
  }
  void TearDown() override {
    // Abort whatever is left, without talking to the peer.
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
    state->reply_pending = 0;
    state->current = nullptr;
    asf_login_args& r = state->redirect;
    for (char* t : {r.server, r.database, r.location, r.option_value, r.group2, r.group})
      std::free(t);
    r = asf_login_args{};
    state->redirect_received = 0;
    sqli_ansiwarn_forget();
    loopback_uninstall();
  }
  // Scripts the replies of a CONNECT to a server of the version: the
  // version exchange and, with capability 1, the environment message.
  void script_connect(const std::string& version = "9.21") {
    loopback_reply_on_send(version_reply(version));
    if (sqli_version_capabilities(version.c_str()) & SQLI_CAP_EXIT)
      loopback_reply_on_send(end_reply());
  }
  int connect_named(const char* designation, const std::string& version = "9.21") {
    script_connect(version);
    return sqli_connect(SQLI_CONNECT_NAMED, designation, nullptr, nullptr, nullptr, 0);
  }
  // A bare current connection on a loopback stream, outside the registry.
  sqli_connection* bare_connection(int32_t capabilities = SQLI_CAP_EXIT) {
    sqli_connection* c = sqli_connection_new("db");
    EXPECT_EQ(loopback_open_stream(c->stream), 0);
    c->capabilities = capabilities;
    sqli_switch_connection(c, state);
    return c;
  }
  void drop_bare(sqli_connection* c) {
    if (state->current == c) sqli_switch_connection(nullptr, state);
    sqli_connection_free(c);
  }
  // The bytes the client sent since the mark.
  byte_vector sent_since(size_t mark) {
    const byte_vector& all = loopback_sent();
    return byte_vector(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
  }
  size_t requests_of(uint32_t type) {
    size_t n = 0;
    for (const loopback_record& r : loopback_requests()) n += r.type == type;
    return n;
  }

  loopback_config config;
  sqli_client_state* state = nullptr;
};
