// SQL functions of DATE, DATETIME and INTERVAL values: parts of dates, MDY,
// EXTEND, UNITS and the arithmetic of moments and intervals, over day
// numbers and ordered decimal blobs.
#include <string>

#include "server/engine_internal.h"
#include "server/forms_decimal.h"
#include "server/forms_time.h"
#include "values/values.h"

namespace {

// Gives SQL the date, moment and interval operations of the value library.
// qvs_register_time_functions ties each name to a function that reads its arguments, makes one
// library call and hands SQLite either a result or, for a nonzero status, an error through fail.
// Dates travel as integer day numbers, moments and intervals as decimal blobs. NULL in a value
// argument gives NULL. The blobs carry no qualifier, so callers pass it as a separate argument.
void fail(sqlite3_context* ctx, int status) { qvs_fn_fail(ctx, status); }
void result_blob(sqlite3_context* ctx, const decimal_value& d) { qvs_fn_result_decimal(ctx, d); }

// A DATETIME or INTERVAL argument; false after a NULL result.
bool moment(sqlite3_context* ctx, sqlite3_value* v, decimal_value* d) {
  // On false the SQL result is already set, to NULL or an error, so callers just return.
  int status = 0;
  if (sqlite3_value_type(v) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return false;
  }
  if (!qvs_decimal_of(v, d, &status)) {
    fail(ctx, status);
    return false;
  }
  return true;
}

// qv_date_part(day, part): 0 day, 1 month, 2 year, 3 weekday.
void fn_date_part(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  auto day = static_cast<int32_t>(sqlite3_value_int64(argv[0]));
  int part = sqlite3_value_int(argv[1]);
  // The weekday comes straight from the day number, with no calendar conversion that could fail.
  if (part == 3) {
    sqlite3_result_int(ctx, weekday_of(day));
    return;
  }
  mdy_date m{};
  int status = day_number_to_mdy(day, &m);
  if (status != 0) {
    fail(ctx, status);
    return;
  }
  // A part other than 0, 1 or 3 yields the year.
  sqlite3_result_int(ctx, part == 0 ? m.day : part == 1 ? m.month : m.year);
}

void fn_mdy(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  // The arguments come as month, day, year, the order of the struct's fields. A nonzero status
  // from mdy_to_day_number becomes the SQL error.
  mdy_date m{static_cast<int16_t>(sqlite3_value_int(argv[0])),
              static_cast<int16_t>(sqlite3_value_int(argv[1])),
              static_cast<int16_t>(sqlite3_value_int(argv[2]))};
  int32_t day = 0;
  int status = mdy_to_day_number(&m, &day);
  if (status != 0) {
    fail(ctx, status);
    return;
  }
  sqlite3_result_int(ctx, day);
}

// qv_extend(x, from, to): a DATE (from 0) or DATETIME in qualifier to.
void fn_extend(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int from = sqlite3_value_int(argv[1]), to = sqlite3_value_int(argv[2]);
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  decimal_value r;
  if (from == 0) {
    // date_to_datetime reports failure only through the library status. Clearing it first keeps an
    // error left by an earlier call from being taken for this one.
    lib_set_status(0);
    date_to_datetime(static_cast<int32_t>(sqlite3_value_int64(argv[0])), &r, to);
    int status = lib_get_status();
    if (status != 0) {
      fail(ctx, status);
      return;
    }
    result_blob(ctx, r);
    return;
  }
  decimal_value d;
  if (!moment(ctx, argv[0], &d)) return;
  int status = datetime_extend_value(&d, from, &r, to);
  if (status != 0) {
    fail(ctx, status);
    return;
  }
  result_blob(ctx, r);
}

// qv_units(n, qualifier): n of the qualifier's one unit.
void fn_units(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // The count is read as a whole number, so 2.7 counts as 2, and its digits are parsed as an
  // interval of the given qualifier.
  std::string text = std::to_string(sqlite3_value_int64(argv[0]));
  decimal_value d;
  int status = interval_parse(text.c_str(), &d, sqlite3_value_int(argv[1]));
  if (status != 0) {
    fail(ctx, status);
    return;
  }
  result_blob(ctx, d);
}

// qv_dt_add(moment, qd, interval, qi, sign): the moment moved by the interval.
void fn_dt_add(sqlite3_context* ctx, int, sqlite3_value** argv) {
  decimal_value dt, iv, r;
  // The || stops at the first argument that is NULL or bad, so the result is set only once.
  if (!moment(ctx, argv[0], &dt) || !moment(ctx, argv[2], &iv)) return;
  // Subtraction is adding the interval with its sign swapped between 1 and 0. Zero is left as it
  // is, having no sign to turn. Only the local copy changes.
  if (sqlite3_value_int(argv[4]) < 0 && !decimal_is_zero(&iv)) iv.sign = iv.sign == 1 ? 0 : 1;
  int status = datetime_add_interval(&dt, sqlite3_value_int(argv[1]), &iv,
                                     sqlite3_value_int(argv[3]), &r);
  if (status != 0) {
    fail(ctx, status);
    return;
  }
  result_blob(ctx, r);
}

// qv_dt_sub(a, qa, b, qb, qr): the interval from b to a.
void fn_dt_sub(sqlite3_context* ctx, int, sqlite3_value** argv) {
  decimal_value a, b, r;
  if (!moment(ctx, argv[0], &a) || !moment(ctx, argv[2], &b)) return;
  // Each moment comes with its own qualifier, and qr is the one the resulting interval is
  // expressed in.
  int status = datetime_subtract(&a, sqlite3_value_int(argv[1]), &b, sqlite3_value_int(argv[3]),
                                 &r, sqlite3_value_int(argv[4]));
  if (status != 0) {
    fail(ctx, status);
    return;
  }
  result_blob(ctx, r);
}

// qv_iv_convert(interval, from, to): the interval in another qualifier.
void fn_iv_convert(sqlite3_context* ctx, int, sqlite3_value** argv) {
  decimal_value d, r;
  if (!moment(ctx, argv[0], &d)) return;
  // interval_convert also leaves its error in the library status, so the status is cleared before
  // the call and read right after it.
  lib_set_status(0);
  interval_convert(&d, sqlite3_value_int(argv[1]), &r, sqlite3_value_int(argv[2]));
  int status = lib_get_status();
  if (status != 0) {
    fail(ctx, status);
    return;
  }
  result_blob(ctx, r);
}

}  // namespace

// Outside fractions the unit is both the first and the last field, so the interval has a single
// field and a bare number can be read as its value.
int16_t qvs_units_qualifier(int unit) {
  if (unit == DT_FRACTION) return dt_qualifier(3, DT_FRACTION, 13);
  return dt_qualifier(9, unit, unit);
}

bool qvs_register_time_functions(sqlite3* db) {
  // The argument counts are fixed, so SQLite itself rejects a call with the wrong number and the
  // functions may index argv without checking.
  struct scalar {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  static const scalar kScalars[] = {
      {"qv_date_part", 2, fn_date_part}, {"qv_mdy", 3, fn_mdy},       {"qv_extend", 3, fn_extend},
      {"qv_units", 2, fn_units},         {"qv_dt_add", 5, fn_dt_add}, {"qv_dt_sub", 5, fn_dt_sub},
      {"qv_iv_convert", 3, fn_iv_convert},
  };
  // SQLITE_DETERMINISTIC lets SQLite reuse a result for equal arguments, so a function added here
  // must depend on its arguments alone. The first failure ends the loop, and functions registered
  // before it stay registered.
  for (const scalar& s : kScalars)
    if (sqlite3_create_function_v2(db, s.name, s.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   s.fn, nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
  return true;
}
