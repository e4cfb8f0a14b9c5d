// Records of the network association layer that the client exchanges at the
// association request entry: the layer's own declarations.
#pragma once

#include "netassoc/netassoc.h"
