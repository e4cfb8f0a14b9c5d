// Clients that share one connection to the stand-in (sqlhosts option m).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/qvs_testing.h"

namespace {

// The connections made to a port of the loopback (the kernel's table).
int connections_to(int port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line);  // column titles
  char want[16];
  std::snprintf(want, sizeof want, ":%04X", port);
  int n = 0;
  while (std::getline(tcp, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state;
    f >> slot >> local >> remote >> state;
    if (state == "01" && remote.size() > 5 && remote.compare(remote.size() - 5, 5, want) == 0) ++n;
  }
  return n;
}

TEST(QvServerMux, SessionsShareOneConnectionAndOneClosesAlone) {
  QvServer server;
  ASSERT_TRUE(server.running()) << server.failure();
  ASSERT_TRUE(qvs_write_entry("qvlocal", "127.0.0.1", std::to_string(server.port()), "zesoctcp",
                              "m=1"));
  constexpr int kClients = 3;
  QvClient c[kClients];
  for (auto& k : c) ASSERT_EQ(k.open("@qvlocal"), 0) << k.message();
  EXPECT_EQ(connections_to(server.port()), 1);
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
