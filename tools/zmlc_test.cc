#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/zmlc.h"

TEST(zmlc, placeholder) {}
