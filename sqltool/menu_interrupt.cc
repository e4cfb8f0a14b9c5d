// SIGINT in menu mode: the handler only records it; the menu loops take it
// as the interrupt key and the statement runs stop at their next check.
#include <csignal>

#include "screen/screen.h"
#include "sqltool/sqltool.h"

namespace {
volatile std::sig_atomic_t interrupted = 0;
struct sigaction previous {};
bool caught = false;

void note_interrupt(int) { interrupted = 1; }
}  // namespace

void menu_interrupt_catch() {
  if (caught) return;
  interrupted = 0;
  struct sigaction act {};
  act.sa_handler = note_interrupt;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  caught = sigaction(SIGINT, &act, &previous) == 0;
}

void menu_interrupt_release() {
  if (!caught) return;
  sigaction(SIGINT, &previous, nullptr);
  caught = false;
  interrupted = 0;
}

int menu_interrupt_pending() { return interrupted != 0; }

int menu_interrupt_take() {
  if (!interrupted) return 0;
  interrupted = 0;
  return 1;
}
