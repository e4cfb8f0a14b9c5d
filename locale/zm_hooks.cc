// The eighteen replaceable OS hooks: dispatchers, defaults and installation.
#include <cstdlib>
#include <ctime>

#include "locale/zm_internal.h"

namespace {
// Value-initialised, so at start each slot is null and the installed flag is 0, which makes the
// dispatchers use their defaults.
zm_extfunc_table hooks = {};

// Chooses what a dispatcher calls: the slot's function when one is set, else the fallback. Fn is
// deduced from the fallback, so the cast gives the stored pointer the default's signature; a hook
// must really have that signature, because nothing checks it. The slot number is not checked
// either.
template <typename Fn>
Fn installed(int32_t slot, Fn fallback) {
  if (hooks.installed && hooks.slot[slot] != nullptr) return reinterpret_cast<Fn>(hooks.slot[slot]);
  return fallback;
}

// localtime_r writes into the caller's struct instead of a shared static buffer. A time that
// cannot be converted gives -1.
int fill_local_time(struct tm* out) {
  time_t now = time(nullptr);
  return localtime_r(&now, out) != nullptr ? 0 : -1;
}
}  // namespace

// Null means that no hook is set. The slot must already lie in 0 to ZM_EXT_SLOTS - 1, since no
// range test is made here.
zm_extfunc zm_extfunc_get(int32_t slot) { return hooks.slot[slot]; }

void zm_extfunc_put(int32_t slot, zm_extfunc fn) {
  hooks.slot[slot] = fn;
  // The flag goes to 1 even when fn is null. The null test on the slot itself is what brings a
  // default back, so the other hooks stay in force.
  hooks.installed = 1;
}

void zm_test_reset_hooks() { hooks = {}; }

// The result is a snapshot: a hook installed later does not reach a run of reads that already
// holds its copy. Before the first installation all members stay null, so the zm_hook_ functions
// read inline.
zm_char_hooks zm_char_hooks_now() {
  zm_char_hooks h{};
  if (!hooks.installed) return h;
  h.getc = reinterpret_cast<int (*)(FILE*)>(hooks.slot[ZM_EXT_GETC]);
  h.fgetc = reinterpret_cast<int (*)(FILE*)>(hooks.slot[ZM_EXT_FGETC]);
  h.ungetc = reinterpret_cast<int (*)(int, FILE*)>(hooks.slot[ZM_EXT_UNGETC]);
  h.feof = reinterpret_cast<int (*)(FILE*)>(hooks.slot[ZM_EXT_FEOF]);
  h.ferror = reinterpret_cast<int (*)(FILE*)>(hooks.slot[ZM_EXT_FERROR]);
  return h;
}

void zm_set_error(void* error_slot, int32_t error) {
  if (error_slot == nullptr) return;
  // The errno hook decides which word is written, so the error may land outside error_slot. A hook
  // that answers null drops the error.
  int32_t* word = __zm_ext_errno(error_slot);
  if (word != nullptr) *word = error;
}

// Gives 0 for a null slot and for an errno hook that answers null, so 0 can also mean that there
// was no word to read.
int32_t zm_get_error(void* error_slot) {
  if (error_slot == nullptr) return 0;
  int32_t* word = __zm_ext_errno(error_slot);
  return word != nullptr ? *word : 0;
}

extern "C" {

// Checks the range before touching the table. With eighteen slots, 0 to 17 are accepted; 18 stores
// ZM_E_BADARG through the errno hook and returns -1. A null fn is valid and restores that slot's
// default.
int32_t _zm_setextfunc(void* error_slot, int32_t slot, zm_extfunc fn) {
  if (slot < 0 || slot >= ZM_EXT_SLOTS) {
    zm_set_error(error_slot, ZM_E_BADARG);
    return -1;
  }
  zm_extfunc_put(slot, fn);
  return 0;
}

// Defaults; each stream is used by one thread at a time, so the unlocked
// calls serve.
char* _zm_ext_getenv(const char* name) { return getenv(name); }
// Takes the object's own address as the error word, so an object passed as an error slot must
// begin with its int32_t error field.
int32_t* _zm_ext_errno(void* object) { return static_cast<int32_t*>(object); }
int _zm_ext_fclose(FILE* f) { return fclose(f); }
int _zm_ext_feof(FILE* f) { return feof_unlocked(f); }
int _zm_ext_ferror(FILE* f) { return ferror_unlocked(f); }
int _zm_ext_fgetc(FILE* f) { return fgetc_unlocked(f); }
char* _zm_ext_fgets(char* buf, int size, FILE* f) { return fgets_unlocked(buf, size, f); }
FILE* _zm_ext_fopen(const char* path, const char* mode) { return fopen(path, mode); }
void _zm_ext_free(void* p) { free(p); }
int _zm_ext_fseek(FILE* f, long offset, int whence) { return fseek(f, offset, whence); }
long _zm_ext_ftell(FILE* f) { return ftell(f); }
size_t _zm_ext_fwrite(const void* p, size_t size, size_t n, FILE* f) {
  return fwrite_unlocked(p, size, n, f);
}
int _zm_ext_getc(FILE* f) { return getc_unlocked(f); }
void* _zm_ext_malloc(size_t size) { return malloc(size); }
int _zm_ext_ungetc(int c, FILE* f) { return ungetc(c, f); }
// putenv keeps the caller's buffer itself in the environment, so the text must stay alive and
// unchanged for as long as the variable is in use.
int _zm_ext_putenv(char* text) { return putenv(text); }

int _zm_ext_currdate(zm_ext_date* d) {
  struct tm lt;
  if (fill_local_time(&lt) != 0) return -1;
  // struct tm counts months from 0 and years from 1900, so tm_mon 0 and tm_year 124 become month 1
  // of 2024. When the clock conversion fails, d is left untouched.
  d->month = static_cast<int16_t>(lt.tm_mon + 1);
  d->day = static_cast<int16_t>(lt.tm_mday);
  d->year = static_cast<int16_t>(lt.tm_year + 1900);
  return 0;
}

// Unlike the date hook, this keeps the struct tm conventions: January is 0 and 2024 is 124. The
// first field and the last two have no source in struct tm and are set to 0.
int _zm_ext_currtime(zm_ext_time* t) {
  struct tm lt;
  if (fill_local_time(&lt) != 0) return -1;
  *t = zm_ext_time{0,          lt.tm_sec,  lt.tm_min,  lt.tm_hour,  lt.tm_mday, lt.tm_mon,
                   lt.tm_year, lt.tm_wday, lt.tm_yday, lt.tm_isdst, 0,          0};
  return 0;
}

// Dispatchers.
char* __zm_ext_getenv(const char* name) { return installed(ZM_EXT_GETENV, &_zm_ext_getenv)(name); }
// The table is consulted on every call, so a changed hook takes effect with the next one.
int32_t* __zm_ext_errno(void* object) { return installed(ZM_EXT_ERRNO, &_zm_ext_errno)(object); }
int __zm_ext_fclose(FILE* f) { return installed(ZM_EXT_FCLOSE, &_zm_ext_fclose)(f); }
int __zm_ext_feof(FILE* f) { return installed(ZM_EXT_FEOF, &_zm_ext_feof)(f); }
int __zm_ext_ferror(FILE* f) { return installed(ZM_EXT_FERROR, &_zm_ext_ferror)(f); }
int __zm_ext_fgetc(FILE* f) { return installed(ZM_EXT_FGETC, &_zm_ext_fgetc)(f); }
char* __zm_ext_fgets(char* buf, int size, FILE* f) {
  return installed(ZM_EXT_FGETS, &_zm_ext_fgets)(buf, size, f);
}
FILE* __zm_ext_fopen(const char* path, const char* mode) {
  return installed(ZM_EXT_FOPEN, &_zm_ext_fopen)(path, mode);
}
void __zm_ext_free(void* p) { installed(ZM_EXT_FREE, &_zm_ext_free)(p); }
int __zm_ext_fseek(FILE* f, long offset, int whence) {
  return installed(ZM_EXT_FSEEK, &_zm_ext_fseek)(f, offset, whence);
}
long __zm_ext_ftell(FILE* f) { return installed(ZM_EXT_FTELL, &_zm_ext_ftell)(f); }
size_t __zm_ext_fwrite(const void* p, size_t size, size_t n, FILE* f) {
  return installed(ZM_EXT_FWRITE, &_zm_ext_fwrite)(p, size, n, f);
}
int __zm_ext_getc(FILE* f) { return installed(ZM_EXT_GETC, &_zm_ext_getc)(f); }
void* __zm_ext_malloc(size_t size) { return installed(ZM_EXT_MALLOC, &_zm_ext_malloc)(size); }
int __zm_ext_ungetc(int c, FILE* f) { return installed(ZM_EXT_UNGETC, &_zm_ext_ungetc)(c, f); }
int __zm_ext_putenv(char* text) { return installed(ZM_EXT_PUTENV, &_zm_ext_putenv)(text); }
int __zm_ext_currdate(zm_ext_date* d) { return installed(ZM_EXT_CURRDATE, &_zm_ext_currdate)(d); }
int __zm_ext_currtime(zm_ext_time* t) { return installed(ZM_EXT_CURRTIME, &_zm_ext_currtime)(t); }

}  // extern "C"
