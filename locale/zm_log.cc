// The debug log: zms.log in the current directory and a copy on stdout.
#include <cstdarg>
#include <ctime>

#include "locale/zm_internal.h"

namespace {
bool log_ready = false;
bool log_to_file = false;
bool log_to_console = false;
const char log_file_name[] = "zms.log";

// Looks at two letters only: onwards counts as on, off does not. An empty value stops at v[0], so
// v[1] is not read past the end.
bool switched_on(const char* name) {
  const char* v = __zm_ext_getenv(name);
  return v != nullptr && (v[0] == 'o' || v[0] == 'O') && (v[1] == 'n' || v[1] == 'N');
}
}  // namespace

void zm_log_init() {
  log_ready = true;
  if (switched_on("ZMSLOG")) {
    // Set before the open, so a failed open does not turn logging off; the next message tries
    // again.
    log_to_file = true;
    if (FILE* f = fopen(log_file_name, "a")) {
      time_t now = time(nullptr);
      char stamp[64] = "";
      ctime_r(&now, stamp);
      fprintf(f, "----\nZMS log started %s----\n", stamp);
      fclose(f);
    }
  }
  log_to_console = switched_on("ZMSDEBUG");
}

void zm_log_msg(const char* message) {
  if (!log_ready) zm_log_init();
  if (log_to_file) {
    if (FILE* f = fopen(log_file_name, "a")) {
      fprintf(f, "%s\n", message);
      fclose(f);
    }
  }
  if (log_to_console) {
    printf("%s: %s\n", "ZMS", message);
    fflush(stdout);
  }
}

void zm_log_printf(const char* format, ...) {
  // Before the first message the flags are undecided, so the line is formatted and zm_log_msg()
  // settles them.
  if (log_ready && !log_to_file && !log_to_console) return;
  char line[1200];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  zm_log_msg(line);
}

void zm_test_reset_log() { log_ready = log_to_file = log_to_console = false; }
