// The console on the terminal of standard input and output: terminfo for
// every capability, termios for the modes, and the terminal's modes put back
// on every way out of screen mode (cooked, exit, a fatal signal).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "platform/pw_console.h"

// Last: terminfo's header defines the capability names as macros.
#include <term.h>

namespace {

struct capabilities {
  const char* cup;
  const char* clr;
  const char* smso;
  const char* rmso;
  const char* sgr0;
  const char* bel;
  const char* tsl;
  const char* fsl;
};

capabilities caps;
bool opened = false;
volatile std::sig_atomic_t in_raw = 0;
struct termios saved_modes;

// What a fatal signal writes before the modes go back: the normal attribute.
char restore_bytes[64];
std::size_t restore_length = 0;

unsigned char out_buffer[4096];
std::size_t out_length = 0;

unsigned char in_buffer[64];
std::size_t in_next = 0;
std::size_t in_length = 0;
pw_key_decoder decoder;

// The watch for the interrupt key: a thread that reads the terminal between
// key reads while screen mode is on. Only it touches typed while it runs.
struct key_watch {
  bool wanted = false;
  bool running = false;
  std::thread thread;
  int wake[2] = {-1, -1};
  pthread_t owner{};
  std::string typed;  // the other keys it read, for the next key reads
};
key_watch watch;

void watch_loop() {
  for (;;) {
    struct pollfd p[2] = {{0, POLLIN, 0}, {watch.wake[0], POLLIN, 0}};
    int r = poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || p[1].revents != 0 || (p[0].revents & POLLIN) == 0) return;
    unsigned char bytes[64];
    ssize_t n = read(0, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;  // the terminal is gone: the key reads find out
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == 0x03)
        pthread_kill(watch.owner, SIGINT);
      else
        watch.typed.push_back(static_cast<char>(bytes[i]));
    }
  }
}

void watch_start() {
  if (!watch.wanted || watch.running || !in_raw) return;
  if (pipe2(watch.wake, O_CLOEXEC) != 0) return;
  // The thread takes no signal: they stay with the program's own threads.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    watch.thread = std::thread(watch_loop);
    watch.running = true;
  } catch (const std::system_error&) {
    close(watch.wake[0]);
    close(watch.wake[1]);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void watch_stop() {
  if (!watch.running) return;
  char b = 0;
  while (write(watch.wake[1], &b, 1) < 0 && errno == EINTR) {
  }
  watch.thread.join();
  close(watch.wake[0]);
  close(watch.wake[1]);
  watch.running = false;
}

const char* capability(const char* name) {
  char* s = tigetstr(name);
  return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

// A terminal that is gone takes no more output: a failed write is dropped.
void write_out(const void* data, std::size_t n) { pw_write_all(1, data, n); }

void flush_output() {
  std::fflush(stdout);
  write_out(out_buffer, out_length);
  out_length = 0;
}

void put_byte(unsigned char byte) {
  if (out_length == sizeof out_buffer) flush_output();
  out_buffer[out_length++] = byte;
}

int put_char(int c) {
  put_byte(static_cast<unsigned char>(c));
  return c;
}

void send(const char* s) {
  if (s != nullptr) tputs(s, 1, put_char);
}

// Collects a capability's bytes (padding dropped) for the signal handler.
int collect_restore_byte(int c) {
  if (restore_length < sizeof restore_bytes) restore_bytes[restore_length++] = static_cast<char>(c);
  return c;
}

void restore_modes() {
  if (!in_raw) return;
  write_out(out_buffer, out_length);
  out_length = 0;
  write_out(restore_bytes, restore_length);
  tcsetattr(0, TCSADRAIN, &saved_modes);
  in_raw = 0;
}

void restore_at_exit() {
  watch_stop();
  restore_modes();
}

void restore_on_signal(int sig) {
  // Only async-signal-safe calls: write and tcsetattr.
  if (in_raw) {
    write_out(restore_bytes, restore_length);
    tcsetattr(0, TCSANOW, &saved_modes);
    in_raw = 0;
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Signals whose default action ends the process restore the terminal first;
// signals that are ignored or handled by someone else are left alone.
void catch_fatal_signals() {
  const int signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
  for (int sig : signals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction act {};
    act.sa_handler = restore_on_signal;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

// A change of the terminal's size comes as a byte on this pipe, written by
// the SIGWINCH handler and looked at while a key is awaited.
int resize_pipe[2] = {-1, -1};
bool resized_to_fit = false;

void note_resize(int) {
  int saved = errno;
  if (resize_pipe[1] >= 0 && write(resize_pipe[1], "", 1) < 0) {
    // A full pipe already holds a resize to be looked at.
  }
  errno = saved;
}

void watch_resizes() {
  if (resize_pipe[0] >= 0 || pipe2(resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction act {};
  act.sa_handler = note_resize;
  act.sa_flags = SA_RESTART;
  sigemptyset(&act.sa_mask);
  sigaction(SIGWINCH, &act, nullptr);
}

// True when the terminal tells its size and it is smaller than the screen.
bool terminal_too_small(struct winsize* ws) {
  return ioctl(1, TIOCGWINSZ, ws) == 0 && ws->ws_row != 0 && ws->ws_col != 0 &&
         (ws->ws_row < PW_CONSOLE_ROWS || ws->ws_col < PW_CONSOLE_COLUMNS);
}

// Empties the resize pipe: true when the terminal now holds the screen.
bool take_resize() {
  char bytes[32];
  while (read(resize_pipe[0], bytes, sizeof bytes) > 0) {
  }
  struct winsize ws {};
  return !terminal_too_small(&ws);
}

void fail(char* why, std::size_t size, const char* text) {
  if (size > 0) std::snprintf(why, size, "%s", text);
}

int terminal_open(char* why, std::size_t why_size) {
  fail(why, why_size, "");
  if (!isatty(0) || !isatty(1)) return 0;
  if (!opened) {
    int err = 0;
    if (setupterm(nullptr, 1, &err) != 0) {
      const char* term = std::getenv("TERM");
      char text[160];
      std::snprintf(text, sizeof text, "the terminal type \"%s\" is not known",
                    term != nullptr ? term : "");
      fail(why, why_size, text);
      return 0;
    }
    caps.cup = capability("cup");
    caps.clr = capability("clear");
    caps.smso = capability("smso");
    caps.rmso = capability("rmso");
    caps.sgr0 = capability("sgr0");
    caps.bel = capability("bel");
    if (tigetflag("hs") > 0) {
      caps.tsl = capability("tsl");
      caps.fsl = capability("fsl");
    }
    if (caps.rmso == nullptr) caps.rmso = caps.sgr0;
    if (caps.cup == nullptr || caps.clr == nullptr) {
      fail(why, why_size, "the terminal cannot place the cursor or clear the screen");
      return 0;
    }
    restore_length = 0;
    const char* normal = caps.sgr0 != nullptr ? caps.sgr0 : caps.rmso;
    if (normal != nullptr) tputs(normal, 1, collect_restore_byte);
    pw_key_decoder_add(&decoder, capability("kcuu1"), PW_VK_UP);
    pw_key_decoder_add(&decoder, capability("kcud1"), PW_VK_DOWN);
    pw_key_decoder_add(&decoder, capability("kcub1"), PW_VK_LEFT);
    pw_key_decoder_add(&decoder, capability("kcuf1"), PW_VK_RIGHT);
    pw_key_decoder_add(&decoder, capability("kbs"), PW_VK_BACK);
    const char* other_keys[] = {"khome", "kend",  "kich1", "kdch1", "knp",  "kpp",
                                "kcbt",  "kf1",   "kf2",   "kf3",   "kf4",  "kf5",
                                "kf6",   "kf7",   "kf8",   "kf9",   "kf10", "kf11",
                                "kf12"};
    for (const char* name : other_keys) {
      const char* s = capability(name);
      if (s != nullptr && std::strlen(s) > 1) pw_key_decoder_add(&decoder, s, PW_VK_NONE);
    }
    std::atexit(restore_at_exit);
  }
  struct winsize ws {};
  if (terminal_too_small(&ws)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the terminal has %d lines and %d columns; the screen needs %d lines and %d "
                  "columns",
                  ws.ws_row, ws.ws_col, PW_CONSOLE_ROWS, PW_CONSOLE_COLUMNS);
    fail(why, why_size, text);
    return 0;
  }
  if (!in_raw && tcgetattr(0, &saved_modes) != 0) return 0;
  opened = true;
  catch_fatal_signals();
  watch_resizes();
  return 1;
}

void terminal_raw() {
  if (!opened || in_raw) return;
  struct termios modes = saved_modes;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  in_raw = tcsetattr(0, TCSADRAIN, &modes) == 0 ? 1 : 0;
  watch_start();
}

void terminal_cooked() {
  watch_stop();  // whatever runs now reads the terminal itself
  if (!in_raw) {
    flush_output();
    return;
  }
  flush_output();
  restore_modes();
}

void terminal_set_title(const char* title) {
  if (caps.tsl == nullptr || caps.fsl == nullptr) return;
  send(tiparm(caps.tsl, 0));
  for (const char* p = title; *p; ++p) put_byte(static_cast<unsigned char>(*p));
  send(caps.fsl);
}

void terminal_set_attribute(uint16_t attribute) {
  send(attribute == PW_ATTR_STANDOUT ? caps.smso : caps.rmso);
}

void terminal_clear() {
  send(caps.rmso);
  send(caps.clr);
}

void terminal_goto(int x, int y) { send(tiparm(caps.cup, y, x)); }

void terminal_bell() { send(caps.bel); }

// The rest of a key sequence is awaited alone; a resize meanwhile waits for
// the next key. A resize that fits ends the wait for a first byte as
// PW_KEY_GONE with resized_to_fit set.
int next_byte(void*, int timeout_ms) {
  for (;;) {
    if (in_next < in_length) return in_buffer[in_next++];
    if (!watch.typed.empty()) {
      int b = static_cast<unsigned char>(watch.typed[0]);
      watch.typed.erase(0, 1);
      return b;
    }
    struct pollfd p[2] = {{0, POLLIN, 0}, {resize_pipe[0], POLLIN, 0}};
    nfds_t watched = timeout_ms >= 0 || resize_pipe[0] < 0 ? 1 : 2;
    if (timeout_ms >= 0 || watched == 2) {
      int r = poll(p, watched, timeout_ms);
      if (r == 0) return PW_KEY_TIMEOUT;
      if (r < 0 && errno == EINTR) continue;
      if (r > 0 && watched == 2 && (p[1].revents & POLLIN)) {
        if (take_resize()) {
          resized_to_fit = true;
          return PW_KEY_GONE;
        }
        if (p[0].revents == 0) continue;
      }
    }
    ssize_t n = read(0, in_buffer, sizeof in_buffer);
    if (n > 0) {
      in_next = 0;
      in_length = static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return PW_KEY_GONE;
  }
}

int terminal_read_event(pw_key_event* event) {
  flush_output();
  watch_stop();  // a key read takes CTRL-C as its interrupt key
  int rc = pw_key_decode(&decoder, next_byte, nullptr, event);
  watch_start();
  if (rc < 0 && resized_to_fit) {
    resized_to_fit = false;
    *event = pw_key_event{1, PW_VK_RESIZED, 0};
    return 1;
  }
  return rc;
}

void terminal_watch_interrupt_key(int on) {
  watch.wanted = on != 0;
  if (!watch.wanted) {
    watch_stop();
    return;
  }
  watch.owner = pthread_self();
  watch_start();
}

}  // namespace

const pw_console_ops pw_console_terminal = {
    terminal_open,      terminal_raw,  terminal_cooked, terminal_set_title,
    terminal_set_attribute, terminal_clear, terminal_goto, put_byte,
    terminal_bell,      flush_output,  terminal_read_event, terminal_watch_interrupt_key,
};

const pw_console_ops* pw_console = &pw_console_terminal;

const char* pw_term_tparm(const char* cap, const long p[9]) {
  if (cap == nullptr) return nullptr;
  return tparm(cap, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
}
