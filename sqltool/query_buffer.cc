// The query buffer: its text, loading it from a file and writing it back,
// the check of a loaded text and saving it as a command file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages/message_numbers.h"
#include "screen/screen.h"
#include "sqltool/messages.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"
#include "values/values.h"

query_state query;

// Gives the query a zeroed buffer, thus an empty string, on first use. A buffer already there
// keeps its text and size.
int query_buffer_ensure() {
  if (query.buffer) return 0;
  query.buffer = static_cast<char*>(std::calloc(QUERY_BUFFER_STEP, 1));
  if (!query.buffer) return show_error(MSG_STATEMENT_OUT_OF_MEMORY), -1;
  query.size = QUERY_BUFFER_STEP;
  return 0;
}

// Loads the file into the buffer. The error positions are cleared first, even if the open then
// fails, but the old text is kept in that case.
int read_query_buffer(const char* path) {
  session.statement_start = 0;
  session.error_offset = 0;
  session.last_code = 0;
  query.error_code = 0;
  if (query_buffer_ensure() != 0) return -1;
  std::FILE* in = std::fopen(path, "r");
  if (!in) return show_error(MSG_FILE_READ_OPEN), -1;
  std::size_t length = std::fread(query.buffer, 1, static_cast<std::size_t>(query.size - 1), in);
  bool filled = length == static_cast<std::size_t>(query.size - 1);
  // A full read cannot tell whether the file ended there, so it grows the buffer and reads on. The
  // first read takes 1023 of 1024 bytes; after growth to 2048 the next takes 1024 and ends at
  // 2047, which again leaves one byte for the NUL.
  while (filled) {
    auto* grown = static_cast<char*>(std::realloc(query.buffer, query.size + QUERY_BUFFER_STEP));
    // A failed realloc leaves the old block valid, so the part read so far stays in the buffer.
    if (!grown) {
      show_error(MSG_TEXT_TOO_LARGE);
      query.run_from_file = 1;
      break;
    }
    query.buffer = grown;
    query.size += QUERY_BUFFER_STEP;
    std::size_t n = std::fread(query.buffer + length, 1, QUERY_BUFFER_STEP, in);
    length += n;
    filled = n == QUERY_BUFFER_STEP;
  }
  bool failed = std::ferror(in);
  std::fclose(in);
  query.buffer[length] = '\0';
  if (failed) show_error(MSG_FILE_READ_OPEN);
  // A text too large lives on in the file it was read from.
  query.source_is_work_file = query.run_from_file && std::strcmp(path, session.work_temp_file) == 0;
  check_query_text();
  show_query_buffer();
  return failed ? -1 : 0;
}

int write_query_buffer(const char* path) {
  std::FILE* out = std::fopen(path, "w");
  if (!out) return show_error(MSG_FILE_CREATE), -1;
  const char* text = query.buffer ? query.buffer : "";
  std::size_t length = std::strlen(text);
  bool ok = std::fwrite(text, 1, length, out) == length;
  if (ok && (length == 0 || text[length - 1] != '\n')) ok = std::fputc('\n', out) != EOF;
  // fclose writes out what stdio still holds, so its result counts too. It stands left of the &&
  // to run even after an earlier failure.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) return show_error(MSG_FILE_CREATE), -1;
  return 0;
}

// Steps through the text by whole characters of the client code set. One invalid character empties
// the buffer and gives -1; no buffer at all passes.
int check_query_text() {
  const char* text = query.buffer;
  if (!text) return 0;
  for (const char* p = text; *p;) {
    int n = client_char_len(p, CLIENT_TO_NUL);
    if (n <= 0) {
      query.buffer[0] = '\0';
      clear_work_area();
      show_error(MSG_INVALID_CLIENT_TEXT);
      return -1;
    }
    p += n;
  }
  return 0;
}

int save_query_named(const char* name) {
  std::snprintf(query.file_name, sizeof query.file_name, "%s", name);
  char path[sizeof query.file_path];
  // The suffix is tried on a copy, so a name too long for it leaves query.file_path as it was.
  std::snprintf(path, sizeof path, "%s", name);
  if (!append_suffix(path, sizeof path, ".sql")) return show_error(MSG_NAME_TOO_LONG), -1;
  std::memcpy(query.file_path, path, sizeof path);
  // A text run from a file may be in the buffer only in part, so it is copied from the work file
  // instead.
  int rc = query.run_from_file ? copy_text_file(nullptr, session.work_temp_file, nullptr, path, 0)
                               : write_query_buffer(path);
  if (rc != 0) return -1;
  char note[512];
  tool_format(note, sizeof note, tool_msg_text(MSG_SAVED), {msg_arg_text(path)});
  note[std::strcspn(note, "\n")] = '\0';
  show_message(note, session.menu_mode);
  return 0;
}

int save_query_buffer() {
  if (query.run_from_file && !query.source_is_work_file)
    return show_error(MSG_SAVE_IN_COMMAND_FILE), -1;
  char answer[PROMPT_ANSWER_SIZE];
  std::size_t n = std::min(std::strlen(query.file_name), sizeof answer - 1);
  std::memcpy(answer, query.file_name, n);
  answer[n] = '\0';
  if (prompt_last_line(PROMPT_SAVE, answer, 1) != 0 || answer[0] == '\0') return -1;
  return save_query_named(answer);
}
