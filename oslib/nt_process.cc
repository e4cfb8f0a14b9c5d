// Processes: shell commands, waiting, handles, sleeping and exit.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oslib/oslib.h"

namespace {

const char kApiSource[] = "r:\\oslib\\nt_api";

}  // namespace

// Joins command and arguments with one space into a shell line, after dropping a leading "exec ":
// "exec printf" with "a b" becomes "printf a b". A null for either counts as empty. A failed start
// is reported here and gives 0; otherwise the caller must close the handle.
intptr_t os_spawn(const char* command, const char* arguments, int32_t console_mode) {
  (void)console_mode;  // the child always shares this terminal
  if (command == nullptr) command = "";
  if (std::strncmp(command, "exec ", 5) == 0) command += 5;
  std::string line = command;
  line += ' ';
  if (arguments != nullptr) line += arguments;
  intptr_t process = pw_spawn_shell(line.c_str());
  if (process == 0) pw_report("Create Process Failed", pw_last_error(), kApiSource, 1150);
  return process;
}

int32_t os_system(const char* command) {
  // As system(3): a Ctrl-C or Ctrl-\ meant for the command must not end us.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {};
  struct sigaction old_quit {};
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  int32_t result = 1;
  intptr_t process = os_spawn(command, nullptr, 0);
  if (process != 0) {
    // The command's exit status is not looked at: 0 means it started and the wait succeeded, 1
    // that one of these failed.
    if (pw_wait_object(process, PW_INFINITE) == PW_WAIT_OBJECT_0) result = 0;
    pw_close_handle(process);
  }
  // Reached on both paths, so a command that failed to start also leaves the caller's handlers as
  // they were.
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

uint32_t nt_wait_object(intptr_t handle, uint32_t milliseconds) {
  return pw_wait_object(handle, milliseconds);
}

int32_t nt_close_handle(intptr_t handle) { return pw_close_handle(handle) ? 1 : 0; }

void os_sleep(int32_t seconds) {
  // Widened before multiplying: 3,000,000 seconds are 3,000,000,000 ms, too much for 32 bits. Zero
  // and negative values return at once.
  if (seconds > 0) pw_clock()->sleep_ms(static_cast<int64_t>(seconds) * 1000);
}

// Just the low eight bits of the status reach the parent, so -1 arrives as 255.
[[noreturn]] void os_exit(int32_t status) {
  os_thread_cleanup();
  std::fflush(nullptr);
  std::exit(status);
}
