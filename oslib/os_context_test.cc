// The OS context, the emulated signal table, the interrupt jump and the alarm.
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "oslib/os_testing.h"
#include "oslib/oslib.h"

namespace {

// Exercises the emulated signal table, the interrupt jump, the alarm's thread messages and the
// first building of the context. The interrupt tests go through jump_through, which sets the jump
// point and then runs a small trigger function. Handler table and interrupt state outlive a test,
// so tests set the state they start from. The context tests need a process that has no context
// yet, so their bodies run in death-test children that report each failed check as one bit of the
// exit code.
void handler_a(int) {}

TEST(Signals, SlotSemantics) {
  // Slot 15 is used by no other test of this program.
  EXPECT_EQ(os_signal(OS_SIGTERM, OS_SIG_IGN), nullptr);
  // The table holds the built-in handler in place of the OS_SIG_IGN mark, so that function comes
  // back as the previous entry.
  EXPECT_EQ(os_signal(OS_SIGTERM, handler_a), os_sig_ignore_handler);
  EXPECT_NE(os_signal(OS_SIGTERM, OS_SIG_DFL), OS_SIG_IGN);
  EXPECT_EQ(os_signal(OS_SIGTERM, handler_a), os_sig_default_handler);
  EXPECT_EQ(os_signal(OS_SIGTERM, OS_SIG_DFL), handler_a);
  // Valid numbers run from 1 to OS_NSIG - 1; both values just outside are refused and change no
  // slot.
  EXPECT_EQ(os_signal(0, handler_a), nullptr);
  EXPECT_EQ(os_signal(OS_NSIG, handler_a), nullptr);
}

TEST(Signals, CatchIntrRegistersTheHandler) {
  // Starting from the caught state makes the reset by os_catch_intr visible.
  os_set_intr_state(OS_INTR_CAUGHT);
  os_catch_intr();
  EXPECT_EQ(os_intr_state(), OS_INTR_NONE);
  EXPECT_EQ(os_context_get()->intr_armed, 1);
  // Storing the handler that is already there reads the slot without changing it.
  EXPECT_EQ(os_signal(OS_SIGINT, os_sigint_handler), os_sigint_handler);
}

TEST(Signals, SigpipeIsIgnoredProcessWide) {
  ASSERT_NE(os_context_get(), nullptr);
  struct sigaction now;
  // With a null new action, sigaction only reports the current disposition.
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// The frames between setjmp and longjmp below hold no objects with destructors.
int jump_through(void (*trigger)(), int* after_state) {
  // A non-volatile local changed between setjmp and the jump back would have an indeterminate
  // value afterwards.
  volatile int result = 0;
  jmp_buf* point = os_intr_jmpbuf();
  if (point == nullptr) return -99;
  // Returns 0 when the point is set and the jump's value, -1 in these tests, when control comes
  // back. The trigger must jump before this frame returns, since the buffer refers to it.
  int rc = setjmp(*point);
  if (rc == 0) {
    trigger();
    result = 1;  // returned normally
  } else {
    result = rc;
  }
  *after_state = os_intr_state();
  return result;
}

void no_interrupt() { os_set_intr_state(OS_INTR_NONE), os_intr_jump(); }
void caught_interrupt() { os_set_intr_state(OS_INTR_CAUGHT), os_intr_jump(); }
void interrupt_in_protected_call() {
  // os_sigint_handler jumps only while this flag is 1, and clears it first because nothing after
  // the jump would run.
  os_set_protected(1);
  os_sigint_handler(OS_SIGINT);
}

// A result of 1 means the trigger returned and -1 that it jumped. The state is 0 after both, so
// taking the jump also uses up the caught mark.
TEST(Interrupt, JumpTakesTheCaughtInterrupt) {
  int state = -1;
  EXPECT_EQ(jump_through(no_interrupt, &state), 1);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(jump_through(caught_interrupt, &state), -1);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(jump_through(interrupt_in_protected_call, &state), -1);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(os_in_protected_call(), 0);
}

TEST(Interrupt, HandlerOutsideAProtectedCallOnlyMarks) {
  os_set_protected(0);
  os_set_intr_state(OS_INTR_NONE);
  os_sigint_handler(OS_SIGINT);
  EXPECT_EQ(os_intr_state(), OS_INTR_CAUGHT);
  // Clears the mark so that a later os_intr_jump in this process does not act on it.
  os_set_intr_state(OS_INTR_NONE);
}

TEST(Interrupt, SavedJumpBufferIsCopiedWhole) {
  jmp_buf mine;
  // A fixed byte pattern compared over the full size shows up a partial copy. The buffer is no
  // valid jump target while it holds the pattern, hence the restore at the end.
  std::memset(mine, 0xA5, sizeof mine);
  jmp_buf saved;
  std::memcpy(saved, *os_intr_jmpbuf(), sizeof saved);
  os_set_intr_jmpbuf(mine);
  EXPECT_EQ(std::memcmp(*os_intr_jmpbuf(), mine, sizeof(jmp_buf)), 0);
  os_set_intr_jmpbuf(saved);
}

// -1 is neither flag value, so it shows that the converter never ran.
int g_seen_protected = -1;
int getc_checking_flag(FILE* stream) {
  g_seen_protected = os_in_protected_call();
  int c = std::fgetc(stream);
  return c == EOF ? -1 : c;
}

TEST(Interrupt, ProtectedCallReadsThroughTheConverter) {
  os_install_upcalls({.file_getc = getc_checking_flag});
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fputc('q', f);
  // A stream open for update needs a reposition between writing and reading.
  std::rewind(f);
  EXPECT_EQ(os_protected_call(f), 'q');
  EXPECT_EQ(g_seen_protected, 1);
  EXPECT_EQ(os_in_protected_call(), 0);
  EXPECT_EQ(os_protected_call(f), -1);
  std::fclose(f);
  os_test_reset_upcalls();
}

TEST(Alarm, PostsOneMessageToTheArmingThread) {
  uint32_t msg = 0;
  uintptr_t param = 0;
  // Empties the queue first, so that the checks below see only what the alarm posts.
  while (pw_peek_message(&msg, &param, true, 0)) {
  }
  ASSERT_EQ(os_alarm(0), 1);
  ASSERT_TRUE(pw_peek_message(&msg, &param, true, 10000));
  EXPECT_EQ(msg, PW_WM_USER);
  EXPECT_EQ(param, 4u);
  // The peek above removed the message, so a hit here would be a second post for one alarm.
  EXPECT_FALSE(pw_peek_message(&msg, &param, true, 200));

  ASSERT_EQ(os_alarm(1), 1);
  ASSERT_TRUE(pw_peek_message(&msg, &param, true, 20000));
  EXPECT_EQ(param, 4u);
  EXPECT_FALSE(pw_peek_message(&msg, &param, true, 200));
}

TEST(Alarm, PostSignal) {
  uint32_t msg = 0;
  uintptr_t param = 0;
  EXPECT_EQ(os_post_signal(pw_thread_id(), 13), 0);
  ASSERT_TRUE(pw_peek_message(&msg, &param, true, 1000));
  EXPECT_EQ(msg, PW_WM_USER);
  EXPECT_EQ(param, 13u);
  // Cleared so that OS_ESRCH below can only come from the failing call.
  os_errno = 0;
  EXPECT_EQ(os_post_signal(-7, 2), -1);
  EXPECT_EQ(os_errno, OS_ESRCH);
}

// The first context of a process, in a process of its own.
int g_nested_seen = 0;
int g_trace_seen = 0;
// Runs inside the first os_context_get, notes whether a nested call already gets a context, then
// makes the start-up fail.
int failing_locale() {
  g_nested_seen = os_context_get() != nullptr;
  return -1;
}
void trace_start_probe() { g_trace_seen = os_context_get() != nullptr; }

void first_context_with_failing_locale() {
  os_install_upcalls({.locale_ensure_init = failing_locale, .trace_start = trace_start_probe});
  os_context* first = os_context_get();
  os_context* second = os_context_get();
  // Exit code 6, for example, is 2 + 4: the second call gave no context and neither did the nested
  // one.
  int code = 0;
  if (first != nullptr) code |= 1;
  if (second == nullptr) code |= 2;
  if (!g_nested_seen) code |= 4;
  if (!g_trace_seen) code |= 8;
  if (os_context_status() != 0) code |= 16;
  // _Exit skips the normal shutdown and need not flush the streams.
  std::fflush(nullptr);
  std::_Exit(code);
}

TEST(ContextDeathTest, FirstCallFailsWithTheLocaleThenSucceeds) {
  // This style starts the test program afresh for the child, so no earlier test has made a context
  // there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(first_context_with_failing_locale(), ::testing::ExitedWithCode(0), "");
}

// The locale start-up reads the environment inside the first context call.
std::string g_nested_dbpath;
int locale_reading_environment() {
  const char* v = qvn_getenv("DBPATH");
  g_nested_dbpath = v != nullptr ? v : "<null>";
  return -1;
}

void environment_during_failing_first_context() {
  unsetenv("DBPATH");
  os_install_upcalls({.locale_ensure_init = locale_reading_environment});
  const char* outer = qvn_getenv("DBPATH");
  int code = 0;
  if (g_nested_dbpath != ".") code |= 1;
  if (outer == nullptr || std::string(outer) != ".") code |= 2;
  std::_Exit(code);
}

void environment_retried_after_failing_first_context() {
  unsetenv("DBPATH");
  os_install_upcalls({.locale_ensure_init = failing_locale});
  const char* first = qvn_getenv("DBPATH");  // no table yet: as for an unknown name
  // Saved at once, because the second lookup may overwrite the status.
  int first_status = env_status;
  const char* second = qvn_getenv("DBPATH");
  int code = 0;
  if (first != nullptr || first_status != ENV_UNKNOWN_NAME) code |= 1;
  if (second == nullptr || std::string(second) != ".") code |= 2;
  std::_Exit(code);
}

TEST(ContextDeathTest, NestedEnvironmentReadDuringTheFirstCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(environment_during_failing_first_context(), ::testing::ExitedWithCode(0), "");
}

TEST(ContextDeathTest, EnvironmentTableIsRetriedAfterAFailedBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(environment_retried_after_failing_first_context(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
