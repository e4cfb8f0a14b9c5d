// The start-up's ways to parts it calls but that are built elsewhere: the
// locale library's loading calls and code-set conversion objects, and the
// date settings. Tests
// replace entries and restore them with locale_seams_reset().
#pragma once

#include <cstdint>

#include "locale/zm.h"
#include "values/values.h"

struct locale_cv_ops {
  // The conversion from the code set of from_spec to that of to_spec: 1 with
  // an object, 0 with null when none is needed, -1 with *out set to a record
  // whose error word holds the cause.
  int32_t (*load)(zm_cv** out, const char* from_spec, const char* to_spec);
  int32_t (*unload)(zm_cv* cv);
  // Converts *inleft bytes (or, with a null inleft, up to and including the
  // terminator) into *outleft bytes of room: 0, or -1 with the error word set.
  int32_t (*convert)(zm_cv* cv, const unsigned char** in, int32_t* inleft, unsigned char** out,
                     int32_t* outleft, int32_t* lossy);
  double (*expansion)(zm_cv* cv);
  // Whether unload may be given the record.
  bool (*owned)(zm_cv* cv);
};
extern locale_cv_ops locale_cv;

// The locale library's loading calls.
struct locale_load_ops {
  int32_t (*create_null)(zm_locale** out);
  char* (*setlocale)(zm_locale* loc, int32_t category, const char* spec);
  void (*unload)(zm_locale* loc);
};
extern locale_load_ops locale_loader;

struct locale_date_ops {
  // The date settings' start (DBDATE): 0 or its error.
  int (*formats_init)();
  // Today: month 1-12, day and four-digit year, DBTODAY applied.
  void (*today)(int16_t* month, int16_t* day, int16_t* year);
};
extern locale_date_ops locale_date;

void locale_seams_reset();

// The error word of a conversion record.
int32_t locale_cv_error(zm_cv* cv);

// Test control: forget every start-up (objects are released).
void locale_startup_reset();
