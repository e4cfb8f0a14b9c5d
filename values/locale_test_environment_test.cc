// Every values test program starts the client locale once before its tests;
// a start-up that fails fails the program.
#include <gtest/gtest.h>

#include "values/values_testing.h"

namespace {

struct locale_environment : ::testing::Environment {
  void SetUp() override {
    ASSERT_EQ(values_test_start_locale(), 0)
        << "locale start-up against the installation tree QUORVANEDIR names";
  }
  void TearDown() override { values_test_reset_locale(); }
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new locale_environment);

}  // namespace
