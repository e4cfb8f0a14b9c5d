// Test helper: the message codes of the requests a client sent, read field by
// field from its bytes, and the replies of a statement's exchanges.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sqlclient/host_int_testing.h"
#include "sqlclient/script_peer_testing.h"
#include "values/sql_types.h"

// Reads the codes of request bytes; a code whose fields are unknown, or bytes
// that end inside a message, add -1 and stop.
class request_reader {
 public:
  explicit request_reader(const byte_vector& bytes) : b_(bytes) {}
  // The row counts of the messages 17 read.
  std::vector<int> put_counts;

  std::vector<int> codes() {
    std::vector<int> out;
    while (p_ < b_.size()) {
      int code = s();
      if (!skip_fields(code) || p_ > b_.size()) {
        out.push_back(-1);
        break;
      }
      out.push_back(code);
    }
    return out;
  }

 private:
  int s() {
    if (p_ + 2 > b_.size()) {
      p_ = b_.size() + 1;
      return -1;
    }
    int v = static_cast<int16_t>((b_[p_] << 8) | b_[p_ + 1]);
    p_ += 2;
    return v;
  }
  void skip(size_t n) { p_ += n + (n & 1); }
  void counted() { skip(static_cast<uint16_t>(s())); }
  bool value() {
    int type = s() & 0x1f;
    int indicator = s();
    s();  // length word
    if (indicator < 0) return true;
    switch (type) {
      case 0:
      case 13:
      case 15:
      case 16:
        counted();
        return true;
      case 1:
        p_ += 2;
        return true;
      case 2:
      case 6:
      case 7:
        p_ += 4;
        return true;
      case 11:
      case 12:
        p_ += 56;  // the large-object descriptor; the value follows in 41
        return true;
      default:
        return false;
    }
  }
  // One large-object value: pieces (39) up to the one of length 0.
  bool pieces() {
    for (;;) {
      if (s() != 39) return false;
      int n = static_cast<uint16_t>(s());
      skip(static_cast<size_t>(n));
      if (n == 0) return p_ <= b_.size();
    }
  }
  bool skip_fields(int code) {
    switch (code) {
      case 1:
        s();
        counted();
        return true;
      case 2:
        s();
        counted();
        return true;
      case 3:
        counted();
        return true;
      case 4:
      case 9:
        s();
        return true;
      case 5: {
        int n = s();
        for (int i = 0; i < n; ++i)
          if (!value()) return false;
        return true;
      }
      case 41: {
        int n = s();
        for (int i = 0; i < n; ++i)
          if (!pieces()) return false;
        return true;
      }
      case 17: {
        int row_size = s();
        int count = s();
        put_counts.push_back(count);
        if (row_size > 0)
          for (int i = 0; i < count; ++i) skip(static_cast<size_t>(row_size));
        return true;
      }
      case 20:
        s();
        return true;
      case 36:
        counted();
        s();
        return true;
      case 6:
      case 7:
      case 10:
      case 11:
      case 12:
      case 16:
      case 19:
      case 22:
      case 24:
      case 35:
      case 40:
      case 43:
      case 49:
      case 56:
      case 59:
      case 87:
      case 108:
      case 111:
        return true;
      default:
        return false;
    }
  }
  byte_vector b_;
  size_t p_ = 0;
};

inline std::vector<int> request_codes(const byte_vector& bytes) {
  return request_reader(bytes).codes();
}

// Replies of the stand-in, field by field.
struct reply {
  // A description: statement type, id and columns {type, length, name}, packed.
  struct column {
    int type;
    int length;
    std::string name;
  };
  static wire describe(int type, int id, const std::vector<column>& columns) {
    int row_size = 0;
    std::string names;
    wire body;
    for (const column& c : columns) {
      body.s(static_cast<int>(names.size()), row_size, c.type, c.length);
      names += c.name;
      names.push_back('\0');
      row_size += c.type == 2 ? 4 : c.type == 1 ? 2 : c.length;
    }
    wire w;
    w.s(sqr_describe, type, id)
        .l(0)
        .s(row_size, static_cast<int>(columns.size()), static_cast<int>(names.size()));
    w.bytes.insert(w.bytes.end(), body.bytes.begin(), body.bytes.end());
    return w.raw(names);
  }
  static wire done(int rows = 0, int warning = 0) {
    return wire().s(sqr_done, warning).l(rows, 0, 0);
  }
  static wire error(int code, int isam = 0) { return wire().s(sqr_error, code, isam, 0).text(""); }
  static wire row(const byte_vector& bytes) {
    wire w;
    w.s(sqr_row, 0, static_cast<int>(bytes.size()));
    w.bytes.insert(w.bytes.end(), bytes.begin(), bytes.end());
    if (bytes.size() & 1) w.bytes.push_back(0);
    return w;
  }
};

// The replies of one exchange, one after the other, ended by 12.
inline byte_vector exchange(std::initializer_list<byte_vector> parts) {
  byte_vector out;
  for (const byte_vector& p : parts) out.insert(out.end(), p.begin(), p.end());
  wire end;
  end.s(sqr_end);
  out.insert(out.end(), end.bytes.begin(), end.bytes.end());
  return out;
}

// A fixture connected to a scripted server of all capabilities; the codes
// the client sends are read from a mark on.
class StatementPeerTest : public ScriptPeerTest {
 protected:
  void SetUp() override {
    ScriptPeerTest::SetUp();
    ASSERT_EQ(connect_named("db@lbserver"), 0);
    conn = state->current;
    state->options &= static_cast<uint8_t>(
        ~(SQLI_OPT_DEFERRED_PREPARE | SQLI_OPT_AUTOFREE_ON | SQLI_OPT_AUTOFREE_OFF));
    mark();
  }
  void mark() { mark_ = loopback_sent().size(); }
  // The codes sent since the mark; the mark moves on.
  std::vector<int> sent_codes() {
    std::vector<int> codes = request_codes(sent_since(mark_));
    mark();
    return codes;
  }
  void replies(std::initializer_list<byte_vector> list) {
    for (const byte_vector& r : list) loopback_reply_on_send(r);
  }
  // PREPARE of a statement that the server describes with the reply.
  sqli_statement* prepared(const char* name, const char* text, const byte_vector& description) {
    replies({description});
    sqli_statement* stmt = sqli_prepare(name, text);
    EXPECT_NE(stmt, nullptr) << text;
    mark();
    return stmt;
  }
  static byte_vector select_of_one_integer(int id = 7) {
    return exchange({reply::describe(SQLI_TYPE_SELECT, id, {{SQLT_INTEGER, 4, "a"}})});
  }
  static byte_vector insert_of_one_integer(int id = 8) {
    return exchange({reply::describe(SQLI_TYPE_INSERT, id, {{SQLT_INTEGER, 4, "a"}})});
  }
  static byte_vector done_reply(int rows = 0) { return exchange({reply::done(rows)}); }

  sqli_connection* conn = nullptr;
  size_t mark_ = 0;
};
