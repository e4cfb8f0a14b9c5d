// SELECT and EXECUTE PROCEDURE: the statement "sobj" and its cursor
// "slctcur", fetched row by row into the layout's row buffer.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/dispatch.h"
#include "sqltool/execution.h"
#include "sqltool/select.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "values/blob_temp.h"

namespace {

// Reads the warning flags of the latest call, so it has to be asked before the next SQL call sets
// them anew.
bool ansi_extension() { return session.ansi_warn && sqli_ca.warn[5] == 'W'; }

// The BYTE and TEXT columns' locators and the names of their files.
struct blob_columns {
  std::vector<blob_locator> locators;
  std::vector<char> names;
  // Set before the files are made and cleared once they are removed, so remove_files can run after
  // a pass and again from the destructor without removing twice.
  bool files = false;
  ~blob_columns() { remove_files(); }
  void remove_files() {
    if (files) blob_temp_remove(static_cast<int>(locators.size()), locators.data());
    files = false;
  }
};

// Returns 0 when fetch gives no further row, whether at the end or on an error, and -2 when the
// output cannot begin or fails, paging stops or restarts, or an interrupt comes. run_select tells
// the -2 cases apart by paging_state.
int fetch_rows(sqli_descriptor* d, int* ansi_flag, blob_locator* locators, int blob_count) {
  os_set_intr_state(OS_INTR_NONE);
  if (begin_select_output() != 0) return -2;
  std::string sqlstate_line;
  while (tool_sql.fetch("slctcur", d) == 0) {
    if (ansi_extension()) *ansi_flag = 1;
    // Kept from the first row with a warning, because later fetches overwrite the state. It is
    // shown after the last row, so a listing cut short does not show it.
    if (sqlstate_line.empty() && !session.menu_mode && session.ansi_database && session.ansi_warn &&
        sqli_ca.warn[0] == 'W')
      sqlstate_line = std::string("SQLSTATE = ") + sqli_thread_sqlstate() + "\n";
    print_row(d, locators);
    if (tool_output.paging_state != 0 || output_failed()) return -2;
    for (int i = 0; i < blob_count; ++i) locators[i].size = 0;
    if (os_intr_state() == OS_INTR_CAUGHT || menu_interrupt_pending()) return -2;
  }
  // The fetch that ended the loop never reaches the check inside it.
  if (ansi_extension()) *ansi_flag = 1;
  if (!sqlstate_line.empty()) show_upper_line(sqlstate_line.c_str());
  return 0;
}
}  // namespace

int run_select(const char* text) {
  int result = 0;
  sqli_descriptor* d = nullptr;
  if (tool_sql.prepare("sobj", text) == 0) {
    show_working_notice();
    int type = tool_sql.describe("sobj", &d);
    // A type of 0 or more means describe succeeded. The code is cleared so that the test for a
    // non-zero code at the end does not take this call for a failure.
    if (type >= 0) sqli_ca.code = 0;
    blob_columns blobs;
    int n = d ? count_blob_columns(d) : 0;
    if (type >= 0 && n > 0) {
      blobs.locators.resize(static_cast<std::size_t>(n));
      blobs.names.assign(static_cast<std::size_t>(n) * BLOB_NAME_SLOT, '\0');
      blob_locators_setup(blobs.locators.data(), n, &d->values[0].type, d->count,
                          sizeof(sqli_value));
      bind_blob_columns(d, blobs.locators.data());
    }
    // A procedure that returns no columns has nothing to fetch, so it is executed directly,
    // without a cursor.
    if (type == SQLI_TYPE_SELECT_NO_ROWS ||
        (type == SQLI_TYPE_PROCEDURE && (!d || d->count == 0))) {
      int code = tool_sql.execute("sobj");
      if (code != 0)
        report_end_of_rows(0);
      else if (type == SQLI_TYPE_PROCEDURE)
        show_statement_message(800 + SQLI_TYPE_PROCEDURE, 0);
      else
        show_statement_message(800 + SQLI_TYPE_SELECT_NO_ROWS, sqli_ca.errd[2]);
      if (ansi_extension()) show_ansi_note();
    } else if (type >= 0) {
      if (setup_select_columns(d) != 0) {
        tool_sql.free_description(d);
        tool_sql.free_statement("sobj");
        return -1;
      }
      if (tool_sql.declare("slctcur", "sobj") == 0) {
        int ansi_flag = 0;
        int fetched = 0;
        // One turn per display: paging state 1 closes the cursor and opens it again, so the query
        // runs anew from its first row, while 0 and -1 leave the loop.
        for (;;) {
          tool_output.paging_state = 0;
          int opened = tool_sql.open("slctcur", nullptr, 0);
          if (n > 0 && opened == 0) {
            blobs.files = true;  // those made before a failure go too
            if (blob_temp_create(blobs.locators.data(), n, blobs.names.data()) != 0) {
              sqli_ca.code = MSG_TEMP_FILE_OPEN;
              sqli_ca.errd[1] = os_error_status(errno);
              show_sql_error();
              // A non-zero result skips both later reports, so the error just shown does not
              // appear twice.
              result = -1;
              break;
            }
            // The client opens each file by its name when it writes a value.
            for (blob_locator& loc : blobs.locators) {
              if (loc.file_handle >= 0) close(loc.file_handle);
              loc.file_handle = -1;
            }
          }
          if (opened != 0) break;
          tool_sql.read_ahead("slctcur");
          fetched = fetch_rows(d, &ansi_flag, blobs.locators.data(), n);
          write_output_blocks();
          blobs.remove_files();
          if (tool_output.paging_state != 1) break;
          if (tool_sql.close("slctcur") != 0) break;
          reset_page();
        }
        free_select_columns();
        tool_output.working_notice_shown = 0;
        if (result == 0 && sqli_ca.code >= 0) {
          if (tool_output.paging_state == -1) {
            show_statement_message(MSG_LISTING_STOPPED, 0);
            result = -2;
          } else if (fetched == 0) {
            report_end_of_rows(ansi_flag);
          } else {
            result = -1;  // the output broke or an interrupt came
          }
        }
      }
    }
  }
  if (result == 0 && sqli_ca.code != 0) {
    show_sql_error();
    result = -1;
  }
  // Released after the code was tested, so these calls cannot change what is reported. They run
  // even when prepare failed, with d still null.
  tool_sql.free_description(d);
  tool_sql.close("slctcur");
  tool_sql.free_cursor("slctcur");
  tool_sql.free_statement("sobj");
  return result;
}
