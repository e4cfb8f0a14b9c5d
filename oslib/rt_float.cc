// Floats and doubles in host order, unaligned, with all-0xFF null patterns.
#include <cstring>

#include "oslib/oslib.h"

// Copied bytewise because the source may be unaligned; a cast pointer would not be allowed to read
// it.
double rt_ldfloat_raw(const void* bytes) {
  float f;
  std::memcpy(&f, bytes, sizeof f);
  return f;
}

double rt_lddouble_raw(const void* bytes) {
  double d;
  std::memcpy(&d, bytes, sizeof d);
  return d;
}

// The null test looks at the raw bytes, not at the value: all 0xFF is a NaN, and other NaNs must
// still load as values. A null gives 0, so only the indicator tells it from a stored zero.
double rt_ldfloat(const void* bytes, int* null_indicator) {
  if (rt_all_equal(bytes, sizeof(float), 0xFF)) {
    *null_indicator = 1;
    return 0;
  }
  *null_indicator = 0;
  return rt_ldfloat_raw(bytes);
}

double rt_lddouble(const void* bytes, int* null_indicator) {
  if (rt_all_equal(bytes, sizeof(double), 0xFF)) {
    *null_indicator = 1;
    return 0;
  }
  *null_indicator = 0;
  return rt_lddouble_raw(bytes);
}

// Narrows to float first, so a value that float cannot hold exactly comes back rounded.
void rt_stfloat_raw(double value, void* bytes) {
  float f = static_cast<float>(value);
  std::memcpy(bytes, &f, sizeof f);
}

void rt_stdouble_raw(double value, void* bytes) { std::memcpy(bytes, &value, sizeof value); }

// With null_flag set the value is ignored and the pattern that rt_ldfloat recognizes is stored.
void rt_stfloat(double value, void* bytes, int null_flag) {
  if (null_flag) {
    std::memset(bytes, 0xFF, sizeof(float));
  } else {
    rt_stfloat_raw(value, bytes);
  }
}

void rt_stdouble(double value, void* bytes, int null_flag) {
  if (null_flag) {
    std::memset(bytes, 0xFF, sizeof(double));
  } else {
    rt_stdouble_raw(value, bytes);
  }
}
