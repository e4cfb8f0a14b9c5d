// The error file: the work file with marker lines under the line that holds
// the position of the last error, for an external editor.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "sqltool/sqltool.h"

namespace {

enum : int { LINE_READ = 1024 };  // lines are read with up to 1023 characters

void append_line(std::string* out, const char* text) {
  *out += text;
  if (out->empty() || out->back() != '\n') *out += '\n';
}

// A file of the error file's name made afresh for this process only.
std::FILE* create_error_file(const std::string& path) {
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "w");
  if (!f) close(fd);
  return f;
}

}  // namespace

// "#", then a fill character for each of the columns 2 to column - 1 (a tab
// under a tab of the line, else a blank), "^"; the error lines after "#". A
// tab in column 1 is mirrored after the "#", which it would take in.
void error_marker_lines(const char* line, int column, const char* first, const char* second,
                        char* out, std::size_t out_size) {
  std::string marks = "#";
  std::size_t length = std::strcspn(line, "\n");
  if (column > 1 && length > 0 && line[0] == '\t') marks += '\t';
  for (int col = 2; col < column; ++col) {
    std::size_t i = static_cast<std::size_t>(col - 1);
    marks += i < length && line[i] == '\t' ? '\t' : ' ';
  }
  marks += "^\n#";
  append_line(&marks, first ? first : "");
  if (second && second[0]) {
    marks += '#';
    append_line(&marks, second);
  }
  marks += "#\n";
  std::snprintf(out, out_size, "%s", marks.c_str());
}

int write_error_file(const char* work_file) {
  std::FILE* in = std::fopen(work_file, "r");
  if (!in) return show_error(MSG_WORK_FILE_READ), -1;
  std::string path = std::string(work_file) + ".err";
  std::FILE* out = create_error_file(path);
  if (!out) {
    std::fclose(in);
    return show_error(MSG_ERROR_FILE_CREATE), -1;
  }
  // The error's position from 1 in the text; the line start from 0.
  long position = static_cast<long>(session.statement_start) + session.error_offset;
  if (position < 1) position = 1;
  char marks[2 * ERROR_LINE_MAX + 2 * LINE_READ + 16];
  char line[LINE_READ] = "";
  long start = 0;
  // The marker lines once made wait for the end of the line they go under:
  // a line longer than one read, or the last line without its newline.
  bool made = false, written = false, ok = true;
  while (std::fgets(line, sizeof line, in)) {
    long length = static_cast<long>(std::strlen(line));
    ok = ok && std::fputs(line, out) >= 0;
    if (!made && position <= start + length) {
      error_marker_lines(line, static_cast<int>(position - start), error_line, second_error_line,
                         marks, sizeof marks);
      made = true;
    }
    if (made && !written && line[length - 1] == '\n') {
      ok = ok && std::fputs(marks, out) >= 0;
      written = true;
    }
    if (!made) start += length;
  }
  if (!made) {  // beyond the end: after the last line, counted from its start
    if (start > 0 && line[0]) start -= static_cast<long>(std::strlen(line));
    long column = position - start;
    if (column > LINE_READ) column = LINE_READ;  // the marker stays within one line read
    error_marker_lines(line, static_cast<int>(column), error_line, second_error_line, marks,
                       sizeof marks);
  }
  if (!written) {
    if (line[0] && line[std::strlen(line) - 1] != '\n') ok = ok && std::fputc('\n', out) != EOF;
    ok = ok && std::fputs(marks, out) >= 0;
  }
  bool read_failed = std::ferror(in);
  std::fclose(in);
  ok = std::fclose(out) == 0 && ok;
  if (read_failed || !ok) {
    unlink(path.c_str());
    return show_error(read_failed ? MSG_WORK_FILE_READ : MSG_ERROR_FILE_CREATE), -1;
  }
  return 0;
}
