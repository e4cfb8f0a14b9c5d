#include <dlfcn.h>

#include "locale/zm_testing.h"

using zmtest::locale_test;

namespace {
int getenv_calls = 0;
char* fake_getenv(const char*) {
  ++getenv_calls;
  static char value[] = "from-hook";
  return value;
}

int32_t side_word = 0;
int32_t* side_errno(void*) { return &side_word; }
}  // namespace

using HooksTest = locale_test;

TEST_F(HooksTest, DefaultErrnoIsTheObjectsFirstWord) {
  zm_locale loc{};
  EXPECT_EQ(__zm_ext_errno(&loc), &loc.error);
  EXPECT_EQ(_zm_setextfunc(&loc, 18, nullptr), -1);
  EXPECT_EQ(loc.error, 9);
}

TEST_F(HooksTest, SlotsOutsideTheTableAreRefusedAndLeaveItUnchanged) {
  for (int32_t slot : {-1, 18, 1000}) {
    int32_t error = 0;
    EXPECT_EQ(_zm_setextfunc(&error, slot, reinterpret_cast<zm_extfunc>(&fake_getenv)), -1);
    EXPECT_EQ(error, 9) << slot;
  }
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
  EXPECT_EQ(getenv_calls, 1);
}

TEST_F(HooksTest, ErrorsGoWhereTheErrnoHookPoints) {
  _zm_setextfunc(nullptr, ZM_EXT_ERRNO, reinterpret_cast<zm_extfunc>(&side_errno));
  int32_t own = 0;
  side_word = 0;
  EXPECT_EQ(_zm_setextfunc(&own, -1, nullptr), -1);
  EXPECT_EQ(own, 0);
  EXPECT_EQ(side_word, 9);
}

TEST_F(HooksTest, MallocOfZeroCallsNoHookAndFreeIgnoresNull) {
  zmtest::alloc_counter::install();
  EXPECT_EQ(zm_malloc(0), nullptr);
  EXPECT_EQ(zm_free(nullptr), 0);
  EXPECT_EQ(zmtest::alloc_counter::allocations, 0);
  EXPECT_EQ(zmtest::alloc_counter::frees, 0);
  void* p = zm_malloc(8);
  _zm_destroystring(p);
  EXPECT_EQ(zmtest::alloc_counter::allocations, 1);
  EXPECT_EQ(zmtest::alloc_counter::frees, 1);
}

TEST_F(HooksTest, GetenvNonemptyTreatsEmptyAsUnset) {
  zmtest::env_guard empty("ZM_PROBE_EMPTY", "");
  zmtest::env_guard unset("ZM_PROBE_UNSET", nullptr);
  zmtest::env_guard set("ZM_PROBE_SET", "x");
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
  t.fraction = 7;
  t.extra1 = t.extra2 = 7;
  ASSERT_EQ(__zm_ext_currtime(&t), 0);
  EXPECT_EQ(t.fraction, 0);
  EXPECT_EQ(t.extra1, 0);
  EXPECT_EQ(t.extra2, 0);
  EXPECT_EQ(t.year + 1900, d.year);
}

TEST(LocaleExports, OnlyTheLocaleFamilyIsExported) {
  void* h = dlopen(ZM_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name : {"_zm_setextfunc", "__zm_ext_getenv", "_zm_ext_getenv",
                           "_zm_cs_name2cs_num", "_zm_lc_spec2lc_fname", "_zm_version"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  for (const char* name : {"zm_log_msg", "zm_open_data_file", "zm_table_create",
                           "zm_test_reset_hooks", "zm_malloc", "pw_host_path"})
    EXPECT_EQ(dlsym(h, name), nullptr) << name;
  dlclose(h);
}
