/*
 * Exercises the socket driver over real loopback connections, and its address, look-up, wait and
 * error-mapping helpers largely through doubles. An end holds one side of a transport, and a
 * connection joins a listener, a client and an accepted server on one thread. Tests then move data
 * through the association's buffers, taking one before a send and putting it back after a receive.
 * Clock, resolver and data calls are process-wide tables: a test swaps in its double and must
 * restore the old table before it ends, or later tests would run against the double.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "netassoc/asf_driver.h"
#include "netassoc/asf_testing.h"
#include "oslib/oslib.h"
#include "platform/pw_testing.h"

namespace {

// One end of a transport: an association with a protocol block and a
// transport record for the TCP row, as the transport functions prepare it.
struct end {
  // Handed to asf_assoc_new. A received urgent byte lands in sb[1], so tests can watch it arrive
  // without taking the buffer.
  uint8_t sb[2] = {0, 0};
  asf_ctl ctl{};
  asf_assoc* a = nullptr;
  asf_peer_addr* peer = nullptr;

  // The association must exist before the protocol block and the transport record, and drv() can
  // be used only after all three calls. The limit of -1 makes waits unlimited unless a test
  // changes it.
  explicit end(int32_t role, const char* proto = "soctcp", int32_t number = ASF_PROTO_TCP) {
    a = asf_assoc_new(&ctl, role, sb);
    ctl.assoc = a;
    ctl.timeout = -1;
    asf_proto_block_new(&ctl, 0, "ze", proto);
    asf_transport_new(&ctl);
    drv()->proto_number = number;
    drv()->proto_name = proto;
    drv()->kind_name = "socket";
  }
  // Closes while the association is still there, since the buffers belong to it, and by abort, so
  // that unsent data does not delay the test. A handle already cleared by soc_close is left alone.
  ~end() {
    if (drv()->handle) drv()->ops.close(drv(), ASF_CLOSE_ABORT, &ctl);
    asf_peer_addr_free(peer);
    asf_assoc_free(a);
  }
  asf_drv* drv() { return a->drv; }
  int port() {
    // Listeners here bind port 0 and let the system choose, so the real port has to be asked from
    // the socket.
    int32_t w[2] = {-1, -1};
    asf_handle_query q{0, w};
    soc_get_handle(drv(), &q, &ctl);
    unsigned char addr[16];
    int len = 16;
    pw_getsockname(w[0], addr, &len);
    uint32_t ip;
    uint16_t port;
    pw_sockaddr_in_get(addr, &ip, &port);
    return ntohs(port);
  }
};

// The spec points into *keep, so both must outlive the use of the result. Kind 1 is the only one
// soc_open accepts, and null options select the defaults.
asf_drv_params params(const std::string& text, asf_name_spec* spec, std::string* keep) {
  *keep = text;
  spec->kind = 1;
  spec->text = keep->data();
  return asf_drv_params{*spec, nullptr};
}

// The handler now in the emulated table for the urgent signal; the table
// keeps it.
os_sig_handler urgent_signal_entry() {
  // The table tells its entry only in exchange for a new one, so the default goes in for a moment
  // and the old entry is put back.
  os_sig_handler h = os_signal(ASF_URGENT_SIGNAL, OS_SIG_DFL);
  os_signal(ASF_URGENT_SIGNAL, h);
  return h;
}

struct connection {
  end listener{ASF_ROLE_LISTENER};
  end client{ASF_ROLE_CLIENT};
  end server{ASF_ROLE_SERVER};
  bool ok = false;

  // Needs no second thread: the system completes the connect from the listener's queue before
  // soc_accept is called. On a failed step ok stays false, and the client's status shows how far
  // it got.
  connection() {
    std::string text;
    asf_name_spec spec{};
    asf_drv_params lp = params("127.0.0.1|0|soctcp", &spec, &text);
    if (soc_listen(listener.drv(), &lp, 0, &listener.ctl) != 0) return;
    std::string ctext;
    asf_name_spec cspec{};
    asf_drv_params cp =
        params("127.0.0.1|" + std::to_string(listener.port()) + "|soctcp", &cspec, &ctext);
    if (soc_open(client.drv(), &cp, &client.ctl) != 0) return;
    // The accepted end starts as a copy of the listening transport record.
    *server.a->transport = *listener.a->transport;
    // Points the association at its own record after the copy. The copied handle pointer still
    // names the listener's handle until soc_accept clears it.
    server.a->drv = &server.a->transport->drv;
    if (soc_accept(listener.drv(), server.a, &server.peer, &server.ctl) != 0) return;
    ok = true;
  }
};

// Sends one urgent byte from the end's urgent send buffer.
bool send_urgent(end& e, char byte) {
  asf_buf* u = nullptr;
  if (asf_buf_take(e.a, ASF_BUF_SEND | ASF_BUF_URGENT, &u) != 0) return false;
  u->base[0] = byte;
  u->pos = u->base;
  u->len = 1;
  return soc_send_urgent(e.drv(), u, &e.ctl) == 0;
}

// Sends the bytes through the association's send buffer, chunk by chunk.
bool send_all(end& e, const std::vector<unsigned char>& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    asf_buf* b = nullptr;
    if (asf_buf_take(e.a, ASF_BUF_SEND, &b) != 0) return false;
    // A freshly taken send buffer carries its capacity in len, 4090 by default. 102400 bytes thus
    // take 26 sends: 25 full ones and a last one of 150.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(b->len), data.size() - done);
    // Written at pos, not at base, because the buffer keeps 6 bytes free in front of the data.
    std::memcpy(b->pos, data.data() + done, n);
    b->len = static_cast<int32_t>(n);
    if (soc_send(e.drv(), b, &e.ctl) != 0) return false;
    done += n;
  }
  return true;
}

bool recv_all(end& e, std::size_t total, std::vector<unsigned char>* out) {
  while (out->size() < total) {
    asf_buf* b = nullptr;
    if (soc_recv(e.drv(), &b, &e.ctl) != 0) return false;
    out->insert(out->end(), b->pos, b->pos + b->len);
    // soc_recv passed the buffer out of its slot; unless it is put back, the next call finds the
    // slot empty and fails.
    asf_buf_put(e.a, ASF_BUF_RECV, b);
  }
  return true;
}

class Transfer : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Transfer, MovesBytesBetweenTwoThreads) {
  connection c;
  ASSERT_TRUE(c.ok) << c.client.ctl.status << "/" << c.client.ctl.os_error;
  std::vector<unsigned char> data(GetParam());
  // Since 7 is odd, 256 neighbouring positions hold 256 different values. A full chunk is 4090
  // bytes, 250 more than a multiple of 256, so a lost or swapped chunk shifts the pattern and
  // shows.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
  std::atomic<bool> sent{false};
  // 100 KiB can exceed what the system queues for a connection. Sending and receiving on one
  // thread could then block with nobody reading.
  std::thread sender([&] { sent = send_all(c.client, data); });
  std::vector<unsigned char> got;
  bool received = recv_all(c.server, data.size(), &got);
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(received) << c.server.ctl.status;
  EXPECT_EQ(got, data);
  EXPECT_EQ(c.server.peer->item.kind, 8);
  // Only the start is compared, because the client's port is chosen by the system.
  EXPECT_EQ(std::string(c.server.peer->item.text).rfind("localhost|", 0), 0u);
}

// One byte, exactly one full send buffer, and enough for many buffers.
INSTANTIATE_TEST_SUITE_P(Sizes, Transfer, ::testing::Values(1, 4090, 100 * 1024));

TEST(SocketDriver, SendBufferCarriesAtMost4090Bytes) {
  connection c;
  ASSERT_TRUE(c.ok);
  asf_buf* b = nullptr;
  ASSERT_EQ(asf_buf_take(c.client.a, ASF_BUF_SEND, &b), 0);
  EXPECT_EQ(b->len, 4090);
  // The 6 reserved bytes and the 4090 usable ones make up a buffer of 4096.
  EXPECT_EQ(b->pos, b->base + 6);
  asf_buf_put(c.client.a, ASF_BUF_SEND, b);
}

TEST(SocketDriver, PeerCloseIsAnError) {
  connection c;
  ASSERT_TRUE(c.ok);
  soc_close(c.client.drv(), 0, &c.client.ctl);
  asf_buf* b = nullptr;
  // The server waits without limit, so this returns only because the close wakes the poll; the
  // read then yields zero bytes.
  EXPECT_EQ(soc_recv(c.server.drv(), &b, &c.server.ctl), -1);
  EXPECT_EQ(c.server.ctl.status, ASF_E_IO);
  // The receive buffer is back in its slot for a retry.
  EXPECT_NE(c.server.a->bufs[ASF_SLOT_RECV], nullptr);
}

TEST(SocketDriver, SilentPeerTimesOut) {
  connection c;
  ASSERT_TRUE(c.ok);
  c.server.ctl.timeout = 100;
  asf_buf* b = nullptr;
  EXPECT_EQ(soc_recv(c.server.drv(), &b, &c.server.ctl), -1);
  EXPECT_EQ(c.server.ctl.status, ASF_WOULDBLOCK);
  EXPECT_NE(c.server.a->bufs[ASF_SLOT_RECV], nullptr);
}

// A client end waits without limit on a blocking socket; every other wait
// finds it non-blocking again: the read that must not wait does not, and a
// time limit holds. Should a read wait all the same, the peer's byte after a
// few seconds ends it, and the case fails instead of hanging.
TEST(SocketDriver, AClientEndsWaitsKeepTheirLimitsInAnyOrder) {
  connection c;
  ASSERT_TRUE(c.ok);
  struct step {
    int32_t timeout;
    bool peer_sends;  // the peer sends a byte before the wait
    int expected;     // 0 a byte arrives, else the status
  };
  // Steps with a limit follow unlimited ones, which leave the socket blocking. Each such step
  // therefore proves that soc_recv changed the mode back. The last two check that a read with
  // limit 0 takes a byte that is there and returns when there is none.
  const step steps[] = {
      {-1, true, 0},   {0, false, ASF_WOULDBLOCK}, {-1, true, 0}, {100, false, ASF_WOULDBLOCK},
      {-1, true, 0},   {-1, true, 0},              {0, true, 0},  {0, false, ASF_WOULDBLOCK},
  };
  for (const step& st : steps) {
    SCOPED_TRACE("timeout " + std::to_string(st.timeout));
    std::vector<unsigned char> one = {7};
    if (st.peer_sends) {
      ASSERT_TRUE(send_all(c.server, one));
    }
    std::atomic<bool> returned{false};
    std::thread rescue([&] {
      // Checks every 100 ms for at most 5 seconds, so a normal step loses little time on the join.
      for (int i = 0; i < 50 && !returned.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!returned.load()) send_all(c.server, one);
    });
    c.client.ctl.timeout = st.timeout;
    // A successful receive does not clear the status, so the value of the previous step has to go.
    c.client.ctl.status = 0;
    asf_buf* b = nullptr;
    int r = soc_recv(c.client.drv(), &b, &c.client.ctl);
    returned = true;
    rescue.join();
    if (st.expected == 0) {
      EXPECT_EQ(r, 0) << c.client.ctl.status;
      if (r == 0) {
        EXPECT_EQ(b->len, 1);
        asf_buf_put(c.client.a, ASF_BUF_RECV, b);
      }
    } else {
      EXPECT_EQ(r, -1) << "a wait with a limit waited for the peer";
      EXPECT_EQ(c.client.ctl.status, st.expected);
      // On an unexpected success the buffer still returns to its slot, so that the remaining steps
      // are judged on their own.
      if (r == 0) asf_buf_put(c.client.a, ASF_BUF_RECV, b);
    }
  }
}

// The reads of a client's wait: the looks without sleeping are counted, and
// the peer's part runs when the wait goes to its blocking read.
std::atomic<int> looks{0};
// Counts reads that may sleep; urgent reads are left out.
std::atomic<int> blocking_reads{0};
std::function<void()> at_blocking_read;
// The peer's part runs on the waiting thread just before its first sleeping read. That fixes the
// order without timing: the looks are over, and the reply or close comes after them.
int watched_recv(pw_socket_t s, void* data, int n, int flags) {
  if (flags & PW_MSG_DONTWAIT) {
    ++looks;
  } else if (!(flags & PW_MSG_OOB) && blocking_reads++ == 0 && at_blocking_read) {
    at_blocking_read();
  }
  return pw_recv(s, data, n, flags);
}
// Sends go through unchanged; only reads are watched.
const bsd_data_calls kWatchedCalls = {pw_send, watched_recv};

TEST(SocketDriver, AClientsWaitAfterItsLookStillGetsTheReplyOrTheClose) {
  struct step {
    const char* name;
    bool sent_before;  // the reply is there before the wait
    bool peer_closes;  // at the blocking read the peer closes, else it sends
    int expected;      // 0 the byte arrives, else the status
    bool blocks;       // the wait reaches its blocking read
  };
  // The first step must be answered by a look alone. The others must go through the change from
  // looking to sleeping, once with a byte and once with a close.
  const step steps[] = {
      {"reply there at once", true, false, 0, false},
      {"reply after the look", false, false, 0, true},
      {"close after the look", false, true, ASF_E_IO, true},
  };
  for (const step& st : steps) {
    SCOPED_TRACE(st.name);
    connection c;
    ASSERT_TRUE(c.ok);
    std::vector<unsigned char> one = {7};
    if (st.sent_before) {
      ASSERT_TRUE(send_all(c.server, one));
    }
    // Captures the connection by reference, so it has to be cleared before the connection goes out
    // of scope.
    at_blocking_read = [&] {
      if (st.peer_closes)
        c.server.drv()->ops.close(c.server.drv(), 0, &c.server.ctl);
      else
        send_all(c.server, one);
    };
    looks = 0;
    blocking_reads = 0;
    // Installed after the early reply was sent and before the waiter starts, so the counters cover
    // just the wait under test.
    const bsd_data_calls* old = asf_test_data_calls_set(&kWatchedCalls);
    // A value soc_recv does not return, so a wait that stored no result would show.
    int r = -2;
    int32_t status = 0;
    int32_t len = 0;
    // A thread of its own: the looks a thread skips after a miss start afresh.
    std::thread waiter([&] {
      c.client.ctl.timeout = -1;
      c.client.ctl.status = 0;
      asf_buf* b = nullptr;
      r = soc_recv(c.client.drv(), &b, &c.client.ctl);
      status = c.client.ctl.status;
      if (r == 0) {
        len = b->len;
        asf_buf_put(c.client.a, ASF_BUF_RECV, b);
      }
    });
    // Should a look block, the peer's byte ends it (and the step fails).
    std::atomic<bool> returned{false};
    std::thread rescue([&] {
      for (int i = 0; i < 50 && !returned.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!returned.load()) send_all(c.server, one);
    });
    // The join makes r, status and len readable here without atomics. Only then is the rescuer
    // released, so it can still help a waiter that hangs.
    waiter.join();
    returned = true;
    rescue.join();
    asf_test_data_calls_set(old);
    at_blocking_read = nullptr;
    // How often a thread looks depends on the spin, so only a lower bound is checked.
    EXPECT_GE(looks.load(), 1);
    EXPECT_EQ(blocking_reads.load() > 0, st.blocks);
    if (st.expected == 0) {
      EXPECT_EQ(r, 0) << status;
      EXPECT_EQ(len, 1);
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(status, st.expected);
    }
  }
}

// Looks until the server end's look reports what is expected, at most 5 s.
int ready_within(end& e, int expected) {
  int r = -2;
  // At most 500 looks 10 ms apart. The last result is returned even if it is not the expected one,
  // so the failing check shows it.
  for (int i = 0; i < 500 && (r = soc_ready(e.a)) != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return r;
}

TEST(SocketDriver, AServersLookTakesUrgentDataAndSeesBytesAndTheClose) {
  connection c;
  ASSERT_TRUE(c.ok);
  // An open but idle connection is the baseline: valid to ask, with nothing to read.
  EXPECT_EQ(soc_ready(c.server.a), 0);
  ASSERT_TRUE(send_urgent(c.client, 'B'));
  // The urgent byte alone is taken into its slot, and is nothing to read.
  for (int i = 0; i < 500 && c.server.sb[1] != 'B'; ++i) {
    // Must hold both before and after the byte arrives. A 1 here would send the server into a read
    // with no stream data.
    EXPECT_EQ(soc_ready(c.server.a), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(c.server.sb[1], 'B');
  EXPECT_EQ(soc_ready(c.server.a), 0);
  std::vector<unsigned char> data = {'r', 'o', 'w'};
  ASSERT_TRUE(send_all(c.client, data));
  EXPECT_EQ(ready_within(c.server, 1), 1);
  std::vector<unsigned char> got;
  // After soc_ready reported 1 a read must succeed without waiting, which a limit of 0 puts to the
  // test.
  c.server.ctl.timeout = 0;
  ASSERT_TRUE(recv_all(c.server, 3, &got));
  EXPECT_EQ(got, data);
  EXPECT_EQ(soc_ready(c.server.a), 0);
  c.client.drv()->ops.close(c.client.drv(), 0, &c.client.ctl);
  // A close counts as something to read; the receive below then turns it into ASF_E_IO.
  EXPECT_EQ(ready_within(c.server, 1), 1);
  asf_buf* b = nullptr;
  EXPECT_EQ(soc_recv(c.server.drv(), &b, &c.server.ctl), -1);
  EXPECT_EQ(c.server.ctl.status, ASF_E_IO);
  // An end that is not open cannot be looked at.
  end closed(ASF_ROLE_SERVER);
  EXPECT_EQ(soc_ready(closed.a), -1);
}

TEST(SocketDriver, RefusedConnect) {
  int port;
  {
    // Borrows a port from the system and gives it back at the end of the block, so that the port
    // is very likely unused when the client tries it.
    end probe(ASF_ROLE_LISTENER);
    std::string text;
    asf_name_spec spec{};
    asf_drv_params lp = params("127.0.0.1|0|soctcp", &spec, &text);
    ASSERT_EQ(soc_listen(probe.drv(), &lp, 0, &probe.ctl), 0);
    port = probe.port();
  }
  end client(ASF_ROLE_CLIENT);
  std::string text;
  asf_name_spec spec{};
  asf_drv_params cp = params("127.0.0.1|" + std::to_string(port) + "|soctcp", &spec, &text);
  EXPECT_EQ(soc_open(client.drv(), &cp, &client.ctl), -1);
  EXPECT_EQ(client.ctl.status, ASF_E_CONNECT);
  // 61 is the BSD number for a refused connection. It arrives through the pending socket error or
  // directly from the connect.
  EXPECT_EQ(client.ctl.os_error, 61);
  // Without a handle the destructor of the end has nothing to close; soc_open has already closed
  // the socket itself.
  EXPECT_EQ(client.drv()->handle, nullptr);
}

// Waits of the layer shortened a hundredfold.
int short_poll(pw_socket_t s, int kinds, int ms) {
  // A limit of 1000 becomes 11 and 20000 becomes 201. The added 1 keeps a short limit from turning
  // into a poll without waiting, and a negative one stays unlimited.
  return pw_poll(s, kinds, ms < 0 ? ms : ms / 100 + 1);
}
// Time stands still at 0, so the length of a wait depends on the polls alone.
int64_t real_now() { return 0; }
void no_sleep(int64_t) {}
const pw_clock_ops kShortClock =
    pw_test_clock_with({.now_ms = real_now, .sleep_ms = no_sleep, .poll = short_poll});

TEST(SocketDriver, ConnectTimesOut) {
  // A listener whose queue is full leaves further connects pending.
  pw_socket_t ls = pw_socket(PW_AF_INET, PW_SOCK_STREAM, 0);
  unsigned char addr[16];
  pw_sockaddr_in_put(addr, htonl(INADDR_LOOPBACK), 0);
  ASSERT_EQ(pw_bind(ls, addr, 16), 0);
  ASSERT_EQ(pw_listen(ls, 0), 0);
  int len = 16;
  // Replaces port 0 in addr with the port the system chose; the filler connects and the client use
  // it.
  pw_getsockname(ls, addr, &len);
  std::vector<pw_socket_t> fillers;
  bool pending = false;
  // How many connects a queue of length 0 still takes differs between systems, so fillers are
  // added until one stays pending, at most 16.
  for (int i = 0; i < 16 && !pending; ++i) {
    pw_socket_t s = pw_socket(PW_AF_INET, PW_SOCK_STREAM, 0);
    fillers.push_back(s);
    if (pw_connect(s, addr, 16) == 0) continue;
    // Nothing writable within 200 ms means that the connect is still pending and the queue is
    // full.
    pending = pw_poll(s, PW_POLL_WRITE, 200) == 0;
  }
  if (!pending) {
    for (auto s : fillers) pw_closesocket(s);
    pw_closesocket(ls);
    GTEST_SKIP() << "the kernel accepted every connect";
  }
  uint32_t ip;
  uint16_t port;
  pw_sockaddr_in_get(addr, &ip, &port);
  // Swapped in only now, because the filler loop needs real waiting times.
  const pw_clock_ops* old = pw_test_clock_set(&kShortClock);
  end client(ASF_ROLE_CLIENT);
  std::string text;
  asf_name_spec spec{};
  asf_drv_params cp = params("127.0.0.1|" + std::to_string(ntohs(port)) + "|soctcp", &spec, &text);
  EXPECT_EQ(soc_open(client.drv(), &cp, &client.ctl), -1);
  pw_test_clock_set(old);
  EXPECT_EQ(client.ctl.status, ASF_E_CONNECT);
  // 60 is the BSD number for a time-out.
  EXPECT_EQ(client.ctl.os_error, 60);
  for (auto s : fillers) pw_closesocket(s);
  pw_closesocket(ls);
}

TEST(SocketDriver, UrgentByteReachesTheUrgentSlot) {
  connection c;
  ASSERT_TRUE(c.ok);
  ASSERT_TRUE(send_urgent(c.client, 'B'));
  // soc_send_urgent put the buffer back, so the next urgent send can take it.
  EXPECT_NE(c.client.a->bufs[ASF_SLOT_USEND], nullptr);
  // A server end sends no urgent data.
  EXPECT_EQ(soc_send_urgent(c.server.drv(), nullptr, &c.server.ctl), 0);
  std::vector<unsigned char> data = {'r', 'o', 'w'};
  ASSERT_TRUE(send_all(c.client, data));
  std::vector<unsigned char> got;
  // The receive polls first and takes the urgent byte on the way, so B is in its slot although
  // nobody asked for it.
  ASSERT_TRUE(recv_all(c.server, 3, &got));
  EXPECT_EQ(got, data);  // the stream is not disturbed
  EXPECT_EQ(c.server.sb[1], 'B');
  asf_buf* ub = nullptr;
  ASSERT_EQ(soc_recv_urgent(c.server.drv(), &ub, &c.server.ctl), 0);
  // The buffer does not copy the byte; it refers directly to the second status byte.
  EXPECT_EQ(ub->base, &c.server.sb[1]);
  // The slot is empty while the first byte is held. It is given back only at the end of the test.
  EXPECT_EQ(soc_recv_urgent(c.server.drv(), &ub, &c.server.ctl), -1);
  EXPECT_EQ(c.server.ctl.status, ASF_E_NOURGENT);
  // A second urgent byte while the first is still held does not stall the
  // stream.
  ASSERT_TRUE(send_urgent(c.client, 'C'));
  ASSERT_TRUE(send_all(c.client, data));
  got.clear();
  ASSERT_TRUE(recv_all(c.server, 3, &got));
  EXPECT_EQ(got, data);
  // C was read into a scratch byte and dropped. Had it been left pending, the poll would keep
  // reporting it; had it been stored, it would overwrite the byte the caller still holds.
  EXPECT_EQ(c.server.sb[1], 'B');
  asf_buf_put(c.server.a, ASF_BUF_RECV | ASF_BUF_URGENT, ub);
}

TEST(SocketDriver, ExportImportAndCloseOfAnExportedEnd) {
  connection c;
  ASSERT_TRUE(c.ok);
  alignas(4) unsigned char image[64];
  // Built on the array above, so the exported bytes can be read straight from image.
  asf_mbuf* mb = asf_mbuf_new(0, OSL_POOL_ASSOC, image, sizeof image);
  int32_t pair[2] = {0, 0};
  ASSERT_EQ(soc_export(c.client.drv(), mb, pair), 0);
  EXPECT_EQ(mb->used, 16);
  int32_t sock = static_cast<int32_t>(bo::get_le32(image));
  EXPECT_EQ(sock, c.client.drv()->handle->sock);
  end child(ASF_ROLE_CLIENT);
  // Goes back to the start, so that the import reserves the same 16 bytes the export wrote.
  mb->used = 0;
  ASSERT_EQ(soc_import(child.drv(), mb, &child.ctl), 0);
  // Within one process both ends now name the same socket, which is what makes the close below
  // worth testing.
  EXPECT_EQ(child.drv()->handle->sock, sock);
  EXPECT_TRUE(child.drv()->flags & ASF_DRV_URGENT_ARMED);
  EXPECT_EQ(urgent_signal_entry(), tcp_urgent_signal);
  // Closing the armed end leaves the socket to its other owner.
  soc_close(child.drv(), 0, &child.ctl);
  // With the handle gone, the child's destructor does not abort the connection. An abort would
  // close the shared socket even on an armed end.
  EXPECT_EQ(child.drv()->handle, nullptr);
  std::vector<unsigned char> data = {1, 2, 3};
  // Succeeds only if the orderly close of the child neither shut down nor closed the socket.
  EXPECT_TRUE(send_all(c.client, data));
  asf_mbuf_free(mb);
}

TEST(SocketDriver, ArmingRegistersTheUrgentHandler) {
  struct arm_case {
    int (*enable)(asf_assoc*, asf_drv*);
    int (*handler)();
    os_sig_handler expected;
  };
  const arm_case cases[] = {
      {tcp_urgent_enable, tcp_urgent_handler, tcp_urgent_signal},
      {osi_urgent_enable, osi_urgent_handler, osi_urgent_signal},
  };
  // The table is shared by the whole process, so the entry found here is put back at the end.
  os_sig_handler before = os_signal(ASF_URGENT_SIGNAL, OS_SIG_DFL);
  for (const arm_case& c : cases) {
    end e(ASF_ROLE_CLIENT);
    os_signal(ASF_URGENT_SIGNAL, OS_SIG_DFL);
    EXPECT_EQ(c.enable(nullptr, e.drv()), -1);
    // A refused arming must not touch the table.
    EXPECT_EQ(urgent_signal_entry(), os_sig_default_handler);
    EXPECT_EQ(c.enable(e.a, e.drv()), 0);
    EXPECT_EQ(urgent_signal_entry(), c.expected);
    // The handler registers itself again; without a socket it reads nothing.
    os_signal(ASF_URGENT_SIGNAL, OS_SIG_DFL);
    // The end was not opened, so the read is tried on the invalid socket and fails; registering
    // again must not depend on its success.
    EXPECT_EQ(c.handler(), -1);
    EXPECT_EQ(urgent_signal_entry(), c.expected);
  }
  os_signal(ASF_URGENT_SIGNAL, before);
}

TEST(SocketDriver, IsoTransportCannotBeCreated) {
  end e(ASF_ROLE_CLIENT, "socosi", ASF_PROTO_OSI);
  std::string text;
  asf_name_spec spec{};
  asf_drv_params cp = params("host|5|socosi", &spec, &text);
  // Address parsing succeeds, so the failure comes from creating the socket and gives ASF_E_SOCKET
  // rather than an address status.
  EXPECT_EQ(soc_open(e.drv(), &cp, &e.ctl), -1);
  EXPECT_EQ(e.ctl.status, ASF_E_SOCKET);
  EXPECT_EQ(e.ctl.os_error, 47);  // address family not supported
}

TEST(IsoAddress, ParseBuildStore) {
  asf_drv_addr a{};
  asf_ctl ctl{};
  ASSERT_EQ(osi_addr_parse("ISOHOST|258|socosi", &a, &ctl, nullptr), 0);
  EXPECT_STREQ(a.host, "ISOHOST");
  // The selector is stored high byte first: 258 is 1 * 256 + 2.
  EXPECT_EQ(a.selector[0], 1);
  EXPECT_EQ(a.selector[1], 2);
  asf_sys_addr s{};
  ASSERT_EQ(osi_addr_build(&a, &s), 0);
  EXPECT_EQ(s.len, 72);
  // Written out by hand, so that a change in the layout shows. The selector 1, 2 stands at offset
  // 8, followed by the host name.
  const unsigned char head[] = {7, 0, 0, 0, 9, 0, 2, 0, 1, 2, 'I', 'S', 'O', 'H', 'O', 'S', 'T'};
  EXPECT_EQ(std::memcmp(s.bytes, head, sizeof head), 0);
  // The 10 bytes of header and the 7 of the name end at offset 17, where the terminator must
  // stand.
  EXPECT_EQ(s.bytes[sizeof head], 0);
  asf_drv_addr back{};
  ASSERT_EQ(osi_addr_store(&s, &back), 0);
  EXPECT_STREQ(back.host, "ISOHOST");
  EXPECT_EQ(back.selector[1], 2);
  asf_drv d{};
  // The address holds no protocol; the formatter takes the last part of the text from the driver
  // record.
  d.proto_name = "socosi";
  asf_peer_addr* p = nullptr;
  ASSERT_EQ(osi_addr_format(&back, &p, &d, &ctl), 0);
  EXPECT_STREQ(p->item.text, "ISOHOST|258|socosi");
  asf_peer_addr_free(p);
}

// Look-ups through a resolver double.
std::atomic<int> host_lookups{0};
std::atomic<int> sleeps{0};
// Knows one host. The name flaky fails in a way that invites a retry, any other name for good, and
// each try is counted.
int fake_gethostbyname(const char* name, asf_host_entry* out) {
  ++host_lookups;
  if (std::strcmp(name, "known") == 0) {
    std::memset(out, 0, sizeof *out);
    const unsigned char ip[] = {10, 0, 0, 7};
    std::memcpy(out->addr, ip, 4);
    out->length = 4;
    return 0;
  }
  osl_set_os_error(std::strcmp(name, "flaky") == 0 ? PW_WSATRY_AGAIN : PW_WSAHOST_NOT_FOUND);
  return -1;
}
int fake_getservbyname(const char* name, const char*, asf_service_entry* out) {
  if (std::strcmp(name, "qvsvc") == 0) {
    out->port_be = htons(9088);
    return 0;
  }
  osl_set_os_error(PW_WSANO_DATA);
  return -1;
}
// Reverse look-ups fail, so the formatter's text for a peer cannot depend on the machine's name
// service.
int fake_gethostbyaddr(const unsigned char*, int, int, asf_host_entry*) {
  osl_set_os_error(PW_WSAHOST_NOT_FOUND);
  return -1;
}
void count_sleep(int64_t) { ++sleeps; }
int64_t zero_now() { return 0; }
// Counts sleeps instead of sleeping, so the retries take no real time.
const pw_clock_ops kCountingClock =
    pw_test_clock_with({.now_ms = zero_now, .sleep_ms = count_sleep});
const osl_resolver kFakeResolver = {fake_gethostbyname, fake_getservbyname, fake_gethostbyaddr};

class Lookups : public ::testing::Test {
 protected:
  void SetUp() override {
    // The setters return the previous table, which TearDown puts back.
    old_resolver_ = asf_test_resolver_set(&kFakeResolver);
    old_clock_ = pw_test_clock_set(&kCountingClock);
    host_lookups = 0;
    sleeps = 0;
  }
  void TearDown() override {
    asf_test_resolver_set(old_resolver_);
    pw_test_clock_set(old_clock_);
  }
  const osl_resolver* old_resolver_ = nullptr;
  const pw_clock_ops* old_clock_ = nullptr;
};

struct parse_case {
  const char* text;
  bool listening;
  int result;
  int32_t status;
  const char* addr;  // dotted, or none
  int port;
  const char* message;
  int lookups;
};

TEST_F(Lookups, TcpAddressParse) {
  const parse_case cases[] = {
      {"127.0.0.1|1526|soctcp", false, 0, 0, "127.0.0.1", 1526, "", 0},
      {"*|0|soctcp", true, 0, 0, "0.0.0.0", 0, "", 0},
      {"*|0|soctcp", false, 0, 0, "255.255.255.255", 0, "", 0},
      {"1.2.3.4.5|9|soctcp", false, 0, 0, "255.255.255.255", 9, "", 0},
      {"known|qvsvc|soctcp", false, 0, 0, "10.0.0.7", 9088, "", 1},
      {"known||soctcp", false, 0, 0, "10.0.0.7", 0, "", 1},
      {"nohost|1|soctcp", false, -1, ASF_E_HOST, nullptr, 0, "nohost", 1},
      {"flaky|1|soctcp", false, -1, ASF_E_HOST, nullptr, 0, "flaky", 31},
      {"known|nosvc|soctcp", false, -1, ASF_E_SERVICE, nullptr, 0, "nosvc", 0},
      {"known|70000|soctcp", false, -1, ASF_E_SERVICE, nullptr, 0, "70000", 0},
      {"noseparator", false, -1, ASF_E_ADDRESS, nullptr, 0, "", 0},
      {"host|svc", false, -1, ASF_E_ADDRESS, nullptr, 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    host_lookups = 0;
    sleeps = 0;
    asf_drv d{};
    // The listening flag alone decides what * means, as the two cases with the same text show.
    d.flags = c.listening ? static_cast<uint32_t>(ASF_DRV_LISTENING) : 0u;
    asf_drv_addr a{};
    asf_ctl ctl{};
    EXPECT_EQ(tcp_addr_parse(c.text, &a, &ctl, &d), c.result);
    EXPECT_EQ(ctl.status, c.status);
    // On failure the message names the part that could not be resolved; a malformed text leaves it
    // empty.
    EXPECT_STREQ(ctl.message, c.message);
    EXPECT_EQ(host_lookups, c.lookups);
    if (c.addr) {
      // The address is kept in network order, which is what in_addr expects, so it is not
      // converted.
      in_addr ia{a.addr_be};
      EXPECT_STREQ(inet_ntoa(ia), c.addr);
      EXPECT_EQ(ntohs(static_cast<uint16_t>(a.port_be)), c.port);
    }
  }
  // Null arguments must be refused before anything is read or written through them.
  EXPECT_EQ(tcp_addr_parse(nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(Lookups, RetriesOnlyTemporaryFailuresWithSleeps) {
  asf_host_entry he{};
  EXPECT_EQ(osl_gethostbyname("flaky", &he, nullptr), -1);
  // One first try and 30 retries. Only 14 sleeps are made, so not every retry is preceded by one.
  EXPECT_EQ(host_lookups, 31);
  EXPECT_EQ(sleeps, 14);
  host_lookups = 0;
  sleeps = 0;
  EXPECT_EQ(osl_gethostbyname("nohost", &he, nullptr), -1);
  // A host that does not exist will not appear by asking again, so there is one try and no sleep.
  EXPECT_EQ(host_lookups, 1);
  EXPECT_EQ(sleeps, 0);
}

TEST_F(Lookups, PeerAddressFormat) {
  struct fc {
    const char* ip;
    int32_t kind;
    const char* text;
  } cases[] = {
      {"127.0.0.1", 8, "localhost|9088|soctcp"},
      {"0.0.0.0", 8, "WILDCARD|9088|soctcp"},
      {"10.1.2.3", 2, "a010203|9088|soctcp"},
  };
  for (const auto& c : cases) {
    asf_drv d{};
    d.proto_name = "soctcp";
    asf_drv_addr a{};
    a.addr_be = inet_addr(c.ip);
    a.port_be = htons(9088);
    asf_peer_addr* p = nullptr;
    asf_ctl ctl{};
    ASSERT_EQ(tcp_addr_format(&a, &p, &d, &ctl), 0);
    EXPECT_EQ(p->item.kind, c.kind);
    EXPECT_STREQ(p->item.text, c.text);
    asf_peer_addr_free(p);
  }
}

int poll_calls = 0;
int last_poll_ms = 0;
// Returns 0, a time-out, so soc_wait fails without waiting while the limit it passed on is
// recorded.
int counting_poll(pw_socket_t, int, int ms) {
  ++poll_calls;
  last_poll_ms = ms;
  return 0;
}
const pw_clock_ops kPollSpy =
    pw_test_clock_with({.now_ms = zero_now, .sleep_ms = no_sleep, .poll = counting_poll});

TEST(DriverShared, WaitsAndTables) {
  const pw_clock_ops* old = pw_test_clock_set(&kPollSpy);
  poll_calls = 0;
  // With no time given, the wait succeeds without polling at all.
  EXPECT_EQ(soc_wait(3, 0, 0, SOC_WAIT_READ), 0);
  EXPECT_EQ(poll_calls, 0);
  EXPECT_EQ(soc_wait(3, 0, 1500, SOC_WAIT_READ), -1);
  // A limit of 1500 ms is passed to the poll as no more than 1000, while 250 below goes through
  // unchanged.
  EXPECT_EQ(last_poll_ms, 1000);
  EXPECT_EQ(soc_wait(3, 0, 250, SOC_WAIT_READ), -1);
  EXPECT_EQ(last_poll_ms, 250);
  EXPECT_EQ(soc_wait(3, 2, 250, SOC_WAIT_READ), -1);
  // The second argument counts in seconds. When it is set, the milliseconds are not added: 2 and
  // 250 give 2000.
  EXPECT_EQ(last_poll_ms, 2000);
  pw_test_clock_set(old);

  EXPECT_EQ(asf_proto_find("host|1526|soctcp"), 1);
  // The protocol name is compared with regard to case.
  EXPECT_EQ(asf_proto_find("host|1526|SOCTCP"), -1);
  EXPECT_EQ(asf_proto_find("host|ipcnmp"), 0);  // the service taken as the protocol
  EXPECT_EQ(asf_proto_find("host|1526"), -1);
  EXPECT_EQ(asf_proto_find("host"), -1);
  asf_drv d{};
  d.proto_number = 99;
  EXPECT_EQ(asf_drv_select(&d), -1);
  d.proto_number = ASF_PROTO_NPIPE;
  // Selecting this row succeeds even though its export is not supported; the refusal comes from
  // the function called.
  EXPECT_EQ(asf_drv_select(&d), 0);
  int32_t pair[2] = {0, 0};
  EXPECT_EQ(d.ops.export_(&d, nullptr, pair), -1);
  EXPECT_EQ(pair[0], ASF_E_NOTSUPP);

  // Starts at a value the function does not set, so the first check proves that it was written.
  int st = 9;
  EXPECT_EQ(asf_find_at("ab@c", &st), 2);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(asf_find_at("@c", &st), 0);
  EXPECT_EQ(st, 0);
  // Position 0 is returned both for an @ at the very start and for none at all. Only the status, 0
  // or -1, tells the two apart.
  EXPECT_EQ(asf_find_at("abc", &st), 0);
  EXPECT_EQ(st, -1);
  // The empty text counts as all digits.
  EXPECT_EQ(asf_all_digits(""), 1);
  EXPECT_EQ(asf_all_digits("12a"), 0);
}

TEST(DriverShared, BuffersHeldByACallerAreNotFreed) {
  end e(ASF_ROLE_CLIENT);
  e.drv()->bufsize = 4096;
  ASSERT_EQ(asf_bufs_alloc(e.drv(), e.a, &e.ctl), 0);
  asf_buf* held = nullptr;
  // Taking the buffer empties its slot, so asf_bufs_free no longer sees it and the caller becomes
  // its owner.
  ASSERT_EQ(asf_buf_take(e.a, ASF_BUF_SEND, &held), 0);
  asf_bufs_free(e.drv(), &e.ctl);
  for (auto* b : e.a->bufs) EXPECT_EQ(b, nullptr);
  held->pos[0] = 1;  // still valid memory
  // Data and header are separate blocks, both freed by the holder. The data must be freed through
  // base, since pos points 6 bytes into the block.
  osl_free(OSL_POOL_ASSOC, held->base);
  osl_free(OSL_POOL_ASSOC, held);
}

TEST(BsdCalls, ErrorMapping) {
  // The same code can mean different numbers depending on the call. Would-block is 36 for connect
  // but 35 for recv, and an unsupported family is 47 for socket but 49 for bind. -1 means the
  // call's map does not list the code.
  struct m {
    int call;
    uint32_t code;
    int want;
  } cases[] = {
      {BSD_CALL_CONNECT, PW_WSAEWOULDBLOCK, 36},
      {BSD_CALL_CONNECT, PW_WSAECONNREFUSED, 61},
      {BSD_CALL_CONNECT, PW_WSAEMFILE, 9},
      {BSD_CALL_SOCKET, PW_WSAEAFNOSUPPORT, 47},
      {BSD_CALL_SOCKET, PW_WSAESOCKTNOSUPPORT, 44},
      {BSD_CALL_BIND, PW_WSAEAFNOSUPPORT, 49},
      {BSD_CALL_BIND, PW_WSAEADDRINUSE, 48},
      {BSD_CALL_RECV, PW_WSAEINVAL, 14},
      {BSD_CALL_RECV, PW_WSAEWOULDBLOCK, 35},
      {BSD_CALL_SEND, PW_WSAEINTR, 4},
      {BSD_CALL_SEND, PW_WSAENETRESET, 9},
      {BSD_CALL_LISTEN, PW_WSANOTINITIALISED, 50},
      {BSD_CALL_LISTEN, PW_WSAEINTR, -1},
      {BSD_CALL_SHUTDOWN, PW_WSAECONNRESET, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bsd_errno_map(c.call, c.code), c.want) << c.call << " " << c.code;
  // An unlisted code leaves the OS error word as it was.
  osl_set_os_error(77);
  // Fails with a code that the map for listen does not list, so a caller that wants a fresh number
  // must clear the word before the call.
  EXPECT_EQ(bsd_listen(-1, 1), -1);
  EXPECT_EQ(osl_os_error(), 77);
}

}  // namespace

namespace {

// Scripted faults ahead of the real calls.
std::vector<uint32_t> send_faults, recv_faults;
int short_send_limit = 0;
// Each call uses up one scripted error; once the list is empty the real send runs. A limit above 0
// cuts longer sends, so 250 bytes at a limit of 100 go as 100, 100 and 50.
int faulty_send(pw_socket_t s, const void* d, int n, int f) {
  if (!send_faults.empty()) {
    uint32_t e = send_faults.front();
    send_faults.erase(send_faults.begin());
    pw_wsa_set_last_error(e);
    return -1;
  }
  return pw_send(s, d, short_send_limit > 0 && n > short_send_limit ? short_send_limit : n, f);
}
int faulty_recv(pw_socket_t s, void* d, int n, int f) {
  // Urgent reads pass by the script, so its errors hit only the stream reads a test aims at.
  if (!recv_faults.empty() && !(f & PW_MSG_OOB)) {
    uint32_t e = recv_faults.front();
    recv_faults.erase(recv_faults.begin());
    pw_wsa_set_last_error(e);
    return -1;
  }
  return pw_recv(s, d, n, f);
}

const bsd_data_calls kFaulty = {faulty_send, faulty_recv};

class Faults : public ::testing::Test {
 protected:
  // The lists outlive a single test, so what an earlier one left unused is cleared here.
  void SetUp() override {
    old_ = asf_test_data_calls_set(&kFaulty);
    send_faults.clear();
    recv_faults.clear();
    short_send_limit = 0;
  }
  void TearDown() override { asf_test_data_calls_set(old_); }
  const bsd_data_calls* old_ = nullptr;
};

TEST_F(Faults, InterruptedCallsAreRepeatedAndShortSendsContinue) {
  connection c;
  ASSERT_TRUE(c.ok);
  // Two interrupted sends come first, then 41 real ones of at most 100 bytes. The retry must not
  // move the buffer, or bytes would be missing from what arrives.
  send_faults = {PW_WSAEINTR, PW_WSAEINTR};
  recv_faults = {PW_WSAEINTR, PW_WSAEINTR, PW_WSAEINTR};
  short_send_limit = 100;
  std::vector<unsigned char> data(4090);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
  ASSERT_TRUE(send_all(c.client, data));
  std::vector<unsigned char> got;
  ASSERT_TRUE(recv_all(c.server, data.size(), &got));
  EXPECT_EQ(got, data);
}

TEST_F(Faults, WouldBlockAndResetGiveTheirStatus) {
  connection c;
  ASSERT_TRUE(c.ok);
  // Would block on a send without waiting: status 6.
  c.client.ctl.timeout = 0;
  send_faults = {PW_WSAEWOULDBLOCK};
  asf_buf* b = nullptr;
  ASSERT_EQ(asf_buf_take(c.client.a, ASF_BUF_SEND, &b), 0);
  // Only 10 bytes are to go; what they hold does not matter, since no send in this test gets
  // through with them.
  b->len = 10;
  EXPECT_EQ(soc_send(c.client.drv(), b, &c.client.ctl), -1);
  EXPECT_EQ(c.client.ctl.status, ASF_WOULDBLOCK);
  // A reset connection: -25580 with the BSD number, buffer back in its slot.
  send_faults = {PW_WSAECONNRESET};
  c.client.ctl.timeout = -1;
  // The would-block left the buffer with the caller, so the same one is used again. Now it meets a
  // reset, and soc_send puts it back into its slot.
  EXPECT_EQ(soc_send(c.client.drv(), b, &c.client.ctl), -1);
  EXPECT_EQ(c.client.ctl.status, ASF_E_IO);
  EXPECT_EQ(c.client.ctl.os_error, 54);
  EXPECT_EQ(c.client.a->bufs[ASF_SLOT_SEND], b);
  // The server waits without limit and polls before it reads. The byte sent next makes the poll
  // return, and only then does the read meet the scripted reset.
  recv_faults = {PW_WSAECONNRESET};
  std::vector<unsigned char> one = {9};
  ASSERT_TRUE(send_all(c.client, one));
  asf_buf* r = nullptr;
  EXPECT_EQ(soc_recv(c.server.drv(), &r, &c.server.ctl), -1);
  EXPECT_EQ(c.server.ctl.status, ASF_E_IO);
  // The scripted code 10054 arrives as 54 in BSD numbering.
  EXPECT_EQ(c.server.ctl.os_error, 54);
  EXPECT_NE(c.server.a->bufs[ASF_SLOT_RECV], nullptr);
}

}  // namespace
