// The tool's own statements OUTPUT, CONNECT, CHECK TABLE and REPAIR TABLE:
// their clauses, and the table utility run on a table's files.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "locale/zm.h"
#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/dispatch.h"
#include "sqltool/execution.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "sqltool/tool_statements.h"
#include "values/client_chars.h"

namespace {
// Parses the tool's own statements by moving a pointer from word to word with keyword_match and
// next_word; a clause that does not fit sets session.error_offset, shows a message and gives -1.
// OUTPUT hands its SELECT to run_with_output, and CONNECT gathers a target and credentials for
// connect_to. CHECK and REPAIR TABLE look up the table's directory path in systables and start the
// utility on it, with check_table_path deciding which paths are accepted.
constexpr std::size_t CREDENTIAL_SIZE = 52;  // up to 51 bytes
constexpr int OBJECT_NAME_MAX = 68;

// The error offset of the word at p of the statement text.
void error_at(const char* text, const char* p) {
  // Counts from 1, so the first byte gives 1. Both pointers must lie in the same buffer, which is
  // why connect_statement passes its copy and not the caller's text.
  session.error_offset = static_cast<int>(p - text) + 1;
}

int syntax_error_at(const char* text, const char* p) {
  error_at(text, p);
  show_syntax_error();
  return -1;
}

bool has_control_char(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// Compares whole components: "a/../b" is refused, "a..b" is not.
bool has_parent_component(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

void wipe(std::string* s) {
  // The bytes are overwritten before clear, which only sets the length to 0 and would leave them
  // in memory.
  if (!s->empty()) explicit_bzero(s->data(), s->size());
  s->clear();
}
}  // namespace

int show_syntax_error() { return show_error(MSG_STATEMENT_SYNTAX); }

// Copies the leading name characters in lower case and returns the first position not taken. The
// destination needs OBJECT_NAME_MAX + 1 bytes. The limit holds for characters and for bytes, and a
// character that would pass it is left out whole. A source that starts with no name character
// gives an empty name.
const char* read_object_name(char* destination, const char* source) {
  std::size_t n = 0;
  for (int chars = 0; *source && chars < OBJECT_NAME_MAX; ++chars) {
    int len = 0;
    uint32_t wc = client_char_at(source, CLIENT_TO_NUL, &len);
    if (!(client_char_is(wc, ZM_CLASS_ALNUM) || wc == '_' || wc == '.' || wc == ':' || wc == '@'))
      break;
    char bytes[4];
    int size = client_char_put(static_cast<uint32_t>(tool_lower_at(source, &len)), bytes);
    if (size <= 0 || n + static_cast<std::size_t>(size) > OBJECT_NAME_MAX) break;
    std::memcpy(destination + n, bytes, static_cast<std::size_t>(size));
    n += static_cast<std::size_t>(size);
    source += len;
  }
  destination[n] = '\0';
  return source;
}

// Joins quoted and plain parts until neither follows. Quoted parts keep their quotes and case,
// plain ones become lower case: "A b".Tab gives "A b".tab. A part that would pass 68 bytes is not
// copied, and the returned pointer stays at its start.
const char* read_delimited_object_name(char* destination, const char* source) {
  std::size_t n = 0;
  for (;;) {
    if (*source == '"') {
      // Up to the closing quote; a doubled quote stays within the name.
      const char* end = source + 1;
      while (*end && !(*end == '"' && end[1] != '"')) end += *end == '"' ? 2 : 1;
      // The scan reached the end of the text without a closing quote, so the part is not taken.
      if (*end != '"') break;
      std::size_t size = static_cast<std::size_t>(end + 1 - source);
      if (n + size > OBJECT_NAME_MAX) break;
      std::memcpy(destination + n, source, size);
      n += size;
      source = end + 1;
      continue;
    }
    char plain[OBJECT_NAME_MAX + 1];
    const char* end = read_object_name(plain, source);
    std::size_t size = std::strlen(plain);
    // No progress means no name character follows; without this test the loop would not end.
    if (end == source || n + size > OBJECT_NAME_MAX) break;
    std::memcpy(destination + n, plain, size);
    n += size;
    source = end;
  }
  destination[n] = '\0';
  return source;
}

int output_statement(const char* text, const char* rest) {
  const char* p = rest;
  if (!keyword_match(p, KW_TO)) return syntax_error_at(text, p);
  p = next_word(p);
  int mode = 'n';
  std::string name;
  if (keyword_match(p, KW_PRINTER)) {
    mode = 'p';
    p = next_word(p);
  } else {
    if (keyword_match(p, KW_PIPE)) {
      mode = 't';
      p = next_word(p);
    }
    // Kept because copy_whole_word moves p on, while the error has to point at the start of the
    // name.
    const char* word = p;
    if (!copy_whole_word(word, &name, OS_PATH_MAX, 1, &p)) {
      error_at(text, word);
      show_error(MSG_NAME_TOO_LONG);
      return -1;
    }
  }
  if (keyword_match(p, KW_WITHOUT)) {
    // Set before the SELECT is checked, so both ways out below reset it; otherwise the next output
    // would lose its headings too. HEADINGS itself may be left out.
    tool_output.without_headings = 1;
    p = next_word(p);
    if (keyword_match(p, KW_HEADINGS)) p = next_word(p);
  }
  if (!keyword_match(p, KW_SELECT)) {
    tool_output.without_headings = 0;
    return syntax_error_at(text, p);
  }
  int result = run_with_output(mode, name.c_str(), p, nullptr);
  tool_output.without_headings = 0;
  // The SELECT ran as a text of its own, so its offset counts from p. In "output to f select x" p
  // is at 12, and offset 8 within the SELECT becomes 20.
  if (result == -1) session.error_offset += static_cast<int>(p - text);
  if (session.ansi_warn) show_ansi_note();
  return result;
}

// Works on a copy of the statement that is overwritten once the password has been used. Gives -1
// after a shown error, -2 when the password prompt returns -2, else the result of connect_to.
int connect_statement(const char* text) {
  std::string copy = text;
  const char* base = copy.c_str();
  const char* p = next_word(base);
  if (!keyword_match(p, KW_TO)) {
    error_at(base, p);
    show_error(MSG_SYNTAX_ERROR);
    return -1;
  }
  const char* target = next_word(p);
  std::string scratch;
  const char* after = nullptr;
  // Only the end of the word is wanted here; the target is taken from the statement text below.
  copy_whole_word(target, &scratch, SIZE_MAX, 0, &after);
  if (keyword_match(after, KW_AS) || keyword_match(after, KW_WITH)) {
    error_at(base, after);
    show_error(MSG_CONNECT_AS_WITH);
    return -1;
  }
  std::string target_text, user, password;
  if (keyword_match(after, KW_USER)) {
    target_text.assign(target, static_cast<std::size_t>(after - target));
    const char* word = next_word(after);
    const char* rest = nullptr;
    if (!copy_whole_word(word, &user, CREDENTIAL_SIZE, 1, &rest)) {
      error_at(base, word);
      show_error(MSG_NAME_TOO_LONG);
      return -1;
    }
    bool quoted = *word == '\'' || *word == '"';
    // An unquoted user name may not be the very end of the text: with "joe" and nothing behind it
    // both lengths are 3, and the error points just past the name.
    if (!quoted && std::strlen(word) == user.size()) {
      error_at(base, word + user.size());
      show_error(MSG_SYNTAX_ERROR);
      return -1;
    }
    if (keyword_match(rest, KW_USING)) {
      // USING is accepted only once read_statements has opened a command file. Without USING the
      // password is asked for in menu mode, or when no command file was used; otherwise it stays
      // empty.
      if (!session.command_file_used) {
        error_at(base, rest);
        show_error(MSG_USING_OUTSIDE_FILE);
        return -1;
      }
      const char* secret = next_word(rest);
      const char* end = nullptr;
      bool fits = copy_whole_word(secret, &password, CREDENTIAL_SIZE, 1, &end);
      if (!fits) {
        wipe(&password);
        explicit_bzero(copy.data(), copy.size());
        // Works after the copy was overwritten, since only the distance between the pointers
        // counts.
        error_at(base, secret);
        show_error(MSG_SYNTAX_ERROR);
        return -1;
      }
    } else if (session.menu_mode) {
      char typed[PROMPT_ANSWER_SIZE] = "";
      int rc = prompt_last_line(PROMPT_PASSWORD, typed, 0);
      password = typed;
      explicit_bzero(typed, sizeof typed);
      if (rc == -2) {
        wipe(&password);
        explicit_bzero(copy.data(), copy.size());
        return -2;
      }
    } else if (!session.command_file_used) {
      char* typed = os_getpass(ui_text(MSG_PASSWORD_PROMPT));
      password = typed;
      explicit_bzero(typed, std::strlen(typed));
    }
  } else {
    target_text = target;
  }
  int result = connect_to(target_text.c_str(), user.c_str(), password.c_str(), 0, 1);
  wipe(&password);
  explicit_bzero(copy.data(), copy.size());
  return result;
}

int check_repair_statement(const char* text, const char* rest) {
  if (!keyword_match(rest, KW_TABLE)) return syntax_error_at(text, rest);
  const char* p = next_word(rest);
  char name[OBJECT_NAME_MAX + 1];
  read_object_name(name, p);
  if (!name[0]) return syntax_error_at(text, p);
  return check_repair_table(keyword_match(text, KW_REPAIR), name);
}

std::vector<std::string> check_utility_arguments(int repair, const std::string& table_path) {
  return {ui_text(MSG_CHECK_PROGRAM), ui_text(repair ? MSG_REPAIR_OPTION : MSG_CHECK_OPTION),
          table_path};
}

// Gives the path for the utility, or an empty string for one that is blank, has control characters
// or has a ".." component. Trailing blanks are dropped first. A relative path goes under the
// current database: "tab1" in database "shop" becomes path_buffer followed by "shop.dbs/tab1".
std::string check_table_path(const char* dirpath) {
  std::string dir = dirpath;
  while (!dir.empty() && dir.back() == ' ') dir.pop_back();
  if (dir.empty() || has_control_char(dir) || has_parent_component(dir)) return "";
  if (dir[0] == '/') return dir;
  return std::string(path_buffer) + session.current_database + ".dbs/" + dir;
}

int check_repair_table(int repair, const char* name) {
  char probe[OS_PATH_MAX];
  // Asks first whether systables has a dirpath column at all; if it has none, the tables are not
  // file based and there is nothing to run the utility on.
  int code =
      tool_sql.execute_into(" select dirpath from quorvane . systables", probe, sizeof probe);
  if (code == MSG_NO_SUCH_COLUMN) {
    show_error(MSG_NOT_FILE_BASED);
    return -1;
  }
  if (code < 0) {
    show_sql_error();
    return -1;
  }
  // No part is longer than the whole name, so this size holds each with its NUL.
  std::size_t size = std::strlen(name) + 1;
  std::string database(size, '\0'), server(size, '\0'), owner(size, '\0'), table(size, '\0');
  split_object_name(name, database.data(), server.data(), owner.data(), table.data(), size);
  // Without an owner in the name, "%" matches every owner; in an ANSI database the login name
  // replaces it.
  char login[64] = "%";
  const char* owner_pattern = owner.c_str();
  if (!owner_pattern[0]) {
    if (session.ansi_database && tool_sql.login_name(login) != 0) login[0] = '\0';
    owner_pattern = login;
  }
  bool failed = false;
  bool begun = false;
  if (tool_sql.prepare(
          "pctabcur",
          "select dirpath from quorvane.systables where tabname = ? and owner like ?;") == 0 &&
      tool_sql.declare("ctabcur", "pctabcur") == 0) {
    // A failed begin does not stop the lookup; begun makes sure that only a transaction started
    // here is committed.
    begun = tool_sql.begin_work() == 0;
    const char* values[2] = {table.c_str(), owner_pattern};
    char dirpath[OS_PATH_MAX + 1];
    if (tool_sql.open("ctabcur", values, 2) == 0 &&
        fetch_single("ctabcur", SQLI_H_FIXCHAR, dirpath, OS_PATH_MAX) == 0) {
      // The fetch may fill all OS_PATH_MAX bytes, so the terminator has a byte of its own.
      dirpath[OS_PATH_MAX] = '\0';
      std::string path = check_table_path(dirpath);
      // Earlier output is written out first, so that it comes before the utility's.
      flush_output();
      flush_standard(stdout);
      int started = 0;
      if (!path.empty()) {
        // In menu mode the utility writes on the terminal out of screen mode;
        // its output stays until a key is typed.
        if (session.menu_mode) scr_end();
        started = spawn_and_wait(build_command_line(check_utility_arguments(repair, path)));
        if (session.menu_mode) {
          scr_resume();
          if (started) scr_shell_wait(LINES - 1, 0, ui_text(MSG_PRESS_RETURN));
          // The utility wrote over the screen without curses knowing, so the next refresh must
          // redraw all of it.
          if (curscr) curscr->clear = 1;
        }
      }
      // Also reached with a refused path, for which started is still 0.
      if (!started) {
        show_error(MSG_UTILITY_START);
        failed = true;
      }
    }
  }
  // Catches a failed prepare, declare, open or fetch, and a fetch without a row (100), reported as
  // a missing table. It must come before close and commit, which set sqli_ca anew.
  if (sqli_ca.code != 0) {
    if (sqli_ca.code == SQLI_NOTFOUND) sqli_ca.code = MSG_TABLE_NOT_FOUND;
    show_sql_error();
    failed = true;
  }
  if (session.ansi_warn) show_ansi_note();
  tool_sql.close("ctabcur");
  if (begun) tool_sql.commit();
  return failed ? -1 : 0;
}
