// Value and message library: message files and lookup, locale start-up, the
// SQL type table, DECIMAL, MONEY, DATE, DATETIME and INTERVAL values with their
// text forms and conversions, identifiers, code-set conversion of buffers.
#pragma once

#include <cstddef>
#include <cstdint>

// --- Messages, message tables, string pool, version option -----------------

// --- SQL type table and typed values ---------------------------------------

// --- DECIMAL numbers, number text, money ------------------------------------
