// The main ring menu, the Table menu and its create, alter and drop actions.
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "screen/screen.h"
#include "sqltool/dispatch.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"

// Runs the main ring menu and the Table and database-information menus below it. Each menu loops
// over a choice and calls the action for it; main_menu opens a database first where an action
// needs one. Creating and altering a table go through the function pointer held here, while
// drop_table builds and runs its own statement. The session state supplies the current database,
// the open transaction and any scripted answer.
schema_editor_entries tool_schema_editor;
// Holds 128 characters and the NUL; a longer name is cut when it is copied in.
char current_table[129] = "";

namespace {
constexpr int TABLE_NAME_LIMIT = 18;

bool database_current() { return session.current_database[0] != '\0'; }

}  // namespace

// 'a' picks an existing table, any other letter asks for a new name. Returns -2 when the name
// prompt is interrupted, and otherwise what the chooser, the error display or the editor returned.
int alter_or_create_table(int letter) {
  if (database_current() && session.transaction_open) {
    scr_clear_line(LINES - 1, 0);
    // An open transaction is settled before the editor starts; -1 means the question was
    // interrupted or the commit or rollback failed.
    if (ask_commit_or_rollback() == -1) return -1;
    show_working_notice();
  }
  std::string name;
  if (letter == 'a') {
    if (int rc = choose_table(PROMPT_ALTER_TABLE, &name, 1)) return rc;
  } else {
    for (bool refused = false;; refused = true) {
      char answer[PROMPT_ANSWER_SIZE] = "";
      if (session.first_answer) {
        std::strncat(answer, session.first_answer, sizeof answer - 1);
        // Used once: if the scripted answer is refused, the next round asks at the prompt.
        session.first_answer = nullptr;
      } else if ((refused ? prompt_last_line_again(PROMPT_CREATE_TABLE, answer, 1)
                          : prompt_last_line(PROMPT_CREATE_TABLE, answer, 1)) == -2) {
        return -2;
      }
      name = answer;
      char database[129], server[129], owner[129], table[129];
      split_object_name(name.c_str(), database, server, owner, table, sizeof table);
      // A name with a database or server part ends the action instead of asking again.
      if (database[0] || server[0]) return show_error(MSG_DATABASE_PART_IN_NAME);
      // An empty name or a bad identifier asks again; the owner is checked only when one was
      // given.
      if (!name.empty() && check_name(table, TABLE_NAME_LIMIT) == 0 &&
          (!owner[0] || check_name(owner, TABLE_NAME_LIMIT) == 0))
        break;
    }
  }
  // Emptied first because strncat appends to what is there.
  current_table[0] = '\0';
  std::strncat(current_table, name.c_str(), sizeof current_table - 1);
  show_working_notice();
  if (!tool_schema_editor.edit_table) return -1;
  return tool_schema_editor.edit_table(session.current_server, session.current_database,
                                       current_table, letter, session.full_server);
}

namespace {
// The kind of the table a synonym stands for: 'V' for a view, else 'S'.
char synonym_kind(int32_t tabid) {
  catalog_cursor c("syn_kind", "syn_kind_curs");
  if (c.open(" select tabtype from quorvane . syssyntable , quorvane . systables where quorvane "
             ". syssyntable . tabid = ? and quorvane . systables . tabid = quorvane . "
             "syssyntable . btabid",
             {std::to_string(tabid)}) != 0)
    return 'S';
  catalog_row row({2});
  if (c.fetch(&row) != 0) return 'S';
  return row.text(0) == "V" ? 'V' : 'S';
}
}  // namespace

void drop_table() {
  std::string name;
  if (choose_table(PROMPT_DROP_TABLE, &name, 2) != 0) return;
  std::string reference;
  if (int32_t refused = make_table_reference(name.c_str(), &reference)) {
    show_error(refused);
    return;
  }
  char database[129], server[129], owner[129], table[129];
  split_object_name(name.c_str(), database, server, owner, table, sizeof table);
  // Without an owner in the name, an ANSI database searches under the login's owner and others
  // under "%".
  std::string o = owner[0] ? owner : (session.ansi_database ? login_owner() : "%");
  std::string t = table;
  char kind = 'T';
  int32_t tabid = find_table(database, server, &o, &t, &kind);
  if (tabid > 0 && (kind == 'S' || kind == 'P')) kind = synonym_kind(tabid);
  // A name that was not found still goes out as "drop table", so that the server's own error is
  // shown.
  std::string text = (tabid > 0 && kind == 'V' ? "drop view " : "drop table ") + reference;
  // Asked after the lookup and before the only statement that changes anything.
  if (ask_yes_no() != 0) return;
  if (exec_statement(text.c_str(), 1) != 0) {
    show_sql_error();
    return;
  }
  show_message(ui_text(MSG_TABLE_DROPPED), 1);
}

void table_menu() {
  ring_menu* m = tool_menu(MENU_TABLE);
  int choice = 1, scripted = 0;
  do {
    clear_work_area();
    show_header_line(1);
    menu_set_current(m, choice);
    menu_draw(m);
    int got = menu_choose_scripted(m, &scripted);
    if (got == SCR_KEY_INTERRUPT) continue;  // the interrupt key runs no action
    if (got >= 1 && got <= 5) choice = got;
    switch (choice) {
      case 1: alter_or_create_table('c'); break;
      case 2: alter_or_create_table('a'); break;
      case 3:
        table_info_menu();
        clear_menu_title_suffix();
        break;
      case 4: drop_table(); break;
      case 5: return;
    }
  } while (menu_loop_goes_on(scripted));
}

// The database-information menu; a used-up script does not end it.
void database_info_menu() {
  bool full = session.full_server == 1;
  ring_menu* m = tool_menu(full ? MENU_DATABASE_INFO_FULL : MENU_DATABASE_INFO_FILE);
  tool_output.page_length = LINES - 6;
  int choice = 1, scripted = 0;
  std::string procedure;
  for (;;) {
    menu_set_current(m, choice);
    menu_draw(m);
    // A display that asked to be restarted repeats the last choice without going back to the menu.
    bool restart = tool_output.paging_state == 1;
    int got = restart ? choice : menu_choose_scripted(m, &scripted);
    // Cleared once the choice is made, so that a display stays until then.
    clear_work_area();
    // Reset before the action runs, so that only this action can ask for another restart.
    tool_output.paging_state = 0;
    reset_page();
    int items = full ? 5 : 4;
    if (got < 1 || got > items) continue;
    choice = got;
    // Without the dbspaces item the numbers shift by one: item 1 of the shorter menu is action 2,
    // and its item 4 is action 5, which leaves.
    int action = full ? got : got + 1;  // the file-based engine has no dbspaces item
    switch (action) {
      case 1: info_dbspace(); break;
      case 2: info_catalog_rows(); break;
      case 3: procedure_text_item(&procedure, restart); break;
      case 4:
        choose_and_open_database();
        // Leaves the menu when no database is open after the choice, since its items are about the
        // current one.
        if (!database_current()) return;
        break;
      case 5: return;
    }
  }
}

void main_menu() {
  ring_menu* m = tool_menu(MENU_MAIN);
  win_clear(stdscr);
  if (session.last_code) show_error(session.last_code);
  int choice = -1, scripted = 0;
  for (;;) {
    int got = menu_turn(m, &choice, 6, &scripted);
    clear_work_area();
    switch (got) {
      case 1:
        // The query menu opens even if no database was chosen, whereas the Table menu at item 4
        // requires one.
        if (!database_current()) choose_and_open_database();
        query_language_menu();
        break;
      case 2: connection_menu(); break;
      case 3: database_menu(); break;
      case 4:
        if (database_current() || choose_and_open_database() == 0) table_menu();
        break;
      case 5:
        show_session_info();
        continue;  // shown even when the script is used up
      case 6: return;
    }
    // Ends the menu once menu_loop_goes_on says so; until then only item 6 leaves it.
    if (!menu_loop_goes_on(scripted)) return;
  }
}
