// A test database of the engine: a fresh data directory, one database made
// and opened, and helpers that run statements and read their rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/pw_testing.h"
#include "server/engine.h"
#include "statement_types.h"

// Each test gets its own store and engine. run() and query() return 0 or an error code and leave
// the failure's details in last_, which tests print when a check fails.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { open_db(QVS_KIND_FULL, QVS_LOG_UNBUFFERED); }
  void TearDown() override { close_db(); }

  // The order matters: the store, the database, its engine file, then the two opens. A fatal check
  // returns from this function alone, and name_ is set last, once everything is open.
  void open_db(qvs_kind kind, qvs_logging logging, const std::string& name = "shop") {
    std::string error;
    ASSERT_TRUE(qvs_store_init(&store_, tmp_.path("data"), kind, &error)) << error;
    ctx_.user = "alexandra";
    ctx_.owner = "alexandr";
    ctx_.kind = kind;
    ctx_.server_names = {"qvlocal"};
    qvs_db_info info;
    info.logging = logging;
    info.owner = ctx_.owner;
    qvs_failure f;
    ASSERT_TRUE(qvs_db_create(&store_, name, info, &f)) << qvs_error(f.id).code;
    ASSERT_TRUE(qvs_engine_create_db(&store_, name, info, ctx_, &f)) << qvs_error(f.id).code;
    ASSERT_TRUE(qvs_db_open(&store_, name, &info, &f));
    ASSERT_TRUE(qvs_engine_open(&store_, name, info, ctx_, &engine_, &f))
        << qvs_error(f.id).code;
    name_ = name;
  }
  // The engine is closed before the database under it. Clearing engine_ makes a second call do
  // nothing, so a test may close early and TearDown still works.
  void close_db() {
    if (engine_ == nullptr) return;
    qvs_engine_close(engine_);
    qvs_db_close(&store_, name_);
    engine_ = nullptr;
  }

  // The error code of a failure, 0 for success.
  static int code(bool ok, const qvs_failure& f) { return ok ? 0 : qvs_error(f.id).code; }

  // Prepares, binds and runs a statement that returns no rows: 0 or the code.
  int run(const std::string& sql, const std::vector<qvs_value>& values = {},
          qvs_exec_result* result = nullptr) {
    qvs_prepared* p = nullptr;
    qvs_statement_info info;
    if (!qvs_engine_prepare(engine_, sql, &p, &info, &last_)) return qvs_error(last_.id).code;
    qvs_exec_result r;
    // A failed bind skips the execution, so last_ keeps the bind's failure.
    bool ok = qvs_engine_bind_values(p, values, &last_) && qvs_engine_execute(p, &r, &last_);
    qvs_engine_free(p);
    // Copied whether or not the execution succeeded, but left alone when the prepare fails.
    if (result != nullptr) *result = r;
    return code(ok, last_);
  }

  // Runs a query: 0 or the code; the rows in stored forms.
  int query(const std::string& sql, std::vector<std::string>* rows,
            const std::vector<qvs_value>& values = {}, qvs_statement_info* info = nullptr) {
    qvs_prepared* p = nullptr;
    qvs_statement_info i;
    // Cleared first, so a vector used again holds only this query's rows, and none after a failed
    // prepare.
    rows->clear();
    if (!qvs_engine_prepare(engine_, sql, &p, &i, &last_)) return qvs_error(last_.id).code;
    if (info != nullptr) *info = i;
    bool ok = qvs_engine_bind_values(p, values, &last_) && qvs_engine_start(p, false, &last_);
    while (ok) {
      std::string row;
      // A positive result is a row, 0 the end and a negative one a failure. Rows read before a
      // failure stay in the vector.
      int n = qvs_engine_next(p, &row, &last_);
      if (n < 0) ok = false;
      if (n <= 0) break;
      rows->push_back(row);
    }
    qvs_engine_free(p);
    return code(ok, last_);
  }

  // Type 2 with four big-endian bytes: 8 becomes 00 00 00 08.
  static qvs_value int_value(int32_t v) {
    qvs_value x{2, 0, 0x0A00, std::string(4, '\0')};
    bo::put_be32(reinterpret_cast<unsigned char*>(x.data.data()), static_cast<uint32_t>(v));
    return x;
  }
  static qvs_value char_value(const std::string& s) { return qvs_value{0, 0, 0, s}; }
  // The second member, -1, marks the NULL; the data stays empty but the type is still given.
  static qvs_value null_value(int16_t type) { return qvs_value{type, -1, 0, {}}; }
  // Upper case, as in the tests' expected strings. The unsigned loop variable keeps bytes from
  // 0x80 up from giving a negative index.
  static std::string hex(const std::string& bytes) {
    static const char* kHex = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : bytes) {
      s += kHex[c >> 4];
      s += kHex[c & 15];
    }
    return s;
  }
  // Takes digits in pairs and drops an odd last one; std::stoi throws when a pair does not start
  // with a hex digit.
  static std::string unhex(const std::string& text) {
    std::string s;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
      s += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return s;
  }
  // Reads four bytes at the given offset, which the caller must know to lie inside the row.
  static int32_t be32(const std::string& row, std::size_t at) {
    return static_cast<int32_t>(bo::get_be32(reinterpret_cast<const unsigned char*>(row.data()) + at));
  }

  TempDir tmp_;
  qvs_store store_;
  qvs_engine_context ctx_;
  // Null while no database is open; close_db relies on this.
  qvs_engine* engine_ = nullptr;
  std::string name_;
  qvs_failure last_;
};
