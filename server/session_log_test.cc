// The request log of sessions: each request's lines are in the file when its
// reply goes out, and the lines of a request left without one when the
// session ends; each session's lines in the order read.
#include <fstream>
#include <sstream>

#include "server/recorder.h"
#include "server/session_testing.h"

namespace {

class SessionLog : public Sessions {
 protected:
  void SetUp() override {
    Sessions::SetUp();
    std::string error;
    shared_.log = qvs_log_open(tmp_.path("requests.log"), &error);
    ASSERT_NE(shared_.log, nullptr) << error;
    SetUpSession();
  }
  void TearDown() override {
    Sessions::TearDown();
    qvs_log_close(shared_.log);
  }
  std::string logged() const {
    std::ifstream in(tmp_.path("requests.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs the requests; the log as it was at each send.
  std::vector<std::string> logged_at_sends(qvs_session* s, const qvs_bytes& requests) {
    struct state {
      const qvs_bytes* b;
      bool given;
      SessionLog* test;
      std::vector<std::string> seen;
    } st{&requests, false, this, {}};
    auto next = [](void* arg, const unsigned char** d, int32_t* len) {
      auto* p = static_cast<state*>(arg);
      if (p->given || p->b->empty()) return false;
      p->given = true;
      *d = p->b->data();
      *len = static_cast<int32_t>(p->b->size());
      return true;
    };
    auto send = [](void* arg, const unsigned char*, std::size_t) {
      auto* p = static_cast<state*>(arg);
      p->seen.push_back(p->test->logged());
      return true;
    };
    qvs_in in{{next, &st}};
    qvs_session_run(s, &in, {send, &st});
    return st.seen;
  }
};

TEST_F(SessionLog, EachRequestIsLoggedByItsReply) {
  qvs_session other;
  qvs_session_init(&other, &shared_, "bob");
  qvs_bytes two = qvs_request().prepare("create database d").end().bytes();
  qvs_bytes second = qvs_request().s16(56).bytes();
  two.insert(two.end(), second.begin(), second.end());
  std::vector<std::string> seen = logged_at_sends(&s_, two);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "1 2 create database d\n1 22\n1 49\n1 12\n");
  EXPECT_EQ(seen[1], seen[0] + "1 56\n");
  // A request the stream ends in: its lines are there when the session ends.
  logged_at_sends(&other, qvs_request().prepare("close database").bytes());
  EXPECT_EQ(logged(), seen[1] + "2 2 close database\n2 22\n2 49\n");
  qvs_session_close(&other);
}

}  // namespace
