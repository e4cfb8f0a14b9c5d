// Debug dump settings from QUORVANEASFDBG.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "netassoc/asf_assoc.h"
#include "oslib/oslib.h"
#include "platform/platform.h"

namespace {

// Reads the debug settings from an environment variable: letters switch bits on, and text after a
// colon names the output file. A bad letter or a file that cannot be opened leads back to the
// reset, which drops the bits set so far and returns the stream to stderr. The stream is therefore
// usable after a failed init too, provided the state pointer was not null.
void reset(asf_dbg_state* g) {
  asf_dbg_close(g);
  g->categories = 0;
  g->options = 0;
  g->stream = stderr;
}

}  // namespace

void asf_dbg_close(asf_dbg_state* g) {
  if (g && g->stream && g->stream != stderr) std::fclose(g->stream);
  if (g) g->stream = stderr;
}

int asf_dbg_init(asf_dbg_state* g) {
  if (g == nullptr) return -1;
  // The state may arrive uninitialised; a null stream keeps the reset from closing a garbage
  // pointer.
  g->stream = nullptr;
  reset(g);
  const char* v = qvn_getenv("QUORVANEASFDBG");
  if (v == nullptr) return 0;
  const char* c = v;
  for (; *c != '\0' && *c != ':'; ++c) {
    switch (*c) {
      case 'A':
        // The union of the four single categories: 1 | 2 | 4 | 0x10.
        g->categories |= 0x17;
        break;
      case 'C':
        g->categories |= 2;
        break;
      case 'E':
        g->categories |= 1;
        break;
      case 'O':
        g->categories |= 4;
        break;
      case 'S':
        g->categories |= 0x10;
        break;
      case 'l':
        g->options |= 2;
        break;
      case 't':
        g->options |= 4;
        break;
      default:
        std::fprintf(stderr, "Error: invalid option or category - %c \n", *c);
        reset(g);
        return -1;
    }
  }
  if (*c != ':' || c[1] == '\0') return 0;
  const char* name = c + 1;
  int fd = pw_open_private_output(name, false);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (f == nullptr) {
    // A failed fdopen leaves the descriptor open, so it is closed here.
    if (fd >= 0) ::close(fd);
    std::fprintf(stderr, "Error: can't open file - %s\n", name);
    reset(g);
    return -1;
  }
  g->stream = f;
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  char when[64];
  asctime_r(&tmv, when);
  std::fprintf(f, "%s  %s\n", "ASF Debug Dump", "version 6.0");
  // asctime_r ends its text with a newline, so the format has none.
  std::fprintf(f, "Dump created on: %s", when);
  std::fprintf(f, "QUORVANEASFDBG = %s\n\n", v);
  std::fflush(f);
  return 0;
}
