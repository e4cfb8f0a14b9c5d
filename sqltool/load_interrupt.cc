// SIGINT during LOAD and UNLOAD in a batch run: a flag instead of the default
// action until the statement has cleaned up, then the default action.
#include <csignal>

#include "oslib/oslib.h"
#include "sqltool/load_format.h"
#include "sqltool/sqltool.h"

namespace {
volatile std::sig_atomic_t sigint_caught = 0;
struct sigaction previous {};

void note_sigint(int) { sigint_caught = 1; }
}  // namespace

load_interrupt_catch::load_interrupt_catch() {
  sigint_caught = 0;
  if (session.menu_mode) return;
  struct sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction act {};
  act.sa_handler = note_sigint;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  installed = sigaction(SIGINT, &act, &previous) == 0;
}

load_interrupt_catch::~load_interrupt_catch() {
  if (!installed) return;
  sigaction(SIGINT, &previous, nullptr);
  if (sigint_caught) {
    flush_standard(stdout);
    std::raise(SIGINT);
  }
}

bool load_interrupted() {
  return sigint_caught != 0 || os_intr_state() == OS_INTR_CAUGHT || menu_interrupt_pending() != 0;
}
