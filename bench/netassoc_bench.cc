// One association's send and receive over loopback: the client sends full
// send buffers, a second thread receives them.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "netassoc/asf_driver.h"

namespace {

// Measures one association's throughput with both sides in one process: the main thread sends
// while a second thread receives and counts bytes. The ends are set up in a fixed order: listen,
// read the port, open the client, accept on the server end. Each end owns its association, which
// is created with the address of the end's ctl, so an end must stay where it was built.
struct end {
  uint8_t sb[2] = {0, 0};
  asf_ctl ctl{};
  asf_assoc* a = nullptr;
  explicit end(int32_t role) {
    a = asf_assoc_new(&ctl, role, sb);
    ctl.assoc = a;
    ctl.timeout = -1;
    asf_proto_block_new(&ctl, 0, "ze", "soctcp");
    asf_transport_new(&ctl);
    a->drv->proto_number = ASF_PROTO_TCP;
    a->drv->proto_name = "soctcp";
  }
  ~end() {
    if (a->drv->handle) soc_close(a->drv, ASF_CLOSE_ABORT, &ctl);
    asf_assoc_free(a);
  }
};

void BM_AssociationSendReceive(benchmark::State& state) {
  end listener(ASF_ROLE_LISTENER), client(ASF_ROLE_CLIENT), server(ASF_ROLE_SERVER);
  // Port 0 lets the system pick a free one; it is read back below for the client's address.
  std::string addr = "127.0.0.1|0|soctcp";
  asf_drv_params lp{{1, addr.data()}, nullptr};
  if (soc_listen(listener.a->drv, &lp, 0, &listener.ctl) != 0) {
    state.SkipWithError("listen failed");
    return;
  }
  unsigned char sa[16];
  int len = 16;
  pw_getsockname(listener.a->drv->handle->sock, sa, &len);
  uint32_t ip;
  uint16_t port;
  pw_sockaddr_in_get(sa, &ip, &port);
  std::string caddr = "127.0.0.1|" + std::to_string(ntohs(port)) + "|soctcp";
  asf_drv_params cp{{1, caddr.data()}, nullptr};
  if (soc_open(client.a->drv, &cp, &client.ctl) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  *server.a->transport = *listener.a->transport;
  // The server end uses the drv inside its own transport, which was just filled from the
  // listener's.
  server.a->drv = &server.a->transport->drv;
  asf_peer_addr* peer = nullptr;
  if (soc_accept(listener.a->drv, server.a, &peer, &server.ctl) != 0) {
    state.SkipWithError("accept failed");
    return;
  }
  asf_peer_addr_free(peer);

  // -1 means the total is not known yet, so the receiver goes on however much it has counted.
  std::atomic<int64_t> expected{-1};
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    int64_t got = 0;
    for (;;) {
      asf_buf* b = nullptr;
      if (soc_recv(server.a->drv, &b, &server.ctl) != 0) break;
      got += b->len;
      asf_buf_put(server.a, ASF_BUF_RECV, b);
      int64_t want = expected.load();
      if (want >= 0 && got >= want) break;
    }
    done = true;
  });
  int64_t sent = 0;
  for (auto _ : state) {
    asf_buf* b = nullptr;
    asf_buf_take(client.a, ASF_BUF_SEND, &b);
    std::memset(b->pos, 'x', static_cast<std::size_t>(b->len));
    sent += b->len;
    if (soc_send(client.a->drv, b, &client.ctl) != 0) {
      state.SkipWithError("send failed");
      break;
    }
  }
  // Set before the extra buffer goes out. Otherwise the receiver could take that buffer, still see
  // -1 and wait for data that never comes.
  expected = sent;
  // One more buffer wakes a receiver that is waiting after the last count.
  asf_buf* b = nullptr;
  asf_buf_take(client.a, ASF_BUF_SEND, &b);
  soc_send(client.a->drv, b, &client.ctl);
  receiver.join();
  // The extra buffer is not part of sent.
  state.SetBytesProcessed(sent);
}
BENCHMARK(BM_AssociationSendReceive)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
