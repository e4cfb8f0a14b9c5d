#include "tools/zmlc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

TEST(zmlc, placeholder) {}
