// The external editor: a program of the user's choice started on a file,
// with an argument vector and no shell, while the terminal is out of screen
// mode.
#include <cstring>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"

namespace {
std::string command;

// The editor the user is offered: VISUAL, else EDITOR, else vi.
const char* usual_editor() {
  for (const char* name : {"VISUAL", "EDITOR"})
    if (const char* value = qvn_getenv(name); value && value[0]) return value;
  return "vi";
}

// One argument in the form the platform's command-line split reads back:
// in double quotes, backslashes before a quote doubled, the quote escaped.
void append_quoted(std::string* line, const std::string& argument) {
  *line += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line->append(2 * backslashes + 1, '\\');
    } else {
      line->append(backslashes, '\\');
    }
    backslashes = 0;
    *line += c;
  }
  line->append(2 * backslashes, '\\');
  *line += '"';
}
}  // namespace

const std::string& editor_command() { return command; }
void editor_set_command(const char* text) { command = text ? text : ""; }

std::vector<std::string> editor_arguments(const std::string& command_line, const std::string& file,
                                          int error_file) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < command_line.size()) {
    std::size_t end = command_line.find(' ', at);
    if (end == std::string::npos) end = command_line.size();
    if (end > at) words.push_back(command_line.substr(at, end - at));
    at = end + 1;
  }
  if (words.empty()) return words;
  if (error_file && std::strcmp(os_basename(words[0].c_str()), "vi") == 0) words.push_back("+/^#/");
  words.push_back(file);
  return words;
}

std::string build_command_line(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i == 0) {
      line += arguments[0];  // the program: a word without blanks
      continue;
    }
    line += ' ';
    append_quoted(&line, arguments[i]);
  }
  return line;
}

int spawn_and_wait(const std::string& command_line) {
  intptr_t process = pw_create_process(command_line.c_str());
  if (process == 0) return 0;
  bool waited = pw_wait_object(process, PW_INFINITE) == PW_WAIT_OBJECT_0;
  pw_close_handle(process);
  return waited ? 1 : 0;
}

int run_editor(const char* file, const char* suffix, int error_file) {
  if (command.empty()) {
    if (const char* dbedit = qvn_getenv("DBEDIT"); dbedit && dbedit[0]) {
      command = dbedit;
    } else {
      char answer[PROMPT_ANSWER_SIZE];
      std::snprintf(answer, sizeof answer, "%s", usual_editor());
      if (prompt_last_line(PROMPT_EDITOR, answer, 1) != 0) return -2;
      command = answer;
    }
  }
  std::vector<std::string> arguments =
      editor_arguments(command, std::string(file) + (suffix ? suffix : ""), error_file);
  int started = 0;
  if (!arguments.empty() && arguments[0][0] != '"') {
    scr_end();
    started = spawn_and_wait(build_command_line(arguments));
    scr_resume();
  }
  if (curscr) curscr->clear = 1;
  if (!started) {
    command.clear();
    show_error(MSG_UTILITY_START);
    return -1;
  }
  return 0;
}
