// Password prompt on the terminal without echo.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "oslib/oslib.h"
#include "platform/platform.h"

namespace {

// One byte more than the limit, for the terminator. The result points here, so the next call wipes
// it.
char password[OS_PASSWORD_MAX + 1];

}  // namespace

char* os_getpass(const char* prompt) {
  std::memset(password, 0, sizeof password);
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Without a terminal the result is an empty string, not null.
  if (tty < 0) return password;
  termios saved{};
  bool restore = tcgetattr(tty, &saved) == 0;
  if (restore) {
    termios quiet = saved;
    // With ICANON off the terminal passes on single bytes and edits nothing, so the limit, the
    // backspace and the line end are handled in the loop below.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  if (prompt != nullptr) pw_write_all(tty, prompt, std::strlen(prompt));
  std::size_t kept = 0;
  for (;;) {
    char c = 0;
    ssize_t r = read(tty, &c, 1);
    // A signal that interrupts the read does not end the input.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || c == '\r' || c == '\n') break;
    if (c == 0x7f || c == '\b') {
      if (kept > 0) password[--kept] = '\0';
    } else if (kept < OS_PASSWORD_MAX) {
      password[kept++] = c;
    } else {
      // A key past the limit is dropped and answered with a beep.
      pw_write_all(tty, "\a", 1);
    }
  }
  pw_write_all(tty, "\n", 1);
  // Has to come before the close, or the terminal would stay without echo.
  if (restore) tcsetattr(tty, TCSAFLUSH, &saved);
  close(tty);
  return password;
}
