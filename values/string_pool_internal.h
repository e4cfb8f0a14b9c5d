// A view of a pool's chain for the tests: the free bytes of each block in
// chain order.
#pragma once

#include <vector>

#include "values/values.h"

std::vector<int> strpool_chain_free(const string_pool* pool);
