// SIGINT in menu mode: the handler only records it; the menu loops take it
// as the interrupt key and the statement runs stop at their next check.
// While statements run, the interrupt key typed raises SIGINT, which also
// asks the server to end the request it is running.
#include <csignal>

#include "oslib/oslib.h"
#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/sqltool.h"

namespace {
volatile std::sig_atomic_t interrupted = 0;
struct sigaction previous {};
bool caught = false;
bool statements_running = false;

void note_interrupt(int) { interrupted = 1; }

void note_statement_interrupt(int) {
  interrupted = 1;
  os_set_intr_state(OS_INTR_CAUGHT);
  if (sqli_busy() != 0) sqli_interrupt();
}

void set_handler(void (*handler)(int)) {
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  sigaction(SIGINT, &act, nullptr);
}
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

menu_statement_interrupt::menu_statement_interrupt() {
  if (!caught || statements_running) return;  // the outermost run holds it
  statements_running = true;
  active = true;
  set_handler(note_statement_interrupt);
  scr_watch_interrupt_key(1);
}

menu_statement_interrupt::~menu_statement_interrupt() {
  if (!active) return;
  statements_running = false;
  scr_watch_interrupt_key(0);
  set_handler(note_interrupt);
  // The statements took the interrupt: it is no key for the menu.
  interrupted = 0;
  os_set_intr_state(OS_INTR_NONE);
}
