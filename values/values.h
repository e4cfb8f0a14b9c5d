// Value and message library: message files and lookup, locale start-up, the
// SQL type table, DECIMAL, MONEY, DATE, DATETIME and INTERVAL values with their
// text forms and conversions, identifiers, temporary files, code-set
// conversion of buffers, and the characters of the client locale.
#pragma once

#include "oslib/oslib.h"
#include "values/blob_temp.h"
#include "values/client_chars.h"
#include "values/dates.h"
#include "values/decimal.h"
#include "values/identifiers.h"
#include "values/locale_startup.h"
#include "values/messages.h"
#include "values/sorted_words.h"
#include "values/sql_types.h"
#include "values/value_status.h"
