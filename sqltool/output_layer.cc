// The output layer: every result line of the tool goes through it, to the
// output stream (standard output in batch mode, a file or pipe under OUTPUT)
// or, in menu mode, to the work area of the screen.
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/messages.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"

// Shared by the whole layer. A null stream means the screen in menu mode, and otherwise that
// output is dropped; run_with_output swaps the stream and its error fields for the length of one
// run.
output_settings tool_output;

namespace {
// The unfinished line of put_wrapped_text, kept between calls. A full line still needs room behind
// it for the newline and the closing null.
char line_buffer[LINE_BUFFER_COLUMNS + 3];

// The first failed write of a stream keeps its system error for the report.
void stream_failed() {
  // errno is read here, so this has to be called straight after the failed call, before anything
  // else can change it.
  if (!tool_output.stream_broken) tool_output.stream_errno = errno;
  tool_output.stream_broken = 1;
}

// Kept apart from the stream's own flag, which run_with_output saves and restores; a failure noted
// here outlasts such a run.
void standard_stream_failed() {
  if (!tool_output.standard_streams_broken) tool_output.standard_streams_errno = errno;
  tool_output.standard_streams_broken = 1;
}

void check_stream() {
  if (tool_output.stream && std::ferror(tool_output.stream)) stream_failed();
}

// Without an output stream, menu mode writes on the work area of the screen.
bool on_screen() { return !tool_output.stream && session.menu_mode && stdscr; }

// While a block is open, what goes to the output stream collects here; it
// reaches the stream when a closed block leaves ROWS_BLOCK_BYTES or more, a
// block grows past BLOCK_SPILL_BYTES, or anything else is written or flushed.
constexpr std::size_t ROWS_BLOCK_BYTES = 8192;
constexpr std::size_t BLOCK_SPILL_BYTES = 1 << 16;
char block_bytes[BLOCK_SPILL_BYTES];
// Can stay above zero after a block is closed, so code that writes to the stream directly must
// call write_block first or the output changes order.
std::size_t block_used = 0;
bool block_open = false;
bool drain_at_exit = false;

// Goes past the block, so bytes that wait there must already be out.
void write_stream(const char* text, std::size_t n) {
  if (std::fwrite(text, 1, n, tool_output.stream) != n) stream_failed();
}

void write_block() {
  if (block_used == 0) return;
  if (tool_output.stream) write_stream(block_bytes, block_used);
  // Reset even after a failed write, so that the same bytes are not sent twice.
  block_used = 0;
}

// Adds to the open block; what would pass its size goes out first.
void block_append(const char* text, std::size_t n) {
  // Compared with the room left: at 65000 used, 536 more bytes still fit in the 65536.
  if (n > BLOCK_SPILL_BYTES - block_used) {
    write_block();
    if (n >= BLOCK_SPILL_BYTES) return write_stream(text, n);
  }
  std::memcpy(block_bytes + block_used, text, n);
  block_used += n;
}

// Fills piece by piece: with 65530 used and n = 10, 6 blanks complete the block, it is written,
// and 4 begin the next.
void block_blanks(std::size_t n) {
  while (n > 0) {
    if (block_used == BLOCK_SPILL_BYTES) write_block();
    std::size_t k = std::min(n, BLOCK_SPILL_BYTES - block_used);
    std::memset(block_bytes + block_used, ' ', k);
    block_used += k;
    n -= k;
  }
}

// True when the open block took the text. On false the caller writes it itself, and what an
// earlier block left waiting has gone out ahead of it. Callers check first that there is a stream.
bool collect(const char* text, std::size_t n) {
  if (!block_open) {
    write_block();
    return false;
  }
  block_append(text, n);
  return true;
}

// Null bytes are left out, because the C string given to win_addstr would end at the first one.
void screen_write(const char* text, std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i)
    if (text[i]) bytes += text[i];
  win_addstr(stdscr, bytes.c_str());
}
}  // namespace

void put_char(int c) {
  if (block_open && tool_output.stream) {
    if (block_used == BLOCK_SPILL_BYTES) write_block();
    block_bytes[block_used++] = static_cast<char>(c);
    return;
  }
  if (on_screen()) {
    char ch = static_cast<char>(c);
    screen_write(&ch, 1);
    return;
  }
  if (!tool_output.stream) return;
  write_block();
  if (std::fputc(c, tool_output.stream) == EOF) stream_failed();
}

// Outside a block the blanks go out in pieces: n = chunk + 5 gives one full piece and then 5. Zero
// or less writes nothing.
void put_blanks(int n) {
  if (n > 0 && block_open && tool_output.stream) {
    block_blanks(static_cast<std::size_t>(n));
    return;
  }
  static const char blanks[] = "                                ";
  constexpr int chunk = static_cast<int>(sizeof blanks) - 1;
  for (; n > 0; n -= chunk) put_bytes(blanks, n < chunk ? n : chunk);
}

void put_text(const char* text) {
  if (text && on_screen()) return screen_write(text, std::strlen(text));
  if (!tool_output.stream || !text) return;
  if (collect(text, std::strlen(text))) return;
  if (std::fputs(text, tool_output.stream) == EOF) stream_failed();
}

void put_bytes(const char* text, int n) {
  if (n > 0 && on_screen()) return screen_write(text, static_cast<std::size_t>(n));
  if (!tool_output.stream || n <= 0) return;
  if (collect(text, static_cast<std::size_t>(n))) return;
  write_stream(text, static_cast<std::size_t>(n));
}

void begin_output_block() {
  // With no stream the block stays closed and output goes on as usual. The exit handler sends what
  // is still waiting, since stdio knows nothing of these bytes; it is registered once, and tried
  // again at the next block if that failed.
  block_open = tool_output.stream != nullptr;
  if (block_open && !drain_at_exit) drain_at_exit = std::atexit(write_output_blocks) == 0;
}

void end_output_block() {
  block_open = false;
  // Small blocks share one write: 3000 bytes wait, and when the third such block closes, the 9000
  // bytes go out together.
  if (block_used >= ROWS_BLOCK_BYTES) write_block();
}

void write_output_blocks() { write_block(); }

// The field is as long as the text, so a well-formed text gets no padding, but stray bytes still
// become "?". text must not be null.
void put_text_mb(const char* text) { put_padded_mb(text, static_cast<int>(std::strlen(text))); }

// The text ends at its null or after n bytes: "ab" with n = 5 writes "ab" and three blanks.
// Returns n, even when it is zero or less and nothing is written.
int put_padded(const char* text, int n) {
  if (n <= 0) return n;
  int i = 0;
  if (on_screen()) {
    for (; i < n && text[i]; ++i) put_char(static_cast<unsigned char>(text[i]));
  } else {
    while (i < n && text[i]) ++i;
    put_bytes(text, i);
  }
  put_blanks(n - i);
  return n;
}

// Whole characters of the client locale while they fit in n bytes; a byte
// that starts no character is written as "?".
int padded_mb_bytes(const char* text, int n, std::string* out) {
  if (n <= 0) return n;
  const bool multibyte = tool_multibyte_locale();
  int i = 0;
  while (i < n && text[i]) {
    int len = multibyte ? client_char_len(text + i, CLIENT_TO_NUL) : 1;
    // The bad byte and its "?" both count as one, so i stays equal to the bytes added to out.
    if (len < 0) {
      *out += '?';
      ++i;
      continue;
    }
    // A character that would cross the edge is left out and blanks fill the field. With n = 4 and
    // two three-byte characters, the first and one blank are added and 3 is returned, the offset
    // at which the rest of the text begins.
    if (i + len > n) {
      out->append(static_cast<std::size_t>(n - i), ' ');
      return i;
    }
    out->append(text + i, static_cast<std::size_t>(len));
    i += len;
  }
  out->append(static_cast<std::size_t>(n - i), ' ');
  return n;
}

// Returns n, or fewer when a character did not fit; the field is filled to n bytes either way.
int put_padded_mb(const char* text, int n) {
  if (!tool_multibyte_locale() || n <= 0) return put_padded(text, n);
  std::string bytes;
  int shown = padded_mb_bytes(text, n, &bytes);
  if (on_screen()) {
    for (char c : bytes) put_char(static_cast<unsigned char>(c));
  } else {
    put_bytes(bytes.data(), static_cast<int>(bytes.size()));
  }
  return shown;
}

bool output_failed() { return tool_output.stream_broken || tool_output.standard_streams_broken; }

void write_standard(FILE* stream, const char* text) {
  // When this is also the output stream, bytes waiting in the block were produced earlier and must
  // come first.
  if (stream == tool_output.stream) write_block();
  if (std::fputs(text, stream) == EOF) standard_stream_failed();
}

void flush_standard(FILE* stream) {
  if (stream == tool_output.stream) write_block();
  // ferror also catches an earlier write that failed, even if the flush itself succeeds.
  if (std::fflush(stream) == EOF || std::ferror(stream)) standard_stream_failed();
}

void note_standard_stream_failure() { standard_stream_failed(); }

// Standard output (or standard error) lost what the run wrote: -813 with the
// system's reason, once per run.
void report_lost_output() {
  // Standard output can fail as the output stream or through write_standard, and the first has
  // precedence for the reason shown. A broken file or pipe is not reported here, as
  // run_with_output does that itself.
  bool standard_output = tool_output.stream == stdout && tool_output.stream_broken;
  if (tool_output.lost_output_shown || (!standard_output && !tool_output.standard_streams_broken))
    return;
  tool_output.lost_output_shown = 1;
  int error = standard_output ? tool_output.stream_errno : tool_output.standard_streams_errno;
  show_error_with_reason(MSG_OUTPUT_INTERRUPTED, error > 0 ? os_error_status(error) : 0);
}

void flush_output() {
  if (on_screen()) win_refresh(stdscr);
  if (!tool_output.stream) return;
  // Has to come before fflush, which can only push out what stdio has already been given.
  write_block();
  if (std::fflush(tool_output.stream) == EOF) stream_failed();
  check_stream();
}

// page_room does not show the paging menu while the count has this value.
void reset_page() { tool_output.page_line_count = PAGE_FRESH; }

// Returns 1 if n more lines fit, else 0, even when a new page was begun; paging_state then tells
// whether to go on. With a page length of 20, 17 lines used leave room for one more and 18 do not.
// A count of 2 or less always passes, so the two lines of the header cannot fill a page.
int page_room(int n) {
  if (tool_output.stream) {
    tool_output.page_line_count = 0;
    return 1;
  }
  if (tool_output.page_line_count + n < tool_output.page_length - 1 ||
      tool_output.page_line_count <= 2)
    return 1;
  if (tool_output.page_line_count < PAGE_FRESH && session.menu_mode) paging_menu();
  // Any other state leaves the page as it is, and the caller has to stop.
  if (tool_output.paging_state == 0) {
    new_page();
    tool_output.page_line_count = 0;
    print_header();
  }
  return 0;
}

void new_page() {
  if (tool_output.stream)
    put_text("\n\n");
  else
    clear_work_area();
}

void new_lines(int n) {
  if (n == PAGE_FRESH || n <= 0) return;
  if (tool_output.stream) {  // a stream is never paged
    tool_output.page_line_count = 1;
    for (int i = 0; i < n; ++i) put_char('\n');
    return;
  }
  for (int i = 0; i < n; ++i) {
    // Stops even if a new page was begun, so the remaining newlines do not become blank lines at
    // its top.
    if (page_room(1) == 0) return;
    ++tool_output.page_line_count;
    put_char('\n');
  }
}

// At a full page of the screen: Next goes on, Restart starts again from the
// top, Exit (or no screen) stops the output. The working notice is not left
// standing while the page waits for a key; Next shows it again.
int paging_menu() {
  tool_output.paging_menu_shown = 1;
  // Set before the menu is shown, so that Exit, any other choice or a missing screen all stop the
  // output.
  tool_output.paging_state = -1;
  if (tool_output.working_notice_shown) clear_message_lines();
  tool_output.working_notice_shown = 0;
  if (on_screen()) {
    ring_menu* m = tool_menu(MENU_CONTINUE);
    menu_set_current(m, 1);
    menu_draw(m);
    int scripted = 0;
    switch (menu_choose_scripted(m, &scripted)) {
      case 1:
        tool_output.paging_state = 0;
        // Has to come first: show_working_notice does nothing while message lines are in use.
        clear_message_lines();
        show_working_notice();
        break;
      case 2: tool_output.paging_state = 1; break;
      default: break;
    }
  }
  tool_output.paging_menu_shown = 0;
  return tool_output.paging_state;
}

void print_header() {
  if (tool_output.side_by_side && !tool_output.without_headings) {
    put_text(tool_output.header_line);
    put_text("\n\n");
    // The heading and the blank line below it.
    tool_output.page_line_count += 2;
  }
}

int show_working_notice() {
  // A message already on the screen is not overwritten by the notice.
  if (session.menu_mode && tool_output.message_lines_in_use == 0) {
    show_message(ui_text(MSG_RUNNING_STATEMENT), 1);
    tool_output.working_notice_shown = 1;
    return 1;
  }
  return 0;
}

// Adds text to the unfinished line, whose length stays in *column from call to call. A line goes
// out at a newline, when more text follows a full line, or when text is null. Returns -2 if the
// output was stopped or restarted at a full page, else 0.
int put_wrapped_text(const char* text, int* column) {
  auto finish_line = [&](int length) -> int {
    ++tool_output.page_line_count;
    line_buffer[length] = '\n';
    line_buffer[length + 1] = '\0';
    // After Next the line is still written, on the new page; only a stop or restart drops it.
    if (page_room(1) == 0 && tool_output.paging_state != 0) return -2;
    put_text(line_buffer);
    std::memset(line_buffer, ' ', LINE_BUFFER_COLUMNS);
    line_buffer[LINE_BUFFER_COLUMNS] = '\0';
    *column = 0;
    clear_message_lines();
    return 0;
  };
  if (!text) {
    // A buffer that starts with a null has no line to finish.
    if (line_buffer[0] == '\0') return 0;
    return finish_line(*column);
  }
  while (*text) {
    int col = *column;
    while (*text && *text != '\n' && col < LINE_BUFFER_COLUMNS) line_buffer[col++] = *text++;
    // The text ended before its line did, so the part stays in the buffer for the next call.
    if (!*text) {
      line_buffer[col] = '\0';
      *column = col;
      return 0;
    }
    // These values serve a line ended by a newline, even one that is exactly full: all of it is
    // written and nothing is carried over.
    int length = col, carry_from = col;
    if (*text == '\n') {
      ++text;
    } else {
      // A full line is cut at its last ';', blank or ',' (dropped), else at
      // 256; what follows the cut starts the next line.
      int cut = col - 1;
      while (cut >= 0 && line_buffer[cut] != ';' && line_buffer[cut] != ' ' &&
             line_buffer[cut] != ',')
        --cut;
      // With 256 columns and the last blank at 250, 250 bytes are written, the blank is dropped
      // and the 5 bytes from 251 on are carried over.
      if (cut >= 0) {
        length = cut;
        carry_from = cut + 1;
      }
    }
    // Copied aside because finish_line fills the buffer with blanks.
    char carry[LINE_BUFFER_COLUMNS];
    int carried = col - carry_from;
    std::memcpy(carry, line_buffer + carry_from, static_cast<std::size_t>(carried));
    if (finish_line(length) != 0) return -2;
    std::memcpy(line_buffer, carry, static_cast<std::size_t>(carried));
    *column = carried;
  }
  return 0;
}

// Runs the statements of file, or of text when file is null, with output to a new file ('n'), the
// end of a file ('a'), the print command ('p') or the program in name ('t'). Any other mode gives
// -1 and runs nothing, as does a failed open. The result is that of the run, unless the output was
// lost.
int run_with_output(int mode, const char* name, const char* text, const char* file) {
  sqli_set_app_mode(-1, 0, 1);
  // Set aside so that a failure during this run does not mark the previous stream as broken.
  FILE* previous = tool_output.stream;
  int previous_broken = tool_output.stream_broken;
  int previous_errno = tool_output.stream_errno;
  tool_output.stream_broken = 0;
  FILE* stream = nullptr;
  int result = 0;
  bool pipe = mode == 'p' || mode == 't';
  if (pipe) os_ignore_sigpipe();  // a broken pipe is a failed write, not a kill
  switch (mode) {
    case 'n':
    case 'a':
      stream = std::fopen(name, mode == 'n' ? "w" : "a");
      if (!stream) result = (show_error_with_reason(MSG_OUTPUT_FILE_OPEN, os_error_status(errno)), -1);
      break;
    case 'p':
      stream = popen(session.print_command ? session.print_command : "lpr", "w");
      if (!stream) result = (show_error(MSG_PRINTER_PIPE_OPEN), -1);
      break;
    case 't':
      stream = popen(name, "w");
      if (!stream) result = (show_error(MSG_PROGRAM_PIPE_OPEN), -1);
      break;
    default:
      result = -1;
  }
  if (stream) {
    tool_output.stream = stream;
    result = file ? read_statements(file) : run_buffer_statements(text);
    // Added before the flush, so that it leaves with the rest of the output.
    if (mode == 'p') put_char('\f');
    flush_output();
    // Read after the flush, which brings out errors of bytes that were still buffered.
    bool broken = tool_output.stream_broken;
    if (pipe) {
      int status = pclose(stream);
      // Checked before broken, because writes to a command that never started can fail too and
      // would hide the real cause. Other exit codes of the command are ignored.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        // The shell could not start the command.
        show_error(mode == 'p' ? MSG_PRINTER_PIPE_OPEN : MSG_PROGRAM_PIPE_OPEN);
        result = -1;
      } else if (broken) {
        show_error_with_reason(MSG_OUTPUT_INTERRUPTED, os_error_status(tool_output.stream_errno));
        result = -1;
      }
    } else {
      int closed = std::fclose(stream);
      // An earlier failed write keeps its own reason; errno speaks for fclose only when there was
      // none. Closing can be the first call to report a full disk.
      int reason = broken ? tool_output.stream_errno : errno;
      if (closed != 0 || broken) {
        show_error_with_reason(MSG_OUTPUT_INTERRUPTED, os_error_status(reason));
        result = -1;
      }
    }
  }
  tool_output.stream = previous;
  tool_output.stream_broken = previous_broken;
  tool_output.stream_errno = previous_errno;
  // There is no return before this point, so the mode set at the start is followed by this call on
  // every path.
  sqli_set_app_mode(-1, 0, 2);
  return result;
}

// The fixed parts of the menu-mode screen: header, query buffer, work area
// and message lines.
void show_header_line(int with_title) {
  if (!session.menu_mode || !stdscr) return;
  win_move(stdscr, 3, 0);
  for (int i = 0; i < 79; ++i) win_addstr(stdscr, "-");
  std::string names = session.current_database;
  if (session.current_server[0]) names += std::string("@") + session.current_server;
  if (!names.empty()) {
    int w = text_display_width(names.c_str(), static_cast<int>(names.size()));
    // Up to 20 columns the names start at column 23. Wider ones are centred in 46: a width of 30
    // starts at (46 - 30) / 2 = 8, and anything over 46 at 0.
    win_move(stdscr, 3, w > 20 ? std::max(0, (46 - w) / 2) : 23);
    win_addstr(stdscr, (" " + names + " ").c_str());
  }
  if (with_title) {
    win_move(stdscr, 3, 48);
    win_addstr(stdscr, (std::string(" ") + ui_text(32293) + " ").c_str());
    // Draws the rule again behind the title; the test against 48 ends the loop if the cursor is no
    // longer to the right of the title's start.
    while (stdscr->cursor_col < std::min(COLS - 1, 79) && stdscr->cursor_col > 48)
      win_addstr(stdscr, "-");
  }
  win_refresh(stdscr);
}

void show_query_buffer() {
  if (!session.menu_mode || !stdscr) return;
  show_header_line(1);
  clear_work_area();
  int row = 5;
  const char* text = query.buffer ? query.buffer : "";
  // Uses rows 5 to LINES - 2, which is 18 rows on a screen of 24; further lines of the buffer are
  // not shown.
  for (const char* p = text; *p && row < LINES - 1; ++row) {
    const char* end = std::strchr(p, '\n');
    std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    std::string line(p, n);
    // A line that would reach the right edge is cut to COLS - 1 columns and marked with "%".
    // Widths are measured in columns, not bytes, and a wide character that would not fit is
    // replaced by padding, so the mark stays in the last column.
    if (text_display_width(line.c_str(), static_cast<int>(line.size())) >= COLS) {
      std::string cut;
      for (const char* c = line.c_str(); *c;) {
        int step = client_char_step(c, CLIENT_TO_NUL);
        if (text_display_width(cut.c_str(), static_cast<int>(cut.size())) +
                text_display_width(c, step) > COLS - 1)
          break;
        cut.append(c, static_cast<std::size_t>(step));
        c += step;
      }
      while (text_display_width(cut.c_str(), static_cast<int>(cut.size())) < COLS - 1) cut += ' ';
      line = cut + "%";
    }
    win_move(stdscr, row, 0);
    win_addstr(stdscr, line.c_str());
    p = end ? end + 1 : p + n;
  }
  win_refresh(stdscr);
}

void clear_work_area() {
  if (!session.menu_mode || !stdscr) return;
  int first_message_row = LINES - tool_output.message_lines_in_use;
  // Only the rows above the message lines are cleared while a message is showing.
  if (tool_output.message_lines_in_use) {
    for (int row = 5; row < first_message_row; ++row) scr_clear_line(row, 0);
  } else {
    win_move(stdscr, 5, 0);
    win_clrtobot(stdscr);
  }
  // Clearing row by row can leave the cursor elsewhere, and the next output has to start at the
  // top of the work area.
  win_move(stdscr, 5, 0);
}

void clear_message_lines() {
  if (!session.menu_mode || !tool_output.message_lines_in_use) return;
  if (stdscr) {
    // The cursor is put back afterwards, since put_wrapped_text calls this between lines and its
    // output goes on from there.
    int16_t row = stdscr->cursor_row, col = stdscr->cursor_col;
    if (tool_output.message_lines_in_use == 2) scr_clear_line(LINES - 2, 0);
    scr_clear_line(LINES - 1, 0);
    win_move(stdscr, row, col);
  }
  // Reset even without a screen, so that show_working_notice is not held back by a message that is
  // gone.
  tool_output.message_lines_in_use = 0;
}
