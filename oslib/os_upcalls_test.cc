// Installing the calls into the upper libraries.
#include <gtest/gtest.h>

#include "oslib/os_testing.h"
#include "oslib/oslib.h"

namespace {

// Checks that two partial installs add up, that entries neither one names keep their defaults, and
// that a reset undoes both.
int ready() { return 0; }
int two_bytes(const char*, std::size_t) { return 2; }

TEST(Upcalls, AnInstallKeepsTheEntriesItLeavesUnset) {
  os_test_reset_upcalls();
  // Copied, because the returned reference would change with the installs below.
  const os_upcall_table defaults = os_test_upcalls();
  EXPECT_EQ(defaults.file_access, &nt_access);
  os_install_upcalls({.locale_ensure_init = ready});
  // locale_ensure_init is null in this call, which must not undo the install before it.
  os_install_upcalls({.char_length = two_bytes});
  const os_upcall_table& now = os_test_upcalls();
  EXPECT_EQ(now.locale_ensure_init, &ready);
  EXPECT_EQ(now.char_length, &two_bytes);
  EXPECT_EQ(now.file_access, &nt_access);
  EXPECT_EQ(now.case_char, defaults.case_char);
  os_test_reset_upcalls();
  EXPECT_EQ(os_test_upcalls().locale_ensure_init, defaults.locale_ensure_init);
  EXPECT_EQ(os_test_upcalls().char_length, defaults.char_length);
}

}  // namespace
