/*
 * Tests the request entry with stub handlers in place of the real ones, so that state checks,
 * pending slots and freeing can be observed without a network. The fixture swaps the rows in and
 * puts them back, and a global recorder both scripts the stubs' result and notes what they saw. A
 * hook in the recorder runs inside a handler, which lets one thread issue a second request while
 * the first is still pending. Further tests cover block clearing, the association record with its
 * buffers, and the debug settings read from the environment.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "netassoc/asf_layer.h"
#include "netassoc/asf_testing.h"
#include "platform/pw_testing.h"

namespace {

// Shared by all stubs: status, result and during are set by a test, the other values are written
// by the stub. Assigning a fresh recorder also removes the hook of the previous case.
struct recorder {
  int calls = 0;
  // The state after the table was applied, or -1 if the handler got no body.
  int32_t seen_state = -1;
  int32_t status = 0;
  int result = 0;
  bool saw_body = false;
  asf_ctl* inner_ctl = nullptr;
  // Called before the status is stored, while the request's slot is still busy.
  std::function<void(asf_ctl*, asf_assoc_body*, asf_req*)> during;
};
recorder rec;

int stub_handler(asf_ctl* work, asf_assoc_body* body, asf_req* req) {
  ++rec.calls;
  rec.saw_body = body != nullptr;
  rec.seen_state = body ? body->state : -1;
  if (rec.during) rec.during(work, body, req);
  work->status = rec.status;
  return rec.result;
}

// The abort handler saves itself while other requests are pending.
int stub_abort(asf_ctl* work, asf_assoc_body* body, asf_req* req) {
  stub_handler(work, body, req);
  // The abort's own slot is busy as well and is therefore not tested. The caller's control is
  // saved rather than the work copy, because the completion of the last request passes it on to
  // the unlink step.
  const auto& p = body->pending;
  if (p[ASF_PEND_OUT].busy || p[ASF_PEND_IN].busy || p[ASF_PEND_CTL].busy) {
    body->saved_abort_req = req;
    body->saved_abort_ctl = p[ASF_PEND_ABORT].caller_ctl;
  }
  return 0;
}

class RequestEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = recorder{};
    for (uint32_t t = 1; t <= ASF_REQ_LAST; ++t) {
      // These two types have no row that can be replaced.
      if (t == 18 || t == 19) continue;
      asf_request_row row{t == ASF_REQ_ABORT ? stub_abort : stub_handler, nullptr};
      saved_[t] = asf_test_request_row_set(t, row);
    }
  }
  void TearDown() override {
    for (auto& [t, row] : saved_) asf_test_request_row_set(t, row);
  }
  // Builds an association directly in the wanted state, without sending requests to get there. The
  // control is needed only for the creation, so each test names the association in its own.
  asf_assoc* make(int32_t role, int32_t state, uint32_t flags = 0) {
    asf_ctl c{};
    asf_assoc* a = asf_assoc_new(&c, role, state_bytes_);
    a->body->state = state;
    a->flags = flags;
    return a;
  }
  uint8_t state_bytes_[2] = {0, 0};
  std::map<uint32_t, asf_request_row> saved_;
};

// Runs each type from 3 to 10 in each state from 0 to 8. The table holds the expected outcome of
// the whole entry, so the open and accept rows differ from the internal state table, where both
// are allowed only in state 0.
TEST_F(RequestEntry, StateTableOverTypesAndStates) {
  // x refused; a number is the new state; "x8" refused and moved to state 8.
  const char* table[8][9] = {
      {"2", "2", "2", "2", "2", "2", "2", "2", "2"},   // open (always a new association)
      {"2", "2", "2", "2", "2", "2", "2", "2", "2"},   // accept (state reset first)
      {"x", "x", "1", "x", "x", "x", "x", "x", "x"},   // respond
      {"x", "1", "x", "x", "x", "x", "x", "x", "x"},   // send
      {"x", "1", "x", "x", "x", "x", "x", "x", "x"},   // receive
      {"x", "1", "x", "x", "x", "x", "x", "x", "x"},   // interrupt
      {"x", "5", "x", "x", "x", "x", "x", "x8", "x"},  // release
      {"x", "4", "4", "4", "x", "4", "x", "x8", "4"},  // abort
  };
  for (uint32_t type = ASF_REQ_OPEN; type <= ASF_REQ_ABORT; ++type) {
    for (int32_t state = 0; state <= 8; ++state) {
      SCOPED_TRACE("type " + std::to_string(type) + " state " + std::to_string(state));
      rec = recorder{};
      asf_assoc* a = make(ASF_ROLE_CLIENT, state);
      asf_ctl ctl{};
      ctl.assoc = a;
      asf_req req{};
      asf_req_init(type, &req);
      // Kind 1 is not a refusal; completion therefore keeps the association and the test can free
      // it.
      if (type == ASF_REQ_RESPOND) req.p.respond.kind = 1;
      std::string cell = table[type - ASF_REQ_OPEN][state];
      int r = asf_request(&ctl, &req);
      if (cell[0] == 'x') {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(ctl.status, ASF_E_STATE);
        // A refusal has to happen before the handler is reached.
        EXPECT_EQ(rec.calls, 0);
        // For "x8" the expected state is '8' - '0' = 8; for a plain "x" it is the state the case
        // began with.
        EXPECT_EQ(a->body->state, cell.size() > 1 ? cell[1] - '0' : state);
        asf_assoc_free(a);
        continue;
      }
      EXPECT_EQ(r, 0);
      EXPECT_EQ(rec.calls, 1);
      EXPECT_EQ(rec.seen_state, cell[0] - '0');
      if (type == ASF_REQ_OPEN) {
        // The open made and kept an association of its own.
        ASSERT_NE(req.p.open.assoc, nullptr);
        EXPECT_NE(req.p.open.assoc, a);
        asf_assoc_free(req.p.open.assoc);
        asf_assoc_free(a);
      } else if (type == ASF_REQ_RELEASE || type == ASF_REQ_ABORT) {
        // The entry has freed a, so it must not be freed again here.
        EXPECT_EQ(ctl.assoc, nullptr);  // completed and freed
      } else {
        asf_assoc_free(a);
      }
    }
  }
}

// The nested receive is issued from inside the first one's handler. It can take the association's
// lock because req_begin gives it up before the handler runs, and it fails on the busy slot alone.
TEST_F(RequestEntry, SecondReceiveWhilePendingIsBusy) {
  asf_assoc* a = make(ASF_ROLE_CLIENT, 1, ASF_F_LOCKED);
  int32_t inner_status = 0;
  int inner_result = 0;
  bool once = false;
  rec.during = [&](asf_ctl*, asf_assoc_body*, asf_req*) {
    // The second outer request further down runs the hook again; the flag keeps it from nesting
    // once more.
    if (once) return;
    once = true;
    asf_ctl c2{};
    c2.assoc = a;
    asf_req r2{};
    asf_req_init(ASF_REQ_RECV, &r2);
    inner_result = asf_request(&c2, &r2);
    inner_status = c2.status;
  };
  asf_ctl ctl{};
  ctl.assoc = a;
  asf_req req{};
  asf_req_init(ASF_REQ_RECV, &req);
  EXPECT_EQ(asf_request(&ctl, &req), 0);
  EXPECT_EQ(inner_result, -1);
  EXPECT_EQ(inner_status, ASF_E_BUSY);
  // The slot is free again after completion.
  EXPECT_EQ(asf_request(&ctl, &req), 0);
  asf_assoc_free(a);
}

// The abort starts inside a receive and completes first, but the receive's slot is still busy, so
// the association stays. When the receive completes, no slot is busy and the association is freed.
TEST_F(RequestEntry, AbortDuringReceiveFinishesWithTheReceive) {
  asf_assoc* a = make(ASF_ROLE_CLIENT, 1, ASF_F_LOCKED);
  // Declared outside the hook because the saved pointers to both blocks are used when the receive
  // completes, after the hook has returned.
  asf_ctl abort_ctl{};
  asf_req abort_req{};
  int abort_result = 1;
  bool once = false;
  rec.during = [&](asf_ctl*, asf_assoc_body*, asf_req*) {
    // The abort stub calls the same hook, which would otherwise issue another abort from within
    // the abort.
    if (once) return;
    once = true;
    abort_ctl.assoc = a;
    asf_req_init(ASF_REQ_ABORT, &abort_req);
    abort_result = asf_request(&abort_ctl, &abort_req);
  };
  // A nonzero status is needed here: completion replaces it with ASF_ABORTED, but would leave a 0
  // as it is.
  rec.status = ASF_WOULDBLOCK;
  asf_ctl ctl{};
  ctl.assoc = a;
  asf_req req{};
  asf_req_init(ASF_REQ_RECV, &req);
  asf_request(&ctl, &req);
  EXPECT_EQ(abort_result, 0);
  EXPECT_EQ(abort_ctl.assoc, a);  // the abort left it to the receive
  EXPECT_EQ(ctl.status, ASF_ABORTED);
  EXPECT_EQ(ctl.os_error, 0);
  EXPECT_EQ(ctl.assoc, nullptr);  // freed when the last request completed
}

// freed tells whether the association that the request works on, or creates, is gone afterwards.
struct free_case {
  uint32_t type;
  int32_t state;
  int32_t status;
  int32_t respond_kind;
  bool freed;
};

// The pairs show where the limits lie. ASF_WOULDBLOCK frees a listen although ASF_REFUSED does not
// free an open, and a send error keeps the association while a respond error frees it.
TEST_F(RequestEntry, CompletionFreesByType) {
  const free_case cases[] = {
      {ASF_REQ_OPEN, 0, 0, 0, false},
      {ASF_REQ_OPEN, 0, ASF_REFUSED, 0, false},
      {ASF_REQ_OPEN, 0, ASF_E_NOMEM, 0, true},
      {ASF_REQ_LISTEN, 0, 0, 0, false},
      {ASF_REQ_LISTEN, 0, ASF_WOULDBLOCK, 0, true},
      {ASF_REQ_RELEASE, 1, 0, 0, true},
      {ASF_REQ_RELEASE, 1, ASF_E_IO, 0, false},
      {ASF_REQ_RESPOND, 2, 0, ASF_REFUSED, true},
      {ASF_REQ_RESPOND, 2, 0, 1, false},
      {ASF_REQ_RESPOND, 2, ASF_E_IO, 1, true},
      {ASF_REQ_SEND, 1, ASF_E_IO, 0, false},
      {ASF_REQ_ABORT, 1, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " status " + std::to_string(c.status));
    rec = recorder{};
    rec.status = c.status;
    asf_assoc* a = make(ASF_ROLE_CLIENT, c.state);
    asf_ctl ctl{};
    ctl.assoc = a;
    asf_req req{};
    asf_req_init(c.type, &req);
    req.p.respond.kind = c.type == ASF_REQ_RESPOND ? c.respond_kind : 0;
    asf_request(&ctl, &req);
    // Open and listen hand out their association in the request block; for the other types the
    // cleared ctl.assoc shows that it was freed.
    asf_assoc* out = c.type == ASF_REQ_OPEN     ? req.p.open.assoc
                     : c.type == ASF_REQ_LISTEN ? req.p.listen.assoc
                                                : ctl.assoc;
    EXPECT_EQ(out == nullptr, c.freed);
    // Open and listen made an association of their own, so a was not touched and is freed
    // separately.
    if (c.type == ASF_REQ_OPEN || c.type == ASF_REQ_LISTEN) {
      asf_assoc_free(out);
      asf_assoc_free(a);
    } else if (!c.freed) {
      asf_assoc_free(a);
    }
  }
}

// The hook plays the part of a handler that creates the new association and then fails. Completion
// must free that one and clear the output field, while the listener remains usable by its owner.
TEST_F(RequestEntry, AcceptFreesTheNewAssociationOnFailure) {
  asf_assoc* listener = make(ASF_ROLE_LISTENER, 1);
  asf_req req{};
  rec.during = [&](asf_ctl*, asf_assoc_body*, asf_req* r) {
    r->p.accept.assoc = make(ASF_ROLE_SERVER, 2);
  };
  rec.status = ASF_E_ACCEPT;
  asf_ctl ctl{};
  ctl.assoc = listener;
  asf_req_init(ASF_REQ_ACCEPT, &req);
  asf_request(&ctl, &req);
  EXPECT_EQ(req.p.accept.assoc, nullptr);
  EXPECT_EQ(ctl.assoc, listener);
  asf_assoc_free(listener);
}

TEST_F(RequestEntry, RefusesBadBlocksTypesAndMagic) {
  // Without a control there is nowhere to store a status, so only the return value can be checked.
  EXPECT_EQ(asf_request(nullptr, nullptr), -1);
  asf_ctl ctl{};
  EXPECT_EQ(asf_request(&ctl, nullptr), -1);
  EXPECT_EQ(ctl.status, ASF_E_BADARG);

  asf_req req{};
  req.type = 21;
  EXPECT_EQ(asf_request(&ctl, &req), -1);
  EXPECT_EQ(ctl.status, ASF_E_BADTYPE);

  asf_assoc* a = make(ASF_ROLE_CLIENT, 1);
  // Both paths end in the same status: without an association the request fails at once, with a
  // valid one it fails for lack of a pending slot.
  for (uint32_t t : {18u, 19u}) {
    for (asf_assoc* named : {static_cast<asf_assoc*>(nullptr), a}) {
      ctl = asf_ctl{};
      ctl.assoc = named;
      req = asf_req{};
      req.type = t;
      EXPECT_EQ(asf_request(&ctl, &req), -1);
      EXPECT_EQ(ctl.status, ASF_E_BADASSOC);
    }
  }
  // A record whose first magic is gone.
  asf_assoc fake{};
  // With only the second magic set, the record must not pass as valid.
  fake.magic2 = ASF_MAGIC2;
  ctl = asf_ctl{};
  ctl.assoc = &fake;
  asf_req_init(ASF_REQ_SEND, &req);
  EXPECT_EQ(asf_request(&ctl, &req), -1);
  EXPECT_EQ(ctl.status, ASF_E_BADASSOC);
  // A send without an association.
  ctl = asf_ctl{};
  EXPECT_EQ(asf_request(&ctl, &req), -1);
  EXPECT_EQ(ctl.status, ASF_E_BADASSOC);
  // Asynchronous mode is not offered.
  ctl = asf_ctl{};
  ctl.assoc = a;
  ctl.mode = ASF_ASYNC;
  EXPECT_EQ(asf_request(&ctl, &req), -1);
  EXPECT_EQ(ctl.status, ASF_E_BADARG);
  // The recorder has not been reset since SetUp, so this covers every request of the test.
  EXPECT_EQ(rec.calls, 0);
  asf_assoc_free(a);
}

// The handler runs without a body even though ctl names an association. The entry only drops that
// pointer, so a still belongs to the test.
TEST_F(RequestEntry, DriverControlRunsWithoutAssociation) {
  asf_assoc* a = make(ASF_ROLE_CLIENT, 1);
  asf_ctl ctl{};
  ctl.assoc = a;
  asf_req req{};
  asf_req_init(ASF_REQ_DRVCTL, &req);
  EXPECT_EQ(asf_request(&ctl, &req), 0);
  EXPECT_FALSE(rec.saw_body);
  EXPECT_EQ(ctl.assoc, nullptr);
  asf_assoc_free(a);
}

// The lock flag alone does not make the entry keep the association in ctl. A new listener is
// created, and the flag is carried over to it.
TEST_F(RequestEntry, ListenWithOnlyTheLockFlagMakesANewListener) {
  asf_assoc* a = make(ASF_ROLE_CLIENT, 1);
  asf_ctl ctl{};
  ctl.assoc = a;
  asf_req req{};
  asf_req_init(ASF_REQ_LISTEN, &req);
  req.p.listen.flags = ASF_F_LOCKED;
  EXPECT_EQ(asf_request(&ctl, &req), 0);
  ASSERT_NE(req.p.listen.assoc, nullptr);
  EXPECT_NE(req.p.listen.assoc, a);
  EXPECT_EQ(asf_assoc_role(req.p.listen.assoc, nullptr), ASF_ROLE_LISTENER);
  EXPECT_TRUE(req.p.listen.assoc->flags & ASF_F_LOCKED);
  asf_assoc_free(req.p.listen.assoc);
  asf_assoc_free(a);
}

TEST(RequestInit, ClearsOnlyBlocksThatExist) {
  asf_req req;
  // The fill pattern makes sure that zeros found later come from asf_req_init and not from the
  // stack.
  std::memset(&req, 0xab, sizeof req);
  EXPECT_EQ(asf_req_init(ASF_REQ_SEND, &req), 0);
  EXPECT_EQ(req.type, ASF_REQ_SEND);
  EXPECT_EQ(req.p.send.buf, nullptr);
  EXPECT_EQ(req.p.send.flags, 0u);
  for (uint32_t t : {18u, 19u, 21u, 1000u}) EXPECT_EQ(asf_req_init(t, &req), -1);
}

TEST(AssocRecord, BuffersProtocolBlockAndFree) {
  asf_ctl ctl{};
  uint8_t sb[2] = {0, 0};
  asf_assoc* a = asf_assoc_new(&ctl, ASF_ROLE_CLIENT, sb);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(asf_assoc_export_size(a), 2056);
  ctl.assoc = a;
  EXPECT_EQ(asf_proto_block_new(&ctl, 0, "ze", "soctcp"), 0);
  EXPECT_EQ(a->header_room, ASF_HEADER_ROOM);
  // Kept for comparison: an equal pointer after the third call shows that the block was reused,
  // not built anew.
  void* block = a->proto1;
  EXPECT_EQ(asf_proto_block_new(&ctl, 0, "ze", "soctcp"), -1);  // no reuse asked
  EXPECT_EQ(asf_proto_block_new(&ctl, 1, "ze", "soctcp"), 0);
  EXPECT_EQ(a->proto1, block);  // same identifiers: kept

  unsigned char data[16];
  // The buffer has 16 bytes with an offset of 6, so after the put pos is data + 6 and len is 16 -
  // 6 = 10.
  asf_buf b{nullptr, 0, 0, data, 16, 6};
  EXPECT_EQ(asf_buf_put(a, ASF_BUF_SEND, &b), 0);
  EXPECT_EQ(b.pos, data + 6);
  EXPECT_EQ(b.len, 10);
  EXPECT_EQ(asf_buf_put(a, ASF_BUF_SEND, &b), -1);  // full
  asf_buf* got = nullptr;
  // With ASF_BUF_KEEP the buffer stays in place, so the next take still finds it. That one removes
  // it and the third take fails.
  EXPECT_EQ(asf_buf_take(a, ASF_BUF_SEND | ASF_BUF_KEEP, &got), 0);
  EXPECT_EQ(asf_buf_take(a, ASF_BUF_SEND, &got), 0);
  EXPECT_EQ(got, &b);
  EXPECT_EQ(asf_buf_take(a, ASF_BUF_SEND, &got), -1);  // empty

  EXPECT_EQ(asf_transport_new(&ctl), 0);
  EXPECT_EQ(asf_assoc_free(a), 0);
  // A zeroed record carries no magic, so both calls must refuse it.
  asf_assoc dead{};
  EXPECT_EQ(asf_assoc_free(&dead), -1);
  EXPECT_EQ(asf_assoc_export_size(&dead), -1);
}

// Debug settings from the environment.
class DebugInit : public ::testing::Test {
 protected:
  // The guard lives only for this call, so each setting is parsed on its own.
  int run(const std::string& v, asf_dbg_state* g) {
    EnvGuard value("QUORVANEASFDBG", v.c_str());
    return asf_dbg_init(g);
  }
  // Keeps a setting in the developer's environment from influencing the tests.
  EnvGuard unset_{"QUORVANEASFDBG", nullptr};
};

TEST_F(DebugInit, Settings) {
  asf_dbg_state g{};
  EXPECT_EQ(asf_dbg_init(&g), 0);
  EXPECT_EQ(g.categories, 0u);
  EXPECT_EQ(g.stream, stderr);
  EXPECT_EQ(run("AS", &g), 0);
  EXPECT_EQ(g.categories, 0x17u);
  // Capital letters select categories and small ones options; nothing follows the colon, so the
  // output stays on stderr. The result 6 also shows that the earlier 0x17 was replaced, not added
  // to.
  EXPECT_EQ(run("COlt:", &g), 0);
  EXPECT_EQ(g.categories, 6u);
  EXPECT_EQ(g.options, 6u);
  EXPECT_EQ(g.stream, stderr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run("CEx", &g), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: invalid option or category - x \n");
  // One bad letter voids the whole setting, including the valid C and E before it.
  EXPECT_EQ(g.categories, 0u);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run("E:/nonexistent-dir/dump", &g), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: can't open file - /nonexistent-dir/dump\n");
  EXPECT_EQ(asf_dbg_init(nullptr), -1);
}

TEST_F(DebugInit, DumpFileHeader) {
  TempDir dir;
  std::string path = dir.path("dump");
  asf_dbg_state g{};
  ASSERT_EQ(run("E:" + path, &g), 0);
  EXPECT_NE(g.stream, stderr);
  // The file has to be closed before it is read, so that buffered output has reached it.
  asf_dbg_close(&g);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // A match at position 0 means that the text starts with this header; the creation time after it
  // varies and is not compared.
  EXPECT_EQ(text.rfind("ASF Debug Dump  version 6.0\nDump created on: ", 0), 0u);
  EXPECT_NE(text.find("\nQUORVANEASFDBG = E:" + path + "\n\n"), std::string::npos);
}

}  // namespace
