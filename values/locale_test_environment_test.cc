// Every values test program starts the client locale once before its tests.
#include <gtest/gtest.h>

#include <cstdio>

#include "values/locale_test_util.h"

namespace {

struct locale_environment : ::testing::Environment {
  void SetUp() override {
    if (int rc = values_test_start_locale(); rc != 0)
      std::fprintf(stderr, "locale start-up against the installation tree failed: %d\n", rc);
  }
  void TearDown() override { locale_startup_reset(); }
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new locale_environment);

}  // namespace
