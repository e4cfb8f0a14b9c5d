// Test helper: a private registry store seeded with the default registry,
// its server the default one, the security part started.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "oslib/oslib.h"
#include "platform/pw_testing.h"

struct DefaultRegistry {
  RegSandbox reg;
  EnvGuard server{"ZEZEVEVEZIZIVO", "qvlocal"};
  DefaultRegistry() {
    std::ifstream in(QV_DEFAULT_SEED, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << QV_DEFAULT_SEED;
    reg.seed(text.str());
    EXPECT_EQ(ntsec_init(), 0);
  }
  ~DefaultRegistry() { ntsec_term(); }
  DefaultRegistry(const DefaultRegistry&) = delete;
  DefaultRegistry& operator=(const DefaultRegistry&) = delete;
};
