// Test support of the tests on the stand-in: one number read back from its
// catalog.
#pragma once

#include <cstdint>
#include <string>

#include "server/client_testing.h"

// One INTEGER of a singleton SELECT; -1 without a row.
inline int32_t catalog_number(const std::string& text) { return qvs_client_number(text); }
