// The command line of qvserver.
#include <gtest/gtest.h>

#include "server/server.h"

namespace {

TEST(Options, TheCommandLine) {
  auto parse = [](std::vector<std::string> args, qvs_config* c, std::string* m) {
    args.insert(args.begin(), "qvserver");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return qvs_parse_options(static_cast<int>(argv.size()), argv.data(), c, m);
  };
  qvs_config c;
  std::string m;
  ASSERT_EQ(parse({"--data", "d", "--listen", "a", "--listen=b", "--kind", "file", "--version",
                   "7.10", "--log=l", "--foreground"},
                  &c, &m),
            0)
      << m;
  EXPECT_EQ(c.data_dir, "d");
  EXPECT_EQ(c.listen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(c.kind, QVS_KIND_FILE);
  EXPECT_EQ(c.version, "7.10");
  EXPECT_EQ(c.log_path, "l");
  EXPECT_TRUE(c.foreground);
  ASSERT_EQ(parse({"--data=d"}, &c, &m), 0);
  EXPECT_EQ(c.kind, QVS_KIND_FULL);
  EXPECT_EQ(c.version, QVS_DEFAULT_VERSION);
  EXPECT_FALSE(c.foreground);
  EXPECT_EQ(parse({"--help"}, &c, &m), 2);
  EXPECT_NE(m.find("usage: qvserver"), std::string::npos);
  const std::vector<std::string> bad[] = {
      {},          {"--listen", "a"},        {"--data"},           {"--data", "d", "--kind", "x"},
      {"--bogus"}, {"--data", "d", "extra"}, {"--foreground=yes"}, {"--data", "d", "--listen="}};
  for (const auto& b : bad) EXPECT_EQ(parse(b, &c, &m), 1) << (b.empty() ? "" : b[0]);
}

}  // namespace
