// Environment values read by the registry layer: the process environment.
#include <cstdlib>

#include "oslib/oslib.h"

const char* reg_env_value(const char* name) { return std::getenv(name); }
