// Growable vectors of owned string copies.
#include <cstdlib>
#include <cstring>

#include "oslib/oslib.h"

namespace {
// Serves as both the initial capacity and the growth step.
enum : int32_t { STRVEC_STEP = 16 };

// Frees the strings but keeps the items array, so the vector itself remains usable with a count of
// 0.
void drop_strings(strvec* v) {
  for (int32_t i = 0; i < v->count; ++i) std::free(v->items[i]);
  v->count = 0;
}
}  // namespace

// Gives a complete vector or null; a half-built one is released here. The caller frees it with
// strvec_free.
strvec* strvec_new() {
  auto* v = static_cast<strvec*>(std::calloc(1, sizeof(strvec)));
  if (v == nullptr) return nullptr;
  v->items = static_cast<char**>(std::calloc(STRVEC_STEP, sizeof(char*)));
  if (v->items == nullptr) {
    std::free(v);
    return nullptr;
  }
  v->capacity = STRVEC_STEP;
  return v;
}

void strvec_free(strvec* v) {
  if (v == nullptr) return;
  drop_strings(v);
  std::free(v->items);
  std::free(v);
}

// Stores its own copy of text and returns its index, or -1 on failure.
int strvec_append(strvec* v, const char* text) {
  if (v == nullptr || text == nullptr) return -1;
  if (v->count == v->capacity) {
    auto* grown = static_cast<char**>(std::realloc(
        v->items, static_cast<std::size_t>(v->capacity + STRVEC_STEP) * sizeof(char*)));
    if (grown == nullptr) {
      // A failed realloc leaves the old array in place, so the vector is emptied but still valid
      // and still has to be freed.
      drop_strings(v);
      return -1;
    }
    v->items = grown;
    v->capacity += STRVEC_STEP;
  }
  char* copy = strdup(text);
  if (copy == nullptr) return -1;
  v->items[v->count] = copy;
  // The index is the count before the increment, so the first string gets 0.
  return v->count++;
}

// Compares exactly, case included, and returns the lowest index when a string occurs twice.
int strvec_find(const strvec* v, const char* text) {
  if (v == nullptr || text == nullptr) return -1;
  for (int32_t i = 0; i < v->count; ++i) {
    if (std::strcmp(v->items[i], text) == 0) return i;
  }
  return -1;
}
