// The LC_TIME section of a locale object file.
#include <cstring>
#include <vector>

#include "locale/zm_internal.h"

namespace {
struct calendar_line {
  const char* text;
  int32_t calendar;
};
// The texts include the newline that ends the line, so a calendar word cut off by the end of the
// file is refused.
const calendar_line calendar_lines[] = {
    {"gregorian\n", 1}, {"hebrew\n", 2}, {"islamic\n", 3}, {"arabic\n", 4}};

// A count and that many strings. The count is not trusted: it must be there,
// each string takes at least one byte of what the file still holds, and the
// array is sized by the strings actually read.
bool read_list(FILE* f, unsigned char*** list, int32_t* count, int32_t* reason) {
  *list = nullptr;
  *count = 0;
  // zm_read_int gives 0 at the end of the file, which would otherwise pass for an empty list.
  if (!zm_token_follows(f)) {
    *reason = ZM_E_BADFILE;
    return false;
  }
  long n = zm_read_int(f);
  if (n <= 0) return true;
  if (!zm_stream_can_hold(f, n)) {
    *reason = ZM_E_BADFILE;
    return false;
  }
  std::vector<unsigned char*> strings;
  bool ok = true;
  for (long i = 0; i < n && ok; ++i) {
    unsigned char* s = nullptr;
    ok = zm_read_string(f, &s, reason);
    if (ok) strings.push_back(s);
  }
  // If the first string fails there is nothing to store, so a null for a request of 0 bytes is not
  // taken as lack of memory.
  auto* array = static_cast<unsigned char**>(zm_calloc(strings.size() * sizeof(unsigned char*)));
  if (array == nullptr && !strings.empty()) {
    for (unsigned char* s : strings) zm_free(s);
    *reason = 3;
    return false;
  }
  if (!strings.empty()) memcpy(array, strings.data(), strings.size() * sizeof(unsigned char*));
  *list = array;
  *count = static_cast<int32_t>(strings.size());
  // A list that breaks off is still handed over: if the third of 5 strings fails, list and count
  // describe the 2 read before it and the result is false.
  return ok;
}
}  // namespace

// The strings carry no tags, so the order of these reads is the format and must match whatever
// writes the section.
int32_t zm_time_read(FILE* f, zm_locale* loc, int32_t* reason) {
  loc->calendar = 0;
  char line[32];
  if (!zm_read_line(f, line, sizeof line)) line[0] = '\0';
  for (const calendar_line& c : calendar_lines)
    if (strcmp(line, c.text) == 0) loc->calendar = c.calendar;
  if (loc->calendar == 0) {
    *reason = 50;
    return -1;
  }
  for (auto& s : loc->abday)
    if (!zm_read_string(f, &s, reason)) return -1;
  for (auto& s : loc->day)
    if (!zm_read_string(f, &s, reason)) return -1;
  if (!read_list(f, &loc->abmon, &loc->abmon_count, reason) ||
      !read_list(f, &loc->mon, &loc->mon_count, reason))
    return -1;
  unsigned char** formats[] = {&loc->d_t_fmt, &loc->d_fmt,  &loc->t_fmt,
                               &loc->am_str,  &loc->pm_str, &loc->t_fmt_ampm};
  for (unsigned char** s : formats)
    if (!zm_read_string(f, s, reason)) return -1;
  if (!read_list(f, &loc->era_strings, &loc->era_count, reason)) return -1;
  unsigned char** era_formats[] = {&loc->era_d_fmt, &loc->era_t_fmt, &loc->era_d_t_fmt};
  for (unsigned char** s : era_formats)
    if (!zm_read_string(f, s, reason)) return -1;
  if (!read_list(f, &loc->alt_digits, &loc->alt_digit_count, reason)) {
    // Frees the strings read before the failure; clearing pointer and count keeps a later free of
    // the record from releasing them twice.
    for (int32_t i = 0; i < loc->alt_digit_count; ++i) zm_free(loc->alt_digits[i]);
    zm_free(loc->alt_digits);
    loc->alt_digits = nullptr;
    loc->alt_digit_count = 0;
    return -1;
  }
  zm_skip_white(f);
  return 0;
}
