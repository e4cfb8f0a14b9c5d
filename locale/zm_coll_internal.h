// Internal pieces shared by the collation routines.
#pragma once

#include <cstdint>

#include "locale/zm_internal.h"

// An array from the allocation hook, freed at scope end.
template <typename T>
struct zm_array {
  T* data = nullptr;
  bool make(int64_t n) {
    data = static_cast<T*>(zm_calloc(static_cast<size_t>(n > 0 ? n : 1) * sizeof(T)));
    return data != nullptr;
  }
  ~zm_array() {
    if (data != nullptr) zm_free(data);
  }
};

constexpr uint16_t ZM_W_IGNORE = 1;
constexpr uint16_t ZM_W_EXPANDS = 0x4000;
constexpr uint16_t ZM_W_TIE = 0x8000;
constexpr uint16_t ZM_W_VALUE = 0x3FFF;

// The weight index of a character, or -1 when the table has none.
int32_t zm_coll_index(const zm_locale* loc, zm_wchar wc);

// Checks the arguments of a comparison: false (with error 2 for a null
// string, 56 for one length -1 and the other not) when it cannot run.
bool zm_coll_args_ok(zm_locale* loc, const void* s1, int32_t len1, const void* s2, int32_t len2);
