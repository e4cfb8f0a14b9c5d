// Operating-system and registry layer: registry access, the library
// environment, file and process services, signal and alarm emulation, the OS
// context, security, and the run-time string and table routines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// --- Registry access by value id -------------------------------------------

// --- Library environment ----------------------------------------------------

// --- File and process services ---------------------------------------------

// --- Signal, alarm and interrupt emulation; the OS context -----------------

// --- Run-time string, class-table and byte-order routines ------------------
