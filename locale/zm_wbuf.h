// A growing wide-character buffer in memory from the locale's hooks.
#pragma once

#include <cstdint>
#include <cstring>

#include "locale/zm_internal.h"

// After a failure, data and length keep the text gathered so far and later pushes are dropped, so
// check failed once at the end. Until the first successful push, data is null.
struct zm_wbuf {
  zm_wchar* data = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;
  bool failed = false;  // memory ran out

  zm_wbuf() = default;
  zm_wbuf(const zm_wbuf&) = delete;
  zm_wbuf& operator=(const zm_wbuf&) = delete;
  ~zm_wbuf() { zm_free(data); }

  bool reserve(int32_t more) {
    if (failed) return false;
    // The extra 1 is for the terminating 0: with capacity 32 and length 31, one more character
    // needs 33 and doubles the buffer to 64.
    if (length + more + 1 <= capacity) return true;
    int64_t want = capacity < 32 ? 32 : static_cast<int64_t>(capacity) * 2;
    while (want < static_cast<int64_t>(length) + more + 1) want *= 2;
    if (want > INT32_MAX / 4) return !(failed = true);
    auto* p = static_cast<zm_wchar*>(zm_malloc(static_cast<size_t>(want) * sizeof(zm_wchar)));
    if (p == nullptr) return !(failed = true);
    if (length > 0) memcpy(p, data, static_cast<size_t>(length) * sizeof(zm_wchar));
    zm_free(data);
    data = p;
    capacity = static_cast<int32_t>(want);
    return true;
  }
  void push(zm_wchar c) {
    if (!reserve(1)) return;
    data[length++] = c;
    data[length] = 0;
  }
  void append(const zm_wchar* s) {
    for (; s != nullptr && *s != 0; ++s) push(*s);
  }
  void repeat(zm_wchar c, int32_t n) {
    for (int32_t i = 0; i < n; ++i) push(c);
  }
};
