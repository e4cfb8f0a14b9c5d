// Taking over an association from a hand-over image made by hand: each kind
// of damage gives its own status, and an image in order gives an association.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "netassoc/asf_layer.h"
#include "netassoc/asf_testing.h"
#include "netassoc/asf_records.h"
#include "platform/pw_testing.h"

namespace {

// Words at p, in host order as the image keeps them.
void put_words(unsigned char* p, std::initializer_list<int32_t> words) {
  for (int32_t w : words) {
    std::memcpy(p, &w, 4);
    p += 4;
  }
}

// The row of the TCP protocol in the layer's table.
int32_t tcp_row() {
  const asf_proto* table = nullptr;
  asf_proto_table(&table);
  for (int32_t i = 0; table[i].name; ++i)
    if (std::strcmp(table[i].name, "soctcp") == 0) return i;
  return -1;
}

// The image of a client association without records, laid out as the
// layer marshals it: the header, the parameter records and peer identity,
// the protocol's 64 bytes, the session's 12 and the transport's 28.
// With a handle, the socket driver's 16 bytes follow.
std::vector<unsigned char> image(int32_t row, int32_t with_handle) {
  unsigned char buf[2056] = {0};
  asf_mbuf* mb = asf_mbuf_new(0, OSL_POOL_ASSOC, buf, sizeof buf);
  int32_t off = 0;
  put_words(asf_mbuf_reserve(mb, 28, &off), {28, 1});
  asf_params none{};
  asf_peer_identity peer{};
  EXPECT_EQ(asf_params_export(mb, ASF_ROLE_CLIENT, &none), 0);
  EXPECT_EQ(asf_peer_export(mb, &peer), 0);
  unsigned char* ap = asf_mbuf_reserve(mb, 64, &off);
  put_words(ap, {20, 61, -1});  // state, peer level, connect kind
  std::memcpy(ap + 12, "vq", 2);
  put_words(ap + 20, {61});
  std::memcpy(ap + 24, "soctcp", 6);
  put_words(asf_mbuf_reserve(mb, 12, &off), {20, 61, 61});  // the session's state and levels
  put_words(asf_mbuf_reserve(mb, 28, &off),
            {0, 0, row, 0, static_cast<int32_t>(ASF_PROTO_TCP), 4096, with_handle});
  if (with_handle) put_words(asf_mbuf_reserve(mb, 16, &off), {-1, 0, 0, 0});
  std::vector<unsigned char> v(buf, buf + mb->used);
  asf_mbuf_free(mb);
  return v;
}

class TakeOver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(asf_test_init_layer(&ctl_), 0) << ctl_.status;
  }
  void TearDown() override {
    asf_ctl c{};
    asf_req req{};
    asf_req_init(ASF_REQ_TERM, &req);
    asf_request(&c, &req);
  }
  // Hands the bytes over as a parent would and takes them back.
  int take(const std::vector<unsigned char>& bytes, asf_assoc** out) {
    int sp[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sp) != 0) return -2;
    if (::send(sp[0], bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
      return -2;
    ::close(sp[0]);
    EnvGuard var("ASF_C", std::to_string(sp[1]).c_str());
    asf_inherited inherited{state_, out};
    ctl_.status = 0;
    return asf_import_assoc(ASF_ROLE_CLIENT, &ctl_, &inherited);
  }
  asf_ctl ctl_{};
  uint8_t state_[2] = {0, 0};
};

TEST_F(TakeOver, EachDamageHasItsStatus) {
  const std::vector<unsigned char> whole = image(tcp_row(), 0);
  const std::size_t transport_at = whole.size() - 28;
  struct damage {
    const char* what;
    std::vector<unsigned char> bytes;
    int32_t status;
  } cases[] = {
      {"no records", std::vector<unsigned char>(whole.begin(), whole.begin() + 28), ASF_E_NOMEM},
      {"protocol part cut", std::vector<unsigned char>(whole.begin(), whole.begin() + transport_at - 40),
       ASF_E_NOGLOBAL},
      {"transport part cut", std::vector<unsigned char>(whole.begin(), whole.end() - 4),
       ASF_E_BADASSOC},
      {"no such protocol row", image(99, 0), ASF_E_BADASSOC},
      {"negative protocol row", image(-1, 0), ASF_E_BADASSOC},
      {"a socket that did not come", image(tcp_row(), 1), ASF_E_BADASSOC},
  };
  for (const damage& d : cases) {
    asf_assoc* a = nullptr;
    EXPECT_EQ(take(d.bytes, &a), -1) << d.what;
    EXPECT_EQ(ctl_.status, d.status) << d.what;
    EXPECT_EQ(a, nullptr) << d.what;
  }
}

TEST_F(TakeOver, AnImageInOrderGivesTheAssociation) {
  asf_assoc* a = nullptr;
  ASSERT_EQ(take(image(tcp_row(), 0), &a), 0) << ctl_.status;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->body->state, 1);
  EXPECT_EQ(sl_get(a)->state, SL_ST_DATA);
  asf_ctl c = ctl_;
  c.assoc = a;
  asf_req req{};
  asf_req_init(ASF_REQ_ABORT, &req);
  req.p.flags.flags = ASF_CLOSE_ABORT;
  asf_request(&c, &req);
}

}  // namespace
