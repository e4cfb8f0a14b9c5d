// The library's functions installed as the locale library's OS hooks: the
// library environment, the standard streams and memory, and the clock.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "locale/zm.h"
#include "oslib/oslib.h"
#include "values/values.h"

namespace {

// Each stream is used by one thread at a time: the unlocked calls serve.
char* hook_getenv(const char* name) { return const_cast<char*>(qvn_getenv(name)); }
// The object pointer itself comes back as the address of the error word, so whatever the locale
// library passes here must begin with its int32_t error word.
int32_t* hook_errno(void* object) { return static_cast<int32_t*>(object); }
int hook_fclose(FILE* f) { return std::fclose(f); }
int hook_feof(FILE* f) { return feof_unlocked(f); }
int hook_ferror(FILE* f) { return ferror_unlocked(f); }
int hook_fgetc(FILE* f) { return fgetc_unlocked(f); }
char* hook_fgets(char* buf, int size, FILE* f) { return fgets_unlocked(buf, size, f); }
FILE* hook_fopen(const char* path, const char* mode) { return std::fopen(path, mode); }
void hook_free(void* p) { std::free(p); }
int hook_fseek(FILE* f, long offset, int whence) { return std::fseek(f, offset, whence); }
long hook_ftell(FILE* f) { return std::ftell(f); }
// The result counts whole items, not bytes: a full write of 3 items of 8 bytes gives 3.
size_t hook_fwrite(const void* p, size_t size, size_t n, FILE* f) {
  return fwrite_unlocked(p, size, n, f);
}
int hook_getc(FILE* f) { return getc_unlocked(f); }
// Pairs with hook_free: blocks obtained here come from the C heap, so the two slots must be
// changed together.
void* hook_malloc(size_t size) { return std::malloc(size); }
int hook_ungetc(int c, FILE* f) { return std::ungetc(c, f); }

// Splits "NAME=value" at the first '=', so "A=b=c" sets A to "b=c" and "A=" passes an empty value.
// The text is not modified: the name is copied and the value is read in place. A null text, a
// missing '=' or a name of 80 bytes or more gives -1; 79 bytes is the longest name accepted.
int hook_putenv(char* text) {
  if (text == nullptr) return -1;
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr || eq - text >= 80) return -1;
  std::string name(text, static_cast<size_t>(eq - text));
  return qvn_putenv(name.c_str(), eq + 1);
}

// Today through the library's clock (DBTODAY applies); the local date
// without a thread context.
int hook_currdate(zm_ext_date* d) {
  int32_t number = 0;
  mdy_date today{};
  if (today_day_number(&number) == 0 && day_number_to_mdy(number, &today) == 0) {
    d->month = today.month;
    d->day = today.day;
    d->year = today.year;
    return 0;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // localtime_r counts months from 0 and years from 1900: February 2024 arrives as 1 and 124 and
  // is stored as 2 and 2024.
  d->month = static_cast<int16_t>(tm.tm_mon + 1);
  d->day = static_cast<int16_t>(tm.tm_mday);
  d->year = static_cast<int16_t>(tm.tm_year + 1900);
  return 0;
}

// Reads the system clock directly, so unlike hook_currdate it does not go through
// today_day_number. The fields keep the struct tm ranges: month 0-11 and years since 1900.
int hook_currtime(zm_ext_time* t) {
  std::memset(t, 0, sizeof *t);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (localtime_r(&now, &tm) == nullptr) return -1;
  t->sec = tm.tm_sec;
  t->min = tm.tm_min;
  t->hour = tm.tm_hour;
  t->mday = tm.tm_mday;
  t->mon = tm.tm_mon;
  t->year = tm.tm_year;
  t->wday = tm.tm_wday;
  t->yday = tm.tm_yday;
  t->isdst = tm.tm_isdst;
  return 0;
}

template <typename F>
zm_extfunc as_hook(F* fn) {
  // The cast only lets differently typed functions share one table. Calling through the wrong type
  // is undefined, so each hook's signature must match the one the locale library uses for its
  // slot.
  return reinterpret_cast<zm_extfunc>(fn);
}

struct hook_row {
  int32_t slot;
  zm_extfunc fn;
};

}  // namespace

// The mode is only checked; all three get the same table. The first refused slot ends the loop
// with -1 and leaves the earlier ones installed. locale_init then does not mark the calls as
// installed, so its next call goes through the whole table again.
int locale_hooks_install(int mode) {
  if (mode != 1 && mode != 2 && mode != 4) return -1;
  const hook_row rows[] = {
      {ZM_EXT_ERRNO, as_hook(hook_errno)},       {ZM_EXT_GETENV, as_hook(hook_getenv)},
      {ZM_EXT_MALLOC, as_hook(hook_malloc)},     {ZM_EXT_FREE, as_hook(hook_free)},
      {ZM_EXT_FOPEN, as_hook(hook_fopen)},       {ZM_EXT_FCLOSE, as_hook(hook_fclose)},
      {ZM_EXT_FGETC, as_hook(hook_fgetc)},       {ZM_EXT_GETC, as_hook(hook_getc)},
      {ZM_EXT_UNGETC, as_hook(hook_ungetc)},     {ZM_EXT_FGETS, as_hook(hook_fgets)},
      {ZM_EXT_FWRITE, as_hook(hook_fwrite)},     {ZM_EXT_FEOF, as_hook(hook_feof)},
      {ZM_EXT_FERROR, as_hook(hook_ferror)},     {ZM_EXT_CURRTIME, as_hook(hook_currtime)},
      {ZM_EXT_CURRDATE, as_hook(hook_currdate)}, {ZM_EXT_PUTENV, as_hook(hook_putenv)},
      {ZM_EXT_FSEEK, as_hook(hook_fseek)},       {ZM_EXT_FTELL, as_hook(hook_ftell)},
  };
  for (const hook_row& r : rows) {
    int32_t error = 0;
    if (_zm_setextfunc(&error, r.slot, r.fn) != 0) return -1;
  }
  return 0;
}
