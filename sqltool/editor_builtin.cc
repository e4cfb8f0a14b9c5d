// The built-in statement editor: the text on the rows of the work area of
// stdscr, edited in place in insert or overstrike mode.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "messages/message_numbers.h"
#include "screen/screen.h"
#include "sqltool/messages.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"

namespace {

// Text starts at TEXT_TOP, and NOTE_ROW tells which lines are shown when not all fit. The cursor
// is kept out of LAST_COL, which is left for the '%' of a cut line.
enum : int32_t {
  TEXT_TOP = 5,
  NOTE_ROW = 3,
  LAST_COL = COLS - 1,
  KEY_CTRL_B = 2,
  KEY_PAGE_DOWN = 2005,
  KEY_PAGE_UP = 2006,
  KEY_TOP = 2012,
  KEY_BLANK_LINE = 2108,
  KEY_TOP_2 = 2110,
};

// The text rows: from TEXT_TOP up to, not including, this row.
int rows_end() { return LINES - tool_output.message_lines_in_use - 1; }
int text_rows() { return rows_end() - TEXT_TOP; }

int char_bytes(const char* p) { return client_char_step(p, CLIENT_TO_NUL); }
bool at_line_end(char c) { return c == '\n' || c == '\0'; }
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Display columns of the character at p standing at column col.
int char_cols(const char* p, int col) {
  // A tab's width depends on where it stands: with a stop at 8, a tab at column 1 takes 7 columns.
  // This is why callers must pass the true column.
  if (*p == '\t') return next_tab_stop(col) - col;
  int w = client_char_width(p, CLIENT_TO_NUL);
  // A character without a positive width counts as one column, and draw_line shows it as a blank.
  return w > 0 ? w : 1;
}

// The editing state over the caller's buffer, which is changed in place and must stay
// NUL-terminated within capacity. Lines and columns are not stored but counted from the text when
// needed, so an edit has only pos, first_line and right_half to keep right. pos has to stand on
// the first byte of a character, or the steps by char_bytes go astray.
struct editor {
  char* text;
  int32_t capacity;
  int32_t pos = 0;         // the cursor's byte in the text
  int insert = 0;          // overstrike at start
  int32_t first_line = 0;  // the first line shown
  // -1 means no column is remembered. The first vertical move sets it and any key other than up,
  // down or paging clears it, so passing a short line does not lose the column.
  int want_col = -1;       // kept over vertical moves
  int right_half = 0;      // on the second column of a wide character

  int32_t length() const { return static_cast<int32_t>(std::strlen(text)); }
  int32_t line_start(int32_t p) const {
    while (p > 0 && text[p - 1] != '\n') --p;
    return p;
  }
  int32_t line_end(int32_t p) const {
    while (!at_line_end(text[p])) ++p;
    return p;
  }
  int32_t line_of(int32_t p) const {
    int32_t n = 0;
    for (int32_t i = 0; i < p; ++i) n += text[i] == '\n';
    return n;
  }
  // The start of line n, or -1 past the text.
  int32_t start_of_line(int32_t n) const {
    int32_t p = 0;
    for (; n > 0; --n) {
      p = line_end(p);
      if (text[p] == '\0') return -1;
      ++p;
    }
    return p;
  }
  int32_t line_count() const {
    int32_t len = length(), n = line_of(len);
    // A last line without a newline counts too: "ab\ncd" and "ab\ncd\n" both have 2 lines, and an
    // empty text has 1.
    return len > 0 && text[len - 1] != '\n' ? n + 1 : (n > 0 ? n : 1);
  }
  int column_of(int32_t p) const {
    int col = 0;
    for (int32_t i = line_start(p); i < p; i += char_bytes(text + i))
      col += char_cols(text + i, col);
    return col;
  }
  // The character covering column col of the line at start, or its end.
  int32_t at_column(int32_t start, int col) const {
    int c = 0;
    int32_t p = start;
    while (!at_line_end(text[p])) {
      int w = char_cols(text + p, c);
      // Stops at the first character that reaches beyond col. In "a\tb" column 5 lies inside the
      // tab (columns 1 to 7), so the tab's position is returned.
      if (c + w > col) break;
      c += w;
      p += char_bytes(text + p);
    }
    return p;
  }
  // Walks forward from the line's start, because the byte before p may be the tail of a longer
  // character and cannot be judged alone. At the start of a line it returns p itself.
  int32_t previous_char(int32_t p) const {
    int32_t i = line_start(p), last = i;
    while (i < p) {
      last = i;
      i += char_bytes(text + i);
    }
    return last;
  }
  bool only_white_from(int32_t p) const {
    for (; text[p]; ++p)
      if (!is_white(text[p])) return false;
    return true;
  }
  bool wide_here() const {
    // Tabs are excluded since their width of 2 would only be an accident of the column.
    return !at_line_end(text[pos]) && text[pos] != '\t' && char_cols(text + pos, 0) == 2;
  }
  int cursor_row() const { return TEXT_TOP + line_of(pos) - first_line; }
  int cursor_col() const { return column_of(pos) + right_half; }
};

void draw_header(const char* title) {
  win_move(stdscr, 0, 0);
  win_clrtoeol(stdscr);
  win_addstr(stdscr, title ? title : "");
  win_addstr(stdscr, ":");
  win_move(stdscr, 0, 8);
  win_addstr(stdscr, ui_text(MSG_TEXT_EDIT_HINT));
  win_move(stdscr, 1, 0);
  win_clrtoeol(stdscr);
  win_move(stdscr, 1, 8);
  win_addstr(stdscr, ui_text(MSG_TEXT_EDIT_KEYS));
}

// A negative start stands for a row below the text, which is just cleared.
void draw_line(const editor& e, int32_t start, int row) {
  win_move(stdscr, row, 0);
  win_clrtoeol(stdscr);
  if (start < 0) return;
  int col = 0;
  for (int32_t p = start; !at_line_end(e.text[p]);) {
    int w = char_cols(e.text + p, col);
    int n = char_bytes(e.text + p);
    // On 80 columns LAST_COL is 79: 79 narrow characters fit in columns 0 to 78, and an 80th gives
    // way to the '%'.
    if (col + w > LAST_COL) {  // cut at the screen's width
      win_move(stdscr, row, LAST_COL);
      win_addstr(stdscr, "%");
      break;
    }
    win_move(stdscr, row, col);
    if (e.text[p] == '\t' || client_char_width(e.text + p, CLIENT_TO_NUL) <= 0)
      for (int i = 0; i < w; ++i) win_put_cell(stdscr, " ", 1, 1);
    else
      win_put_cell(stdscr, e.text + p, n, w);
    col += w;
    p += n;
  }
}

void draw_note(const editor& e) {
  win_move(stdscr, NOTE_ROW, 0);
  win_clrtoeol(stdscr);
  int32_t total = e.line_count(), last = e.first_line + text_rows();
  if (last > total) last = total;
  // No note when the whole text is on the screen; the row was cleared above, so an old note goes
  // away.
  if (e.first_line == 0 && last >= total) return;
  char format[256], note[300];
  std::snprintf(format, sizeof format, "%s", ui_text(MSG_LINES_SHOWN));
  // The message is copied so that it can be cut at its newline, which would otherwise break the
  // one-row note.
  format[std::strcspn(format, "\n")] = '\0';
  tool_format(note, sizeof note, format, {msg_arg_int(e.first_line + 1), msg_arg_int(last)});
  std::size_t used = std::strlen(note);
  std::snprintf(note + used, sizeof note - used, " %d ", total);
  win_move(stdscr, NOTE_ROW, 2);
  win_addstr(stdscr, note);
}

void redraw(const editor& e) {
  int32_t start = e.start_of_line(e.first_line);
  for (int row = TEXT_TOP; row < rows_end(); ++row) {
    draw_line(e, start, row);
    if (start >= 0) {
      start = e.line_end(start);
      // After the last line start becomes -1, so the remaining rows are cleared of what stood
      // there before.
      start = e.text[start] ? start + 1 : -1;
    }
  }
  draw_note(e);
  // Must come last, as drawing the lines and the note moves the screen's cursor.
  win_move(stdscr, e.cursor_row(), e.cursor_col());
}

// Keeps the cursor's line among the rows shown.
void scroll_to_cursor(editor& e) {
  int32_t line = e.line_of(e.pos);
  if (line < e.first_line) e.first_line = line;
  if (line >= e.first_line + text_rows()) e.first_line = line - text_rows() + 1;
}

// Room for n more bytes, compacting the text first when there is none.
bool make_room(editor& e, int32_t n) {
  // The 1 is for the terminating NUL: 7 bytes of text and one new byte need a capacity of 9.
  if (e.length() + n + 1 <= e.capacity) return true;
  // Remembers that the cursor stood at the end of a last line without a newline. Compaction adds
  // that newline, and a cursor left behind it would put the next character on a new line.
  bool at_open_end = e.text[e.pos] == '\0' && e.pos > 0 && e.text[e.pos - 1] != '\n';
  e.pos = compact_text(e.text, e.capacity, e.pos);
  if (at_open_end && e.text[e.pos] == '\0' && e.pos > 0 && e.text[e.pos - 1] == '\n')
    --e.pos;  // before the newline the compaction added: on the line typed on
  if (e.length() + n + 1 <= e.capacity) return true;
  show_error(MSG_BUFFER_FULL);
  return false;
}

// Replaces old_bytes bytes at the cursor with the n bytes of ch.
bool replace_at_cursor(editor& e, int32_t old_bytes, const char* ch, int32_t n) {
  // Only growth needs room. make_room may compact the text and move pos, so the address at is
  // taken after it.
  if (n > old_bytes && !make_room(e, n - old_bytes)) return false;
  char* at = e.text + e.pos;
  // The ranges may overlap, hence memmove; the 1 takes the terminating NUL along.
  std::memmove(at + n, at + old_bytes, std::strlen(at + old_bytes) + 1);
  std::memcpy(at, ch, static_cast<std::size_t>(n));
  return true;
}

void type_char(editor& e, const char* ch, int32_t n) {
  char here = e.text[e.pos];
  int32_t old_bytes = 0;
  // A newline typed on a tab does not replace it here, so in insert mode the tab moves to the new
  // line.
  if (here == '\t' && ch[0] != '\n')
    old_bytes = 1;  // a tab is replaced in either mode
  else if (!e.insert && !at_line_end(here))
    old_bytes = char_bytes(e.text + e.pos);
  if (!replace_at_cursor(e, old_bytes, ch, n)) return;
  e.pos += n;
  e.right_half = 0;
  // Only the cursor steps back, onto the character just typed; the text keeps that character.
  if (e.column_of(e.pos) >= LAST_COL) {  // the cursor may not reach the last column
    scr_bell();
    e.pos -= n;
  }
}

// In insert mode this splits the line. In overstrike mode it opens a line only if nothing but
// white space follows, and otherwise moves to the start of the next line without changing the
// text.
void newline(editor& e) {
  if (e.insert) {
    type_char(e, "\n", 1);
    return;
  }
  // last becomes the position after the line's last character that is not a blank or tab, or the
  // line's start if there is none.
  int32_t start = e.line_start(e.pos), end = e.line_end(e.pos), last = start;
  for (int32_t p = start; p < end; ++p)
    if (!is_blank(e.text[p])) last = p + 1;
  if (e.only_white_from(last)) {
    e.pos = last;
    char here = e.text[e.pos];
    if (is_blank(here)) {  // the blank or tab after the last character becomes the newline
      // With "ab\t\n" last is 2 and the tab there is overwritten, so the text gets its new line
      // without growing.
      e.text[e.pos++] = '\n';
      return;
    }
    type_char(e, "\n", 1);
    return;
  }
  if (e.text[end] == '\n') e.pos = end + 1;
}

// Down (1) or up (-1) by count lines, keeping the remembered column.
void move_lines(editor& e, int direction, int count) {
  if (e.want_col < 0) e.want_col = e.cursor_col();
  int32_t line = e.line_of(e.pos), target = line;
  for (int i = 0; i < count; ++i) {
    if (direction < 0 && target == 0) break;
    if (direction > 0) {
      int32_t end = e.line_end(e.start_of_line(target));
      // Going down ends at the last line that has something other than white space below it, so
      // the cursor cannot wander into trailing empty lines.
      if (e.text[end] == '\0' || e.only_white_from(end + 1)) break;
    }
    target += direction;
  }
  // The bell rings only if no line was passed; a page that is cut short by the text's end moves as
  // far as it can.
  if (target == line) {
    scr_bell();
    return;
  }
  e.pos = e.at_column(e.start_of_line(target), e.want_col);
  e.right_half = 0;
}

void move_left(editor& e) {
  if (e.right_half) {
    e.right_half = 0;
    return;
  }
  int32_t start = e.line_start(e.pos);
  if (e.pos == start) return;
  e.pos = e.previous_char(e.pos);
  // Coming from the right, a wide character is entered on its second column, so it takes another
  // press to reach its first.
  e.right_half = e.wide_here();
}

void move_right(editor& e) {
  if (at_line_end(e.text[e.pos])) return;
  if (e.wide_here() && !e.right_half) {
    e.right_half = 1;
    return;
  }
  int32_t next = e.pos + char_bytes(e.text + e.pos);
  // Refuses a step that would put the cursor in the last column, the limit type_char keeps too.
  if (e.column_of(next) >= LAST_COL) return;
  e.pos = next;
  e.right_half = 0;
}

void delete_char(editor& e) {
  if (e.only_white_from(e.pos)) {
    scr_bell();
    return;
  }
  int32_t end = e.line_end(e.pos);
  bool blanks_only = true;
  for (int32_t p = e.pos; p < end; ++p) blanks_only = blanks_only && is_blank(e.text[p]);
  // With only blanks left on the line, they go together with the newline and the next line is
  // joined: "ab  \ncd" at 2 loses 3 bytes and becomes "abcd". The check at the top ensures that
  // text follows, so the byte at end is a newline and not the NUL.
  int32_t n = blanks_only ? end - e.pos + 1 : char_bytes(e.text + e.pos);
  std::memmove(e.text + e.pos, e.text + e.pos + n, std::strlen(e.text + e.pos + n) + 1);
  e.right_half = 0;
}

void blank_rest_of_line(editor& e) {
  // Looks at all the text after the cursor, not only at this line, so the bell means nothing
  // visible follows anywhere.
  if (e.only_white_from(e.pos)) {
    scr_bell();
    return;
  }
  int32_t end = e.line_end(e.pos);
  // A character of several bytes becomes as many blanks: the text keeps its
  // length.
  for (int32_t p = e.pos; p < end; ++p) e.text[p] = ' ';
  e.right_half = 0;
}

// Codes from 0x80 to 0xff pass as bytes of the client's characters; larger ones are special keys.
// The range is checked before the cast, which would otherwise fold a key code onto some ordinary
// character.
bool typeable(int32_t k) {
  if (k >= 0x80 && k <= 0xff) return true;
  if (k < 0 || k > 0x7f) return false;
  unsigned char c = static_cast<unsigned char>(k);
  return std::isspace(c) || std::isupper(c) || std::islower(c) || std::isdigit(c) ||
         std::ispunct(c);
}

// The cursor on the character at start (from 1), or the text's last one.
void place_start(editor& e, int32_t start) {
  int32_t len = e.length();
  if (start > len) start = len;
  int32_t p = 0;
  while (p < len) {
    int32_t next = p + char_bytes(e.text + p);
    // start is a byte position from 1, so the character ending at or after it is the one that
    // holds it. For "ab\ncd" a start of 100 is first cut to 5 and lands on 'd'.
    if (next >= start) break;
    p = next;
  }
  e.pos = start <= 1 ? 0 : p;
  int32_t row = TEXT_TOP + e.line_of(e.pos);
  if (row >= rows_end()) e.first_line = row + tool_output.message_lines_in_use - LINES + 9;
  if (e.first_line < 0) e.first_line = 0;
  scroll_to_cursor(e);
}

}  // namespace

// Edits text in place until escape (returns 0) or the interrupt key (returns its code). Both ways
// keep the changes and compact the text. capacity includes the terminating NUL, and start counts
// from 1.
int edit_query_buffer(char* text, int32_t capacity, int32_t start, const char* title) {
  editor e{text, capacity};
  draw_header(title);
  help_set_number(MSG_CONNECTION_HELP);
  place_start(e, start);
  for (;;) {
    scroll_to_cursor(e);
    redraw(e);
    key_record key{};
    int32_t k = scr_getkey(&key);
    if (k != SCR_KEY_UP && k != SCR_KEY_DOWN && k != KEY_PAGE_DOWN && k != KEY_PAGE_UP)
      e.want_col = -1;
    if (e.cursor_row() < TEXT_TOP || e.cursor_row() >= rows_end()) {
      scr_bell();
      k = SCR_KEY_UP;
    }
    switch (k) {
      case SCR_KEY_ESCAPE:
        compact_text(e.text, e.capacity, e.pos);
        return 0;
      case SCR_KEY_INTERRUPT:
        compact_text(e.text, e.capacity, e.pos);
        return SCR_KEY_INTERRUPT;
      case SCR_KEY_ENTER:
      case '\n':
        newline(e);
        continue;
      case SCR_KEY_UP:
        move_lines(e, -1, 1);
        continue;
      case SCR_KEY_DOWN:
        move_lines(e, 1, 1);
        continue;
      case KEY_PAGE_DOWN:
        // One line less than text_rows(), so a page keeps one line of the previous view in reach.
        move_lines(e, 1, LINES - tool_output.message_lines_in_use - 7);
        continue;
      case KEY_PAGE_UP:
        move_lines(e, -1, LINES - tool_output.message_lines_in_use - 7);
        continue;
      case SCR_KEY_LEFT:
      case SCR_KEY_BACKSPACE:
      case SCR_KEY_RUBOUT:
        move_left(e);
        continue;
      case SCR_KEY_RIGHT:
        move_right(e);
        continue;
      case SCR_KEY_CTRL_A:
        e.insert = !e.insert;
        continue;
      case SCR_KEY_CTRL_X:
        delete_char(e);
        continue;
      case SCR_KEY_CTRL_D:
      case KEY_BLANK_LINE:
        blank_rest_of_line(e);
        continue;
      case KEY_CTRL_B:
      case KEY_TOP:
      case KEY_TOP_2:
        e.pos = 0;
        e.first_line = 0;
        e.right_half = 0;
        continue;
      default:
        break;
    }
    // In overstrike mode a tab over existing text only moves the cursor to the next stop, or to
    // the line's end if that comes first. In insert mode or at a line's end it is typed like any
    // other character.
    if (k == '\t' && !e.insert && !at_line_end(e.text[e.pos])) {
      int32_t start_of_line = e.line_start(e.pos);
      int32_t next = e.at_column(start_of_line, next_tab_stop(e.cursor_col()));
      if (e.column_of(next) < LAST_COL) e.pos = next;
      e.right_half = 0;
      continue;
    }
    if (!typeable(k)) {
      scr_bell();
      continue;
    }
    char ch[4];
    int32_t n = key_copy_bytes(&key, ch);
    if (n < 1 || n > 4) continue;
    type_char(e, ch, n);
  }
}
