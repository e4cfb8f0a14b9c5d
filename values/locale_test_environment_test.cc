// Every values test program starts the client locale once before its tests.
#include <gtest/gtest.h>

#include "values/locale_test_util.h"

namespace {

struct locale_environment : ::testing::Environment {
  void SetUp() override { values_test_start_locale(); }
  void TearDown() override { locale_startup_reset(); }
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new locale_environment);

}  // namespace
