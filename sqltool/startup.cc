// Program entry: the start-up order, the environment, the options, the text
// loading, the signal handlers and the hand-over to a driver.
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/messages.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_handlers.h"
#include "sqltool/tool_testing.h"
#include "values/values.h"

namespace {
int stdin_terminal_answer = -1;  // 1 or 0 forced by a test; -1 asks the system

// Handed to setvbuf in tool_main, so it has static storage: stdout goes on using it until the
// process ends.
char stdout_buffer[512];
// Set after the first successful load, so a later init_tool_state call in the same process resets
// the session without loading the texts again.
bool ui_files_loaded = false;
bool screen_on = false;  // between run_menus's screen start and end_menu_mode

// Set by a signal handler that abandons the run; a handler never jumps, so
// the readers stop at the next statement and the run ends with -1 after
// end_menu_mode.
volatile int tool_jump_requested = 0;

const char* env_or(const char* name, const char* fallback) {
  const char* value = qvn_getenv(name);
  return value ? value : fallback;
}

// The old disposition can only be learned by setting a new one, so the signal is ignored first and
// the handler goes in afterwards. A signal that was already ignored when the program started, as
// nohup does for the hangup, stays ignored.
void register_unless_ignored(int sig, os_sig_handler handler) {
  os_sig_handler previous = os_signal(sig, OS_SIG_IGN);
  if (previous != os_sig_ignore_handler) os_signal(sig, handler);
}
}  // namespace

int tool_stdin_is_terminal() {
  return stdin_terminal_answer >= 0 ? stdin_terminal_answer : isatty(0);
}

void tool_test_force_stdin_terminal(int answer) { stdin_terminal_answer = answer; }

void read_environment() {
  session.print_command = env_or("DBPRINT", "lpr");
  session.command_path = env_or("DBPATH", "");
  session.temp_dir = nullptr;
  // The first variable that is set wins: with TEMP=/a and DBTEMP=/b the directory is /a. With none
  // set it stays null and run_menus falls back to /tmp.
  for (const char* name : {"TMP", "TEMP", "DBTEMP"}) {
    if (const char* value = qvn_getenv(name)) {
      session.temp_dir = value;
      break;
    }
  }
  // Only the presence of these two variables counts, not their value, and they only turn a setting
  // on.
  if (qvn_getenv("DBANSIWARN")) session.ansi_warn = 1;
  if (qvn_getenv("DALVQNOIGN")) session.stop_at_first_error = 1;
  session.field_delimiter = env_or("DBDELIMITER", "|");
  if (const char* mask = std::getenv("DBFLTMASK")) {
    char* end = nullptr;
    long value = std::strtol(mask, &end, 10);
    // The whole text must be a non-negative number that fits 32 bits: "4" is used, while "", "4x"
    // and "-1" leave the setting alone.
    if (end != mask && *end == '\0' && value >= 0 && value <= 0x7fffffff)
      value_set_float_places(static_cast<int32_t>(value));
  }
  // The work temporary file is made when menu mode starts (run_menus): it
  // is created at once (exclusively), and batch mode never uses it.
}

// Options are matched once each in the fixed order -e, -ansi, -X, then a database, then a
// keystroke script or files. Order matters: in "-ansi -e" the test for -e has already passed, so
// "-e" is taken as the keystroke script "e".
int parse_options(int argc, char** argv, const char** database, int* file_count, char*** files) {
  session.menu_mode = 1;
  session.keystroke_script = nullptr;
  session.first_answer = nullptr;
  *database = nullptr;
  *file_count = 0;
  *files = nullptr;
  int i = 1;
  auto next_is = [&](const char* option) { return i < argc && std::strcmp(argv[i], option) == 0; };
  if (next_is("-e")) {
    session.echo_input = 1;
    ++i;
  }
  if (next_is("-ansi")) {
    session.ansi_warn = 1;
    sqli_reset_ansiwarn();
    ++i;
  }
  if (next_is("-X")) {
    session.hex_escapes = 1;
    ++i;
  }
  // A lone "-" fills the database position without naming one, so that files can follow; run_menus
  // skips such a name.
  if (i < argc && (argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)) *database = argv[i++];
  // The script points into argv and is converted in place, so argv must outlive the session's use
  // of it. One following argument is kept as the first answer and the rest are not looked at.
  if (i < argc && argv[i][0] == '-' && argv[i][1] != '\0') {
    char* script = argv[i] + 1;
    rt_downshift(script);
    session.keystroke_script = script;
    if (i + 1 < argc) session.first_answer = argv[i + 1];
    return 0;
  }
  // Nothing left to run and a terminal on standard input means menus. Otherwise it is batch mode:
  // "stores a.sql b.sql" gives database "stores" and two files, and piped input gives a file count
  // of 0.
  if (i >= argc && tool_stdin_is_terminal()) return 0;
  session.menu_mode = 0;
  *file_count = argc - i;
  *files = argv + i;
  return 0;
}

int init_tool_state() {
  session.current_server[0] = '\0';
  session.current_database[0] = '\0';
  session.command_file_used = 0;
  session.connection_state = 0;
  env_nls_tables_init();
  sqli_set_deferred_prepare(0);
  sqli_set_autofree(nullptr, 2);
  if (ui_files_loaded) return 0;
  int32_t failed = load_ui_files();
  if (failed != 0) {
    // For MSG_MENU_FILE_ERROR no message line is built here, only the closing newline is written.
    if (failed != MSG_MENU_FILE_ERROR) {
      char line[512];
      tool_format(line, sizeof line, msg_builtin_unknown_number, {msg_arg_int(failed)});
      std::fputs(line, stdout);
      // The empty test comes first, since an empty line has no last character to look at.
      if (line[0] == '\0' || line[std::strlen(line) - 1] != '\n') std::fputc('\n', stdout);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 1;
  }
  ui_files_loaded = true;
  return 0;
}

int run_menus(const char* database) {
  // screen_on is still false on this path, so end_menu_mode would not close the screen and scr_end
  // is called directly.
  if (!scr_start()) {
    std::fputs(ui_text(MSG_SCREEN_START_FAILED), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    scr_end();
    return 1;
  }
  screen_on = true;
  menu_interrupt_catch();
  scr_tool.clear_message_lines = clear_message_lines;
  help_set_menu(tool_menu(MENU_HELP));
  // On failure the name is left empty, which tells end_menu_mode that there is no file to remove.
  if (!os_mktemp_in(session.temp_dir ? session.temp_dir : "/tmp", "rsqXXXXX",
                    session.work_temp_file, sizeof session.work_temp_file))
    session.work_temp_file[0] = '\0';
  if (database && database[0] != '-') open_database(database);
  main_menu();
  close_if_connected();
  end_menu_mode();
  return 0;
}

// May be called repeatedly, from run_menus, tool_main and the terminate handler: the flag and the
// file name are cleared as they are dealt with, so a second call does nothing.
void end_menu_mode() {
  if (screen_on) {
    if (tool_output.message_lines_in_use) win_move(stdscr, LINES - 2, 0);
    win_clear(stdscr);
    win_refresh(stdscr);
  }
  if (session.work_temp_file[0]) {
    unlink(session.work_temp_file);
    session.work_temp_file[0] = '\0';
  }
  if (screen_on) {
    screen_on = false;
    menu_interrupt_release();
    if (tool_output.message_lines_in_use) std::fputc('\n', stdout);
    scr_end();
  }
}

// The signal is ignored while the handler works, so a second one cannot nest, and the handler is
// put back before the protected-read check.
void interrupt_handler(int sig) {
  os_signal(sig, OS_SIG_IGN);
  // The interrupt is recorded for the tool itself when the client library did not take it or had
  // no request running.
  if (sqli_interrupt() != 0 || !sqli_busy()) os_set_intr_state(OS_INTR_CAUGHT);
  os_signal(sig, interrupt_handler);
  if (os_in_protected_call() > 0) {
    // Interrupted inside a protected read: the reading loop abandons the run
    // (it ends with -1); the handler does not jump out.
    os_set_protected(0);
    os_set_intr_state(OS_INTR_NONE);
    tool_jump_requested = 1;
  }
}

// os_exit does not return to run_menus, so the screen and the temporary file are dealt with here
// first.
void terminate_handler(int) {
  end_menu_mode();
  ntsec_term();
  os_exit(1);
}

void broken_connection_handler(int sig) {
  // The association broke: the connection is aborted, not ended.
  sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 1, 0);
  tool_handlers.refresh_server_info();
  show_error(MSG_CONNECTION_ENDED);
  // Batch mode or a used command file ends the process at once with status 1. Only an interactive
  // session gets past this line, and it ends through the jump flag with -1.
  if (!session.menu_mode || session.command_file_used) terminate_handler(sig);
  os_signal(sig, broken_connection_handler);
  tool_jump_requested = 1;
}

int tool_jump_pending() { return tool_jump_requested; }

// Returns 1 when the descriptors, the security setup or the texts fail, and -1 for a locale
// failure, an abandoned run or lost output after an otherwise good run. In other cases the result
// of the menu or batch run is passed on.
int tool_main(int argc, char** argv) {
  // Before the OS layer makes its context, whose making starts the trace.
  sqli_install_upcalls();
  // Before any file is opened: a closed standard descriptor is never reused.
  if (!pw_open_standard_descriptors()) return 1;
  if (ntsec_init() != 0) {
    std::fputs(
        "Could not initialize the security subsystem. Please ensure that this account "
        "has the necessary privileges.\n",
        stdout);
    return 1;
  }
  if (tool_locale_start() != 0) {
    int32_t status = tool_locale_status();
    std::fprintf(stderr, "%d %s\n", status, tool_locale_failure_text(status));
    std::fflush(stderr);
    return -1;
  }
  // Cleared before read_environment, which can only switch it on.
  session.stop_at_first_error = 0;
  sqli_set_app_mode(-1, 0, 0);
  tool_version_option(argc, argc > 1 ? argv[1] : nullptr);
  std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  os_ignore_sigpipe();
  if (jmp_buf* intr = os_intr_jmpbuf()) {
    // A longjmp to this buffer comes back here with a nonzero value. tool_main must still be
    // active then, which holds because the menus and the batch run are called from it.
    if (setjmp(*intr) != 0) {
      end_menu_mode();
      return -1;
    }
  }
  os_catch_intr();
  register_unless_ignored(OS_SIGINT, interrupt_handler);
  register_unless_ignored(OS_SIGHUP, terminate_handler);
  register_unless_ignored(OS_SIGQUIT, terminate_handler);
  register_unless_ignored(OS_SIGTERM, terminate_handler);

  read_environment();
  const char* database = nullptr;
  int file_count = 0;
  char** files = nullptr;
  parse_options(argc, argv, &database, &file_count, &files);
  if (init_tool_state() != 0) return 1;
  // Until this point a broken pipe is ignored; the handler needs the session state and texts that
  // init_tool_state has just prepared.
  os_signal(OS_SIGPIPE, broken_connection_handler);
  tool_jump_requested = 0;

  int result = session.menu_mode ? run_menus(database) : run_batch(database, file_count, files);
  // An abandoned run overrides whatever the readers returned, even 0.
  if (tool_jump_requested) {
    end_menu_mode();
    result = -1;
  }
  // Flushed before the check, because a write error on buffered text may show only when the buffer
  // is written out.
  flush_standard(stdout);
  if (output_failed()) {
    report_lost_output();
    if (result == 0) result = -1;  // results or messages were lost
  }
  ntsec_term();
  return result;
}
