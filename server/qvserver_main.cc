// qvserver: the database server stand-in. It listens until SIGTERM or SIGINT;
// once it listens it writes its ready line ("qvserver ready" and the TCP
// ports), in the background after it has left the foreground.
#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "server/server.h"
#include "values/values.h"

namespace {

// The parent of a server gone to the background: it passes on the child's
// ready line and ends, or ends with 1 when the child could not start.
int wait_for_child(pid_t child, int from_child) {
  std::string line;
  char c;
  while (::read(from_child, &c, 1) == 1) line += c;
  ::close(from_child);
  if (line.empty()) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return 1;
  }
  std::string pid = std::to_string(child);
  std::printf("%sqvserver runs as process %s; stop it with: kill %s\n", line.c_str(),
              pid.c_str(), pid.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The locale files come from the installation directory; without them no
// name can be read, so the server says where it looked.
bool installation_ready(std::string* error) {
  int32_t st = locale_ensure_init();
  if (st == 0) return true;
  const char* set = std::getenv("QUORVANEDIR");
  const char* text = msg_startup_failure_text(st);
  *error = "the locale cannot start: " + std::to_string(st) + (text ? std::string(": ") + text : "") +
           " The installation directory is " + pw_quorvanedir() +
           (set && *set ? " (QUORVANEDIR)." : " (the default: QUORVANEDIR is not set).");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!pw_open_standard_descriptors()) return 1;
  // Nothing reads SQLite's memory statistics: without them its allocations
  // take no process-wide lock.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  qvs_config config;
  std::string message;
  int parsed = qvs_parse_options(argc, argv, &config, &message);
  if (parsed == 2) {
    std::fputs(message.c_str(), stdout);
    return 0;
  }
  if (parsed != 0) {
    std::fputs(message.c_str(), stderr);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGTERM, SIG_DFL);  // a stop must reach the wait below, whatever was inherited
  // Every thread leaves the stop signals to the main thread's wait.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  int ready_fd = -1;
  if (!config.foreground) {
    int p[2];
    if (::pipe(p) != 0) {
      std::perror("qvserver: pipe");
      return 1;
    }
    pid_t child = ::fork();
    if (child < 0) {
      std::perror("qvserver: fork");
      return 1;
    }
    if (child > 0) {
      ::close(p[1]);
      return wait_for_child(child, p[0]);
    }
    ::close(p[0]);
    ::setsid();
    ready_fd = p[1];
  }
  std::string error;
  qvs_server* server = installation_ready(&error) ? qvs_server_start(config, &error) : nullptr;
  if (server == nullptr) {
    std::fprintf(stderr, "qvserver: %s\n", error.c_str());
    return 1;
  }
  std::string ready = qvs_ready_line(server);
  if (ready_fd >= 0) {
    pw_write_all(ready_fd, ready.data(), ready.size());
    ::close(ready_fd);
  } else {
    std::fputs(ready.c_str(), stdout);
    std::fflush(stdout);
  }
  int sig = 0;
  while (sigwait(&stop, &sig) != 0) {
  }
  qvs_server_stop(server);
  return 0;
}
