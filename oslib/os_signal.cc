// Emulated signals: a table of handlers that nothing delivers, and the
// interrupt handler with its jump.
#include <csignal>

#include "oslib/oslib.h"

namespace {

os_sig_handler g_signal_table[OS_NSIG];

}  // namespace

void os_sig_default_handler(int) {}
void os_sig_ignore_handler(int) {}

os_sig_handler os_signal(int sig, os_sig_handler handler) {
  if (sig <= 0 || sig >= OS_NSIG) return nullptr;
  if (handler == OS_SIG_DFL) {
    handler = os_sig_default_handler;
  } else if (handler == OS_SIG_IGN) {
    handler = os_sig_ignore_handler;
  }
  os_sig_handler previous = g_signal_table[sig];
  g_signal_table[sig] = handler;
  return previous;
}

void os_sigint_handler(int) {
  os_signal(OS_SIGINT, os_sigint_handler);
  os_set_intr_state(OS_INTR_CAUGHT);
  if (os_in_protected_call() == 1) {
    os_set_protected(0);
    os_intr_jump();
  }
}

void os_catch_intr() {
  if (os_context* ctx = os_context_get()) {
    ctx->intr_armed = 1;
    ctx->intr_state = OS_INTR_NONE;
  }
  // The probe answers the stored built-in handler, never the mark itself, so
  // the handler is always registered.
  if (os_signal(OS_SIGINT, OS_SIG_IGN) != OS_SIG_IGN) os_signal(OS_SIGINT, os_sigint_handler);
}

void os_ignore_sigpipe() {
  static const bool done = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}
