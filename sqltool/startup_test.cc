/*
 * Runs tool_main with a bare "-" argument to reach two of its early failure returns, and calls the
 * signal handlers directly with the session or interrupt state set by hand. Handlers that end the
 * process run inside EXPECT_EXIT, so a child process exits and the test program goes on.
 * Environment variables are shared by the whole process, so the locale test puts the installation
 * directory back.
 */
#include <cstdlib>
#include <string>

#include "oslib/oslib.h"
#include "platform/pw_testing.h"
#include "sqltool/tool_unit_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

TEST(startup, LocaleFailureEndsWithMinusOne) {
  RegSandbox reg;
  reg.seed_minimal("qvlocal");
  setenv("ZEZEVEVEZIZIVO", "qvlocal", 1);
  // An installation tree without locale files.
  temp_dir empty;
  const char* installed = std::getenv("QUORVANEDIR");
  // Copied, because the setenv call below may invalidate the pointer from getenv.
  std::string saved = installed ? installed : "";
  setenv("QUORVANEDIR", empty.root.c_str(), 1);
  values_test_reset_locale();
  char arg0[] = "dalvq", arg1[] = "-";
  char* argv[] = {arg0, arg1, nullptr};
  stderr_capture err;
  EXPECT_EQ(tool_main(2, argv), -1);
  EXPECT_EQ(err.text(), "-23101 Unable to load locale categories.\n");
  EXPECT_EQ(client_locale, nullptr);
  if (installed)
    setenv("QUORVANEDIR", saved.c_str(), 1);
  else
    unsetenv("QUORVANEDIR");
  values_test_reset_locale();
  unsetenv("ZEZEVEVEZIZIVO");
}

// Security setup comes before the locale step, so the status is 1 and the text is on stdout.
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

namespace {

TEST(signal_handlers, BrokenConnectionInBatchModeEndsWithOne) {
  tool_test_reset_session();
  // Batch mode makes the handler terminate instead of setting the jump flag.
  session.menu_mode = 0;
  EXPECT_EXIT(broken_connection_handler(13), ::testing::ExitedWithCode(1),
              "25587: Unexpected end of the connection");
}

TEST(signal_handlers, TerminateEndsWithOne) {
  EXPECT_EXIT(terminate_handler(15), ::testing::ExitedWithCode(1), "");
}

TEST(signal_handlers, InterruptOutsideARequestIsRecorded) {
  os_set_intr_state(0);
  interrupt_handler(OS_SIGINT);
  EXPECT_EQ(os_intr_state(), OS_INTR_CAUGHT);
  // The handler registered itself again.
  EXPECT_EQ(os_signal(OS_SIGINT, OS_SIG_DFL), interrupt_handler);
  os_set_intr_state(0);
}

}  // namespace
