// The session fixture: sessions of one server state over in-memory streams,
// with requests built and replies read by the test support.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/pw_testing.h"
#include "server/session.h"
#include "server/qvs_testing.h"

struct run_result {
  std::vector<qvs_bytes> sends;  // each send of the session
  qvs_bytes all;
  qvs_session_end end;
};

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override { init(QVS_KIND_FULL); }
  void init(qvs_kind kind) {
    std::string error;
    ASSERT_TRUE(qvs_store_init(&shared_.store, tmp_.path("data"), kind, &error));
    shared_.version = QVS_DEFAULT_VERSION;
    shared_.names = {"qvlocal", "qvlocal_pipe"};
  }
  // Runs the requests on a session, the stream cut in pieces of piece bytes.
  run_result run(qvs_session* s, const qvs_bytes& requests, int32_t piece = 0) {
    struct source {
      const qvs_bytes* b;
      std::size_t at;
      int32_t piece;
    } src{&requests, 0, piece};
    auto next = [](void* arg, const unsigned char** d, int32_t* len) {
      auto* p = static_cast<source*>(arg);
      if (p->at >= p->b->size()) return false;
      std::size_t n = p->b->size() - p->at;
      if (p->piece > 0 && n > static_cast<std::size_t>(p->piece)) n = p->piece;
      *d = p->b->data() + p->at;
      *len = static_cast<int32_t>(n);
      p->at += n;
      return true;
    };
    run_result r;
    auto send = [](void* arg, const unsigned char* d, std::size_t n) {
      auto* rr = static_cast<run_result*>(arg);
      rr->sends.emplace_back(d, d + n);
      rr->all.insert(rr->all.end(), d, d + n);
      return true;
    };
    qvs_in in{{next, &src}};
    r.end = qvs_session_run(s, &in, {send, &r});
    return r;
  }
  qvs_bytes run_bytes(const qvs_bytes& requests) { return run(&s_, requests).all; }
  // One request and its one reply.
  qvs_reply ask(const qvs_bytes& request) {
    std::vector<qvs_reply> r = qvs_split_replies(run_bytes(request));
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? qvs_reply{} : r[0];
  }
  // Prepares a statement: its id, or -1 with the reply in *reply.
  int prepare(const std::string& text, qvs_bytes* reply = nullptr) {
    qvs_bytes d = run_bytes(qvs_request().prepare(text).end().bytes());
    if (reply != nullptr) *reply = d;
    if (d.size() < 6 || bo::get_be16(d.data()) != 8) return -1;
    return static_cast<int16_t>(bo::get_be16(d.data() + 4));
  }
  // Prepares, executes and frees a statement on the session: the execute's
  // reply (or the prepare's when it failed).
  qvs_bytes statement(const std::string& text) {
    qvs_bytes d;
    int id = prepare(text, &d);
    if (id < 0) return d;
    d = run_bytes(qvs_request().s16(4).s16(id).s16(7).end().bytes());
    if (s_.statements.count(static_cast<int16_t>(id)) != 0)
      run_bytes(qvs_request().s16(4).s16(id).s16(11).end().bytes());
    return d;
  }
  // Runs statements that must succeed.
  void statements(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
      qvs_bytes r = statement(t);
      ASSERT_TRUE(r.size() >= 2 && bo::get_be16(r.data()) == 15) << t;
    }
  }
  // A singleton SELECT from text: 1, 22, 16 and 11 in one request.
  qvs_reply singleton(const std::string& text) {
    return ask(qvs_request().s16(1).s16(0).counted(text).s16(22).s16(16).s16(11).end().bytes());
  }
  // The rows of a table by count(*); -1 when there is no count.
  int count(const std::string& table) {
    std::vector<qvs_bytes> rows = qvs_reply_rows(singleton("select count(*) from " + table));
    if (rows.size() != 1 || rows[0].size() != 4) return -1;
    return static_cast<int32_t>(bo::get_be32(rows[0].data()));
  }
  static qvs_bytes done_rows(int32_t rows, int32_t serial = 0) {
    return qvs_request().s16(15).s16(0).s32(rows).s32(serial).s32(0).s16(12).bytes();
  }
  static qvs_bytes done(int16_t warning) {
    return qvs_request().s16(15).s16(warning).s32(0).s32(0).s32(0).s16(12).bytes();
  }
  static qvs_bytes error(int16_t code, int16_t isam, int16_t offset, const std::string& text) {
    return qvs_request().s16(13).s16(code).s16(isam).s16(offset).counted(text).s16(12).bytes();
  }
  void SetUpSession() { qvs_session_init(&s_, &shared_, "alice_long_name"); }
  void TearDown() override { qvs_session_close(&s_); }

  TempDir tmp_;
  qvs_shared shared_;
  qvs_session s_;
};
