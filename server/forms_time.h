// SQL functions of DATE, DATETIME and INTERVAL: qv_date_part(day, part),
// qv_mdy(m, d, y), qv_extend(x, from, to), qv_units(n, qualifier),
// qv_dt_add(moment, qd, interval, qi, sign), qv_dt_sub(a, qa, b, qb, qr) and
// qv_iv_convert(interval, from, to).
#pragma once

#include <sqlite3.h>

#include <cstdint>

bool qvs_register_time_functions(sqlite3* db);
// The INTERVAL qualifier of "n UNITS unit".
int16_t qvs_units_qualifier(int unit);
