// Processes: start with or without a shell, wait, exit codes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"

extern char** environ;

namespace {

// status is the raw wait status and means nothing until reaped is true. After that the system may
// reuse pid, so it must not be waited for again.
struct pw_process {
  pid_t pid;
  bool reaped;
  int status;
};

void reap_if_ended(pw_process* p) {
  if (p->reaped) return;
  int status = 0;
  if (waitpid(p->pid, &status, WNOHANG) == p->pid) {
    p->reaped = true;
    p->status = status;
  }
}

// Closing the handle of a running child neither waits for it nor ends it; only one that has
// already ended is reaped here.
void destroy_process(void* object) {
  auto* p = static_cast<pw_process*>(object);
  reap_if_ended(p);
  delete p;
}

// Children start with the default dispositions for the signals this process
// may ignore (interrupt and quit while it waits, broken pipe always) and an
// empty signal mask.
struct spawn_attributes {
  posix_spawnattr_t attr;
  spawn_attributes() {
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the spawn would ignore the signal set and the mask stored above.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~spawn_attributes() { posix_spawnattr_destroy(&attr); }
  // A copy would make two destructors destroy the same attributes.
  spawn_attributes(const spawn_attributes&) = delete;
  spawn_attributes& operator=(const spawn_attributes&) = delete;
};

// Returns a process handle, or 0 with the last error set. argv points into the strings of args, so
// these must stay unchanged until the spawn returns.
intptr_t start(const char* program, bool search_path, std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  spawn_attributes sa;
  pid_t pid = -1;
  int rc = search_path ? posix_spawnp(&pid, program, nullptr, &sa.attr, argv.data(), environ)
                       : posix_spawn(&pid, program, nullptr, &sa.attr, argv.data(), environ);
  // The spawn functions return the error number instead of setting errno, so rc is what gets
  // translated.
  if (rc != 0) {
    pw_set_last_error_from_errno(rc);
    return 0;
  }
  return pw_handle_add(PW_HANDLE_PROCESS, new pw_process{pid, false, 0}, destroy_process);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void sleep_milliseconds(long ms) {
  // For example, 1500 ms becomes 1 s and 500000000 ns.
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the remaining time in ts, so the next round sleeps just the
  // rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

intptr_t pw_spawn_shell(const char* line) {
  std::vector<std::string> args{"sh", "-c", line != nullptr ? line : ""};
  // The whole line is one argument after -c, so the shell alone splits and expands it.
  return start("/bin/sh", false, args);
}

std::vector<std::string> pw_split_command_line(const char* line) {
  std::vector<std::string> args;
  if (line == nullptr) return args;
  const char* p = line;
  while (is_blank(*p)) ++p;
  if (*p == '\0') return args;
  // The program name: no backslash rules.
  std::string program;
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') program += *p++;
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && !is_blank(*p)) program += *p++;
  }
  args.push_back(program);
  for (;;) {
    while (is_blank(*p)) ++p;
    if (*p == '\0') break;
    std::string arg;
    // Quotes may open and close inside an argument: a"b c"d gives the single argument ab cd. A
    // bare "" still gives an empty argument, because arg is added even when nothing was put in it.
    bool quoted = false;
    while (*p != '\0' && (quoted || !is_blank(*p))) {
      if (*p == '\\') {
        // Backslashes are special only before a quote. There each pair gives one backslash, and an
        // odd one left over makes the quote literal: three of them and a quote give one backslash
        // and a quote. After an even run the quote is left for the next round, where it opens or
        // closes quoting.
        std::size_t n = 0;
        while (*p == '\\') ++n, ++p;
        if (*p == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) arg += *p++;
        } else {
          arg.append(n, '\\');
        }
      } else if (*p == '"') {
        // Inside quotes a doubled quote stands for one quote, and quoting goes on.
        if (quoted && p[1] == '"') {
          arg += '"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        arg += *p++;
      }
    }
    args.push_back(arg);
  }
  return args;
}

intptr_t pw_create_process(const char* command_line) {
  std::vector<std::string> args = pw_split_command_line(command_line);
  // A line that starts with "" has arguments but an empty program name, so both cases are tested.
  if (args.empty() || args[0].empty()) {
    pw_set_last_error(PW_ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string program = args[0];
  return start(program.c_str(), true, args);
}

uint32_t pw_wait_object(intptr_t handle, uint32_t milliseconds) {
  auto* p = static_cast<pw_process*>(pw_handle_object(handle, PW_HANDLE_PROCESS));
  if (p == nullptr) return PW_WAIT_FAILED;
  // The status was collected earlier, so repeated waits succeed at once; another waitpid would
  // fail for want of a child.
  if (p->reaped) return PW_WAIT_OBJECT_0;
  if (milliseconds == PW_INFINITE) {
    int status = 0;
    pid_t r;
    while ((r = waitpid(p->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != p->pid) {
      pw_set_last_error_from_errno(errno);
      return PW_WAIT_FAILED;
    }
    p->reaped = true;
    p->status = status;
    return PW_WAIT_OBJECT_0;
  }
  uint32_t waited = 0;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(p->pid, &status, WNOHANG);
    if (r == p->pid) {
      p->reaped = true;
      p->status = status;
      return PW_WAIT_OBJECT_0;
    }
    if (r < 0 && errno != EINTR) {
      pw_set_last_error_from_errno(errno);
      return PW_WAIT_FAILED;
    }
    // The test follows the poll, so a limit of 0 looks once without sleeping, and the last sleep
    // is still followed by a poll. A limit of 25 sleeps 10, 10 and 5 ms. The count adds up the
    // sleeps asked for, not measured time.
    if (waited >= milliseconds) return PW_WAIT_TIMEOUT;
    uint32_t step = milliseconds - waited < 10 ? milliseconds - waited : 10;
    sleep_milliseconds(step);
    waited += step;
  }
}

bool pw_process_exit_code(intptr_t handle, uint32_t* code) {
  auto* p = static_cast<pw_process*>(pw_handle_object(handle, PW_HANDLE_PROCESS));
  if (p == nullptr) return false;
  reap_if_ended(p);
  // A child ended by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137, the
  // same as a plain exit with 137.
  if (!p->reaped) {
    *code = PW_STILL_ACTIVE;
  } else if (WIFEXITED(p->status)) {
    *code = static_cast<uint32_t>(WEXITSTATUS(p->status));
  } else {
    *code = 128u + static_cast<uint32_t>(WTERMSIG(p->status));
  }
  return true;
}

int32_t pw_process_id(intptr_t handle) {
  auto* p = static_cast<pw_process*>(pw_handle_object(handle, PW_HANDLE_PROCESS));
  return p == nullptr ? -1 : static_cast<int32_t>(p->pid);
}
