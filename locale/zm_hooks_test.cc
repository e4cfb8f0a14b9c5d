/*
 * Checks that hook dispatch picks the installed function or the default, that refused installs
 * change nothing, and that errors travel through the errno hook. Small fakes record their calls in
 * file-level counters, which the tests clear before counting. Further tests cover the allocation
 * and environment helpers, the default clock hooks and the symbols that the shared library
 * exports. The last test fills the whole table with fakes and runs each dispatcher once.
 */
#include <dlfcn.h>

#include "locale/zm_testing.h"

using zmtest::locale_test;

namespace {
int getenv_calls = 0;
char* fake_getenv(const char*) {
  ++getenv_calls;
  // Static storage keeps the returned pointer valid after the call.
  static char value[] = "from-hook";
  return value;
}

int32_t side_word = 0;
// Ignores the object it is given, so errors meant for any object end up in side_word.
int32_t* side_errno(void*) { return &side_word; }
}  // namespace

using HooksTest = locale_test;

TEST_F(HooksTest, DefaultErrnoIsTheObjectsFirstWord) {
  zm_locale loc{};
  EXPECT_EQ(__zm_ext_errno(&loc), &loc.error);
  // 18 is the first number past the table. The refusal is reported through the default errno hook,
  // which is how the 9 reaches loc.error.
  EXPECT_EQ(_zm_setextfunc(&loc, 18, nullptr), -1);
  EXPECT_EQ(loc.error, 9);
}

TEST_F(HooksTest, SlotsOutsideTheTableAreRefusedAndLeaveItUnchanged) {
  // One value below the range, the first one above it and one far above.
  for (int32_t slot : {-1, 18, 1000}) {
    // A fresh zero for each slot, so the 9 must come from this very call.
    int32_t error = 0;
    EXPECT_EQ(_zm_setextfunc(&error, slot, reinterpret_cast<zm_extfunc>(&fake_getenv)), -1);
    EXPECT_EQ(error, 9) << slot;
  }
  // Holds only if the table had no hooks when the test began.
  for (int32_t slot = 0; slot < ZM_EXT_SLOTS; ++slot) EXPECT_EQ(zm_extfunc_get(slot), nullptr);
  setenv("ZM_HOOK_PROBE", "real", 1);
  EXPECT_STREQ(__zm_ext_getenv("ZM_HOOK_PROBE"), "real");
}

TEST_F(HooksTest, InstalledHookRunsAndNullBringsTheDefaultBack) {
  setenv("ZM_HOOK_PROBE", "real", 1);
  getenv_calls = 0;
  ASSERT_EQ(_zm_setextfunc(nullptr, ZM_EXT_GETENV, reinterpret_cast<zm_extfunc>(&fake_getenv)), 0);
  EXPECT_STREQ(__zm_ext_getenv("ZM_HOOK_PROBE"), "from-hook");
  EXPECT_EQ(getenv_calls, 1);
  ASSERT_EQ(_zm_setextfunc(nullptr, ZM_EXT_GETENV, nullptr), 0);
  EXPECT_STREQ(__zm_ext_getenv("ZM_HOOK_PROBE"), "real");
  // The count staying at 1 shows that the second lookup went past the fake.
  EXPECT_EQ(getenv_calls, 1);
}

TEST_F(HooksTest, ErrorsGoWhereTheErrnoHookPoints) {
  _zm_setextfunc(nullptr, ZM_EXT_ERRNO, reinterpret_cast<zm_extfunc>(&side_errno));
  int32_t own = 0;
  side_word = 0;
  EXPECT_EQ(_zm_setextfunc(&own, -1, nullptr), -1);
  // The refused call was given own, but the hook sent the error to side_word, so own keeps its 0.
  EXPECT_EQ(own, 0);
  EXPECT_EQ(side_word, 9);
}

TEST_F(HooksTest, MallocOfZeroCallsNoHookAndFreeIgnoresNull) {
  zmtest::alloc_counter::install();
  EXPECT_EQ(zm_malloc(0), nullptr);
  EXPECT_EQ(zm_free(nullptr), 0);
  // Compared before the eight-byte allocation, so the zeros speak for the zero-size and null calls
  // alone.
  EXPECT_EQ(zmtest::alloc_counter::allocations, 0);
  EXPECT_EQ(zmtest::alloc_counter::frees, 0);
  void* p = zm_malloc(8);
  // The string release also has to go through the free hook, or the count of frees would stay at
  // 0.
  _zm_destroystring(p);
  EXPECT_EQ(zmtest::alloc_counter::allocations, 1);
  EXPECT_EQ(zmtest::alloc_counter::frees, 1);
}

TEST_F(HooksTest, GetenvNonemptyTreatsEmptyAsUnset) {
  zmtest::env_guard empty("ZM_PROBE_EMPTY", "");
  zmtest::env_guard unset("ZM_PROBE_UNSET", nullptr);
  zmtest::env_guard set("ZM_PROBE_SET", "x");
  // An empty value and a missing name both give null, so callers need a single test.
  EXPECT_EQ(zm_getenv_nonempty("ZM_PROBE_EMPTY"), nullptr);
  EXPECT_EQ(zm_getenv_nonempty("ZM_PROBE_UNSET"), nullptr);
  EXPECT_STREQ(zm_getenv_nonempty("ZM_PROBE_SET"), "x");
}

TEST_F(HooksTest, CurrentDateAndTimeDefaults) {
  zm_ext_date d{};
  ASSERT_EQ(__zm_ext_currdate(&d), 0);
  EXPECT_GE(d.year, 2000);
  EXPECT_GE(d.month, 1);
  EXPECT_LE(d.month, 12);
  zm_ext_time t{};
  // Set to 7 first, so the zeros seen afterwards must have been written by the call.
  t.fraction = 7;
  t.extra1 = t.extra2 = 7;
  ASSERT_EQ(__zm_ext_currtime(&t), 0);
  EXPECT_EQ(t.fraction, 0);
  EXPECT_EQ(t.extra1, 0);
  EXPECT_EQ(t.extra2, 0);
  // The time hook counts years from 1900 while the date hook gives the full year, hence the sum.
  EXPECT_EQ(t.year + 1900, d.year);
}

TEST(LocaleExports, OnlyTheLocaleFamilyIsExported) {
  void* h = dlopen(ZM_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name : {"_zm_setextfunc", "__zm_ext_getenv", "_zm_ext_getenv",
                           "_zm_cs_name2cs_num", "_zm_lc_spec2lc_fname", "_zm_version"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  // These names are shared between the library's source files or belong to its helpers; finding
  // one through the handle would mean it had leaked into the dynamic symbols.
  for (const char* name : {"zm_log_msg", "zm_open_data_file", "zm_table_create",
                           "zm_test_reset_hooks", "zm_malloc", "pw_host_path"})
    EXPECT_EQ(dlsym(h, name), nullptr) << name;
  dlclose(h);
}

namespace {
// Indexed by slot number. Each fake raises its own entry and then returns the value after the
// comma.
int calls[ZM_EXT_SLOTS];
int32_t fake_word;
char* f_getenv(const char*) { return ++calls[ZM_EXT_GETENV], nullptr; }
int32_t* f_errno(void*) { return ++calls[ZM_EXT_ERRNO], &fake_word; }
int f_fclose(FILE*) { return ++calls[ZM_EXT_FCLOSE], 0; }
int f_feof(FILE*) { return ++calls[ZM_EXT_FEOF], 0; }
int f_ferror(FILE*) { return ++calls[ZM_EXT_FERROR], 0; }
int f_fgetc(FILE*) { return ++calls[ZM_EXT_FGETC], 'x'; }
char* f_fgets(char* b, int, FILE*) { return ++calls[ZM_EXT_FGETS], b; }
FILE* f_fopen(const char*, const char*) { return ++calls[ZM_EXT_FOPEN], nullptr; }
void f_free(void*) { ++calls[ZM_EXT_FREE]; }
int f_fseek(FILE*, long, int) { return ++calls[ZM_EXT_FSEEK], 0; }
long f_ftell(FILE*) { return ++calls[ZM_EXT_FTELL], 7; }
size_t f_fwrite(const void*, size_t, size_t n, FILE*) { return ++calls[ZM_EXT_FWRITE], n; }
// Returns 'y' where f_fgetc returns 'x'. The two share a signature, so if they were swapped each
// would still count one call, and only the returned character would tell them apart.
int f_getc(FILE*) { return ++calls[ZM_EXT_GETC], 'y'; }
void* f_malloc(size_t) { return ++calls[ZM_EXT_MALLOC], nullptr; }
int f_ungetc(int c, FILE*) { return ++calls[ZM_EXT_UNGETC], c; }
int f_putenv(char*) { return ++calls[ZM_EXT_PUTENV], 0; }
int f_currdate(zm_ext_date*) { return ++calls[ZM_EXT_CURRDATE], 0; }
int f_currtime(zm_ext_time*) { return ++calls[ZM_EXT_CURRTIME], 0; }

// Turns a fake into the table's common pointer type; the dispatcher casts it back to the original
// type before calling it.
template <typename Fn>
zm_extfunc as_hook(Fn fn) {
  return reinterpret_cast<zm_extfunc>(fn);
}
}  // namespace

TEST_F(HooksTest, EveryDispatcherCallsItsOwnSlot) {
  // The position in this list is the slot number, so the order must follow the ZM_EXT_ constants.
  const zm_extfunc fakes[ZM_EXT_SLOTS] = {
      as_hook(&f_getenv),   as_hook(&f_errno),   as_hook(&f_fclose), as_hook(&f_feof),
      as_hook(&f_ferror),   as_hook(&f_fgetc),   as_hook(&f_fgets),  as_hook(&f_fopen),
      as_hook(&f_free),     as_hook(&f_fseek),   as_hook(&f_ftell),  as_hook(&f_fwrite),
      as_hook(&f_getc),     as_hook(&f_malloc),  as_hook(&f_ungetc), as_hook(&f_putenv),
      as_hook(&f_currdate), as_hook(&f_currtime)};
  for (int32_t slot = 0; slot < ZM_EXT_SLOTS; ++slot)
    ASSERT_EQ(_zm_setextfunc(nullptr, slot, fakes[slot]), 0);
  memset(calls, 0, sizeof calls);
  // A null stream and the unfilled structs below will do, because no fake looks into them.
  FILE* f = nullptr;
  char buf[4];
  zm_ext_date d;
  zm_ext_time t;
  __zm_ext_getenv("X");
  EXPECT_EQ(__zm_ext_errno(buf), &fake_word);
  __zm_ext_fclose(f);
  __zm_ext_feof(f);
  __zm_ext_ferror(f);
  EXPECT_EQ(__zm_ext_fgetc(f), 'x');
  __zm_ext_fgets(buf, 4, f);
  __zm_ext_fopen("p", "r");
  __zm_ext_free(buf);
  __zm_ext_fseek(f, 0, SEEK_SET);
  EXPECT_EQ(__zm_ext_ftell(f), 7);
  __zm_ext_fwrite(buf, 1, 2, f);
  EXPECT_EQ(__zm_ext_getc(f), 'y');
  __zm_ext_malloc(1);
  __zm_ext_ungetc('c', f);
  __zm_ext_putenv(buf);
  __zm_ext_currdate(&d);
  __zm_ext_currtime(&t);
  // A dispatcher that used another's slot would leave one count at 0 and another at 2.
  for (int32_t slot = 0; slot < ZM_EXT_SLOTS; ++slot) EXPECT_EQ(calls[slot], 1) << slot;
  for (int32_t slot = 0; slot < ZM_EXT_SLOTS; ++slot) EXPECT_EQ(zm_extfunc_get(slot), fakes[slot]);
}
