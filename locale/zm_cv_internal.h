// Internal interface of the conversion objects: loading and the converters.
#pragma once

#include "locale/zm_internal.h"

// Reads a conversion object file into cv; 0, or -1 with cv->error set.
int32_t zm_cv_read(FILE* f, zm_cv* cv);
// Chooses cv->converter (and builds the direct map) after a read.
void zm_cv_choose_converter(zm_cv* cv);
int32_t zm_cv_stateful(zm_cv* cv, zm_cv_state* state, const unsigned char** in, int32_t* inleft,
                       unsigned char** out, int32_t* outleft, int32_t* lossy);
