// The "sqlmux" listeners' queue of further sessions and the turns of a
// shared transport, on records made by hand.
#include <gtest/gtest.h>

#include "netassoc/asf_layer.h"
#include "netassoc/asf_testing.h"
#include "platform/pw_testing.h"

namespace {

// The layer's global state, an association with a session on a shared
// record, and a listening association with its entry.
class MuxQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(asf_test_init_layer(&ctl_), 0) << ctl_.status;
    a_ = asf_assoc_new(&ctl_, ASF_ROLE_SERVER, state_);
    listener_ = asf_assoc_new(&ctl_, ASF_ROLE_LISTENER, state_);
    ASSERT_NE(a_, nullptr);
    ctl_.assoc = a_;
    ASSERT_EQ(asf_proto_block_new(&ctl_, 1, "vq", "soctcp"), 0);
    rec_ = static_cast<sl_mux_record*>(osl_alloc(OSL_POOL_ASSOC, sizeof(sl_mux_record)));
    ASSERT_EQ(sl_mux_init(rec_), 0);
    rec_->slots[0] = a_;
    sl_get(a_)->mux = rec_;
    sl_get(a_)->flags = SL_F_HEADER | SL_F_SHARED;
    ASSERT_EQ(sl_mux_listener_add(listener_), 0);
  }
  void TearDown() override {
    sl_mux_listener_remove(listener_);
    sl_get(a_)->mux = nullptr;
    sl_mux_destroy(rec_);
    asf_assoc_free(a_);
    asf_assoc_free(listener_);
    asf_ctl c{};
    asf_req req{};
    asf_req_init(ASF_REQ_TERM, &req);
    asf_request(&c, &req);
  }
  // A type-10 header for a further session arrives while a_ reads.
  int arrive(int32_t index) {
    rec_->recv.holder = a_;
    rec_->recv.hdr = sl_hdr{6, {0, 22, 10, static_cast<unsigned char>(index), 0, 0}, 22, 10, index, 0};
    return sl_mux_queue_put(&ctl_);
  }
  asf_ctl ctl_{};
  uint8_t state_[2] = {0, 0};
  asf_assoc* a_ = nullptr;
  asf_assoc* listener_ = nullptr;
  sl_mux_record* rec_ = nullptr;
};

TEST_F(MuxQueue, FurtherSessionsAreTakenInArrivalOrder) {
  ASSERT_EQ(arrive(5), 0);
  EXPECT_EQ(rec_->recv.holder, listener_);  // the listener reads the request
  ASSERT_EQ(arrive(6), 0);
  sl_mux_queue_item* item = nullptr;
  for (int32_t want : {5, 6}) {
    ASSERT_EQ(sl_mux_queue_get(listener_, &item, -1), 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->hdr.session, want);
    EXPECT_EQ(item->assoc, a_);
    osl_free(OSL_POOL_ASSOC, item);
  }
  // Nothing more: the wait ends with its time.
  EXPECT_EQ(sl_mux_queue_get(listener_, &item, 0), 1);
  EXPECT_EQ(item, nullptr);
  // Another association is no listener.
  EXPECT_EQ(sl_mux_queue_get(a_, &item, 0), -1);
}

TEST_F(MuxQueue, AListenerThatEndsTakesItsQueueAlong) {
  ASSERT_EQ(arrive(3), 0);
  sl_mux_listener_remove(listener_);
  EXPECT_FALSE(sl_mux_has_listener());
  // A request that no listener takes fails, and is answered by the reader.
  EXPECT_EQ(arrive(4), -1);
  EXPECT_EQ(ctl_.status, SL_MUX_E);
  EXPECT_EQ(rec_->recv.holder, a_);
}

TEST_F(MuxQueue, TurnsPassOnlyFromTheirHolder) {
  rec_->recv.holder = listener_;
  EXPECT_EQ(sl_mux_recv_pass(&ctl_, nullptr), -1);
  EXPECT_EQ(ctl_.status, SL_MUX_E_SETUP);
  rec_->recv.holder = a_;
  EXPECT_EQ(sl_mux_recv_pass(&ctl_, listener_), 0);
  EXPECT_EQ(rec_->recv.holder, listener_);
  ASSERT_EQ(sl_mux_send_lock(&ctl_), 0);
  EXPECT_EQ(rec_->send.holder, a_);
  // The same thread asking again finds the turn taken.
  EXPECT_EQ(sl_mux_send_lock(&ctl_), -1);
  EXPECT_EQ(ctl_.status, SL_MUX_E);
  EXPECT_EQ(sl_mux_send_unlock(&ctl_), 0);
  EXPECT_EQ(rec_->send.holder, nullptr);
}

}  // namespace
