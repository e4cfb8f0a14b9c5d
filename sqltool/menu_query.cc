// The Query-language menu: New, Run, Modify, Use editor, Output, Choose,
// Save, Info, Drop and Exit over the query buffer.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"

namespace {
// Runs a menu loop over one shared query text, held either in the query buffer or in a file. The
// handlers for Run, Modify, Use editor and Output return the number of the item to highlight next,
// so a failed run leads to the item that can correct the text. Run and Output leave their error
// code in query.error_code, which the next edit uses to show the error.
enum : int { Q_NEW = 1, Q_RUN, Q_MODIFY, Q_USE_EDITOR, Q_OUTPUT, Q_CHOOSE, Q_SAVE, Q_INFO, Q_DROP,
             Q_EXIT };

bool text_in_file() { return query.run_from_file != 0; }
const char* run_file() {
  if (!text_in_file()) return nullptr;
  return query.source_is_work_file ? session.work_temp_file : query.file_path;
}

// The command files of the current directory, without their ".sql", sorted.
std::vector<std::string> command_files_here() {
  std::vector<std::string> names;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // The length test leaves out a file named just ".sql", whose stripped name would be empty;
      // "report.sql" gives "report".
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".sql") == 0)
        names.push_back(n.substr(0, n.size() - 4));
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A command file picked or typed (the first answer once): 0 with its path
// (".sql" added) in path, else -1 or -2.
int choose_command_file(tool_prompt_id prompt, char* name, std::size_t name_size,
                        std::string* path) {
  char answer[PICK_FIELD_SIZE] = "";
  if (session.first_answer) {
    std::strncat(answer, session.first_answer, sizeof answer - 1);
    // Cleared on use, so a second call asks the user instead of taking the same answer again.
    session.first_answer = nullptr;
  } else {
    std::vector<std::string> names = command_files_here();
    int rc = names.empty() ? prompt_last_line(prompt, answer, 1) : pick_name(prompt, names, answer);
    if (rc == -2) return -2;
  }
  // With a slash refused, the path can only name a file in the current directory.
  if (!answer[0] || std::strchr(answer, '/') || check_name(answer, 50) != 0) return -1;
  std::snprintf(name, name_size, "%s", answer);
  char with_suffix[64];
  std::strcpy(with_suffix, answer);
  append_suffix(with_suffix, sizeof with_suffix, ".sql");
  *path = with_suffix;
  return 0;
}

int modify() { return query_modify_text(query.size, MSG_TITLE_MODIFY) == 0 ? Q_RUN : Q_USE_EDITOR; }

int run() {
  show_header_line(1);
  clear_work_area();
  reset_page();  // the rows start a page of their own, whatever was shown before
  session.error_offset = 0;
  session.last_code = 0;
  int next;
  if (text_in_file()) {
    next = read_statements(run_file()) == -1 ? Q_USE_EDITOR : Q_RUN;
  } else {
    std::size_t n = std::strlen(query.buffer);
    // One trailing newline is cut in the buffer itself, so a buffer of just "\n" counts as empty.
    // Testing n first keeps the index from going below zero.
    if (n && query.buffer[n - 1] == '\n') query.buffer[n - 1] = '\0';
    if (!query.buffer[0]) {
      show_error(MSG_EMPTY_BUFFER);
      next = Q_RUN;
    } else {
      next = run_buffer_statements(query.buffer) == -1 ? Q_MODIFY : Q_RUN;
    }
  }
  // Kept for the next Modify or Use editor, which bring up the error only when this code is not
  // zero.
  query.error_code = session.last_code;
  show_header_line(1);
  return next;
}

int use_editor() { return query_use_editor() == 0 ? Q_RUN : Q_USE_EDITOR; }

int output() {
  if (!text_in_file() && !query.buffer[0]) {
    show_error(MSG_EMPTY_BUFFER);
  } else {
    output_menu(query.buffer, run_file());
  }
  query.error_code = session.last_code;
  return text_in_file() ? Q_USE_EDITOR : Q_MODIFY;
}

void drop_command_file() {
  char name[51];
  std::string path;
  int rc = choose_command_file(PROMPT_DROP_FILE, name, sizeof name, &path);
  if (rc == -2) return;
  // The path is set only when rc is 0, so rc has to be tested before access. A missing file gets
  // the same message as one without write permission.
  if (rc == -1 || access(path.c_str(), W_OK) != 0) {
    show_error(-828);
    return;
  }
  // Only the second item of the yes/no menu gives 0; an interrupt there leaves the file in place.
  if (ask_yes_no() == 0) unlink(path.c_str());
}
}  // namespace

void query_clear_text() {
  std::memset(query.buffer, 0, static_cast<std::size_t>(std::min(query.size, 1024)));
  query.file_name[0] = '\0';
  query.file_path[0] = '\0';
  session.statement_start = 0;
  session.error_offset = 0;
  query.error_code = 0;
  query.run_from_file = 0;
}

int query_modify_text(int32_t capacity, int32_t title) {
  if (text_in_file()) return show_error(-803), -1;
  if (query.error_code) show_error_lines();
  // The position is the statement's start plus the error's offset: 40 and 7 give 47. Both are
  // zeroed after the edit, so a second edit straight after it gets 0.
  edit_query_buffer(query.buffer, capacity, session.statement_start + session.error_offset,
                    ui_text(title));
  clear_message_lines();
  query.error_code = 0;
  session.statement_start = 0;
  session.error_offset = 0;
  return 0;
}

// Brings the text into the work file, lets the editor change it and reads it back. Text whose
// source already is the work file needs no copying.
int query_use_editor() {
  const char* work = session.work_temp_file;
  if (!text_in_file()) {
    if (write_query_buffer(work) != 0) return -1;
  } else if (!query.source_is_work_file) {
    if (copy_text_file(nullptr, query.file_path, nullptr, work, 0) != 0) return -1;
  }
  if (query.error_code) {
    if (write_error_file(work) == 0) {
      std::string err = std::string(work) + ".err";
      run_editor(work, ".err", 1);
      // With an error pending the editor works on the ".err" file, so its text has to go back into
      // the work file before that file is deleted.
      copy_text_file(nullptr, err.c_str(), nullptr, work, 1);
      unlink(err.c_str());
    }
  } else {
    run_editor(work, "", 0);
  }
  read_query_buffer(work);
  return 0;
}

int output_menu(const char* text, const char* file) {
  ring_menu* m = tool_menu(MENU_OUTPUT);
  menu_set_current(m, 1);
  menu_draw(m);
  int scripted = 0;
  int mode = 0;
  tool_prompt_id prompt = PROMPT_NEW_FILE;
  switch (menu_choose_scripted(m, &scripted)) {
    case 1: mode = 'p'; break;
    case 2: mode = 'n', prompt = PROMPT_NEW_FILE; break;
    case 3: mode = 'a', prompt = PROMPT_APPEND_FILE; break;
    case 4: mode = 't', prompt = PROMPT_PIPE; break;
    default: return 0;
  }
  char answer[PROMPT_ANSWER_SIZE] = "";
  if (mode != 'p') {
    // A refused name stays in answer and is offered again, with the error above the prompt. An
    // interrupt or an empty answer gives up with -1.
    for (bool refused = false;; refused = true) {
      int rc = refused ? prompt_last_line_again(prompt, answer, 1)
                       : prompt_last_line(prompt, answer, 1);
      if (rc == -2 || !answer[0]) return -1;
      if (mode == 't' || check_output_name(answer) == 0) break;
    }
  }
  return run_with_output(mode, answer, text, file);
}

// The file-name part of an output file is shorter than 15 characters.
int check_output_name(const char* name) {
  // Only the part after the last slash counts: "/tmp/long_name" has 9 characters there and passes,
  // while 15 are refused.
  const char* base = std::strrchr(name, '/');
  if (std::strlen(base ? base + 1 : name) >= 15) return show_error(MSG_NAME_TOO_LONG), -1;
  return 0;
}

void query_language_menu() {
  if (query_buffer_ensure() != 0) return;
  show_query_buffer();
  ring_menu* m = tool_menu(MENU_QUERY_LANGUAGE);
  int next = Q_NEW, scripted = 0, choice = 0;
  // A choice from the keystroke script ends the loop once the script is used up, except after
  // Choose, which stays for another choice. With keyboard choices the loop goes round until Exit;
  // an interrupt matches no case and just redraws.
  do {
    help_set_hook(query_help_hook);
    menu_set_current(m, next);
    menu_draw(m);
    choice = menu_choose_scripted(m, &scripted);
    switch (choice) {
      case Q_NEW:
        query_clear_text();
        query_modify_text(query.size, MSG_TITLE_NEW);
        next = Q_RUN;
        break;
      case Q_RUN: next = run(); break;
      case Q_MODIFY:
        // With nothing to modify, a command file is asked for first. If none is chosen, the editor
        // still opens on the empty buffer.
        if (!query.buffer[0] && !text_in_file()) {
          std::string path;
          if (choose_command_file(PROMPT_COMMAND_FILE, query.file_name, sizeof query.file_name,
                                  &path) == 0) {
            read_query_buffer(path.c_str());
            std::strncpy(query.file_path, path.c_str(), sizeof query.file_path - 1);
          }
        }
        next = modify();
        break;
      case Q_USE_EDITOR: next = use_editor(); break;
      case Q_OUTPUT: next = output(); break;
      case Q_CHOOSE: {
        show_header_line(1);
        std::string path;
        if (choose_command_file(PROMPT_COMMAND_FILE, query.file_name, sizeof query.file_name,
                                &path) == 0) {
          std::strncpy(query.file_path, path.c_str(), sizeof query.file_path - 1);
          read_query_buffer(path.c_str());
        } else {
          show_query_buffer();
        }
        break;
      }
      case Q_SAVE: save_query_buffer(); break;
      case Q_INFO:
        show_header_line(1);
        if (!session.current_database[0]) choose_and_open_database();
        table_info_menu();
        // table_info_menu can return -1 with a table still in the menu title, when choosing
        // another table fails, so the suffix is cleared here as well.
        clear_menu_title_suffix();
        show_query_buffer();
        break;
      case Q_DROP:
        show_header_line(1);
        drop_command_file();
        show_query_buffer();
        break;
      case Q_EXIT:
        clear_work_area();
        return;
    }
  } while (menu_loop_goes_on(scripted) || choice == Q_CHOOSE);
}

// Help from the query-language menu: the general topics first offer the
// help-topic menu, whose choice names the text shown. The viewer's help
// number is put back afterwards.
int query_help_hook(int32_t number, int32_t) {
  int32_t saved = help_current_number();
  help_set_number(number);
  win_clear(stdscr);
  // Item 6 of the topic menu keeps the number asked for; a result outside 1 to 6 sets 0, which
  // shows no text.
  int32_t topic = number;
  if (number == 32201 || number == 32203 || number == 32204 || number == 32244 ||
      number == 32291) {
    ring_menu* m = tool_menu(MENU_QUERY_HELP);
    menu_set_current(m, 1);
    menu_draw(m);
    int scripted = 0;
    bool full = session.full_server == 1;
    switch (menu_choose_scripted(m, &scripted)) {
      case 1: topic = full ? 32332 : 32286; break;
      case 2: topic = 32287; break;
      case 3: topic = 32288; break;
      case 4: topic = 32289; break;
      case 5: topic = full ? 32331 : 32290; break;
      case 6: break;
      default: topic = 0; break;
    }
  }
  int rc = topic ? help_menu(topic) : 0;
  help_set_number(saved);
  return rc;
}
