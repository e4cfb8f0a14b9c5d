#include <cstdlib>
#include <string>

#include "platform/pw_regsandbox.h"
#include "sqltool/test_util.h"
#include "values/locale_seam.h"

namespace {

TEST(startup, LocaleFailureEndsWithMinusOne) {
  RegSandbox reg;
  reg.seed_minimal("qvlocal");
  setenv("ZEZEVEVEZIZIVO", "qvlocal", 1);
  locale_seam_force_status(-23101);
  char arg0[] = "dalvq", arg1[] = "-";
  char* argv[] = {arg0, arg1, nullptr};
  stderr_capture err;
  EXPECT_EQ(tool_main(2, argv), -1);
  EXPECT_EQ(err.text(), "-23101 Unable to load locale categories.\n");
  locale_seam_force_status(0);
  unsetenv("ZEZEVEVEZIZIVO");
}

TEST(startup, SecurityFailureEndsWithOne) {
  unsetenv("ZEZEVEVEZIZIVO");
  char arg0[] = "dalvq", arg1[] = "-";
  char* argv[] = {arg0, arg1, nullptr};
  stdout_capture out;
  EXPECT_EQ(tool_main(2, argv), 1);
  EXPECT_EQ(out.text(),
            "Could not initialize the security subsystem. Please ensure that this account has "
            "the necessary privileges.\n");
}

}  // namespace
