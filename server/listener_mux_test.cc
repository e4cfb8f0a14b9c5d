// Clients that share one connection to the stand-in (sqlhosts option m).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "netassoc/asf_layer.h"
#include "server/testing.h"

namespace {

// The shared records of this process's client associations.
std::vector<sl_mux_record*> client_records() {
  std::vector<sl_mux_record*> out;
  asf_global* g = asf_global_get();
  if (g == nullptr || osl_mutex_lock(g->lock) != 0) return out;
  for (asf_assoc* a = g->clients; a != nullptr; a = a->body->next)
    out.push_back(sl_get(a) ? sl_get(a)->mux : nullptr);
  osl_mutex_unlock(g->lock);
  return out;
}

TEST(QvServerMux, SessionsShareOneConnectionAndOneClosesAlone) {
  QvServer server;
  ASSERT_TRUE(server.running()) << server.failure();
  ASSERT_TRUE(qvs_write_entry("qvlocal", "127.0.0.1", std::to_string(server.port()), "zesoctcp",
                              "m=1"));
  constexpr int kClients = 3;
  QvClient c[kClients];
  for (auto& k : c) ASSERT_EQ(k.open("@qvlocal"), 0) << k.message();
  std::vector<sl_mux_record*> recs = client_records();
  ASSERT_EQ(recs.size(), static_cast<std::size_t>(kClients));
  for (sl_mux_record* r : recs) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r, recs[0]);
  }
  const qvs_bytes version = qvs_version_reply("9.40.UC2");
  std::atomic<int> bad{0};
  auto talk = [&](QvClient* k, int rounds) {
    for (int i = 0; i < rounds; ++i)
      if (k->exchange(qvs_request().s16(53).s16(12).bytes()).bytes != version) ++bad;
  };
  std::vector<std::thread> threads;
  for (auto& k : c) threads.emplace_back(talk, &k, 25);
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(c[0].release(), 0);
  threads.clear();
  for (int i = 1; i < kClients; ++i) threads.emplace_back(talk, &c[i], 10);
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad, 0);
  for (int i = 1; i < kClients; ++i) EXPECT_EQ(c[i].release(), 0);
}

}  // namespace
