// The pick list's keys: the highlight moved over the slots of one page, and
// the answer field in which a name is typed.
#include <algorithm>
#include <cstring>

#include "screen/scr_internal.h"

namespace {

// Negative, so that they cannot be mistaken for the index of a name. pick_list compares with the
// same values as plain numbers, so both places must change together.
enum : int32_t { PREVIOUS_PAGE = -100, NEXT_PAGE = -200, INTERRUPTED = -2 };

// Slots run down the columns: with 10 rows, slot 12 is row 2 of column 1. The run starts one cell
// left of the name, on its blank.
void highlight(const pick_page* p, int32_t slot, int on) {
  win_move(stdscr, p->list_row + (slot % p->rows) * p->row_step,
           p->list_col - 1 + (slot / p->rows) * p->column_width);
  win_standout_run(stdscr, p->highlight_width, on);
}

// The slot a key moves to from slot, or a page change.
int32_t target_slot(const pick_page* p, int32_t key, int32_t slot) {
  int32_t last = p->slots - 1;
  int32_t rows = p->rows;
  int32_t col = slot / rows;
  int32_t row = slot % rows;
  int32_t last_col = last / rows;
  int32_t last_row = last % rows;
  bool later_page = p->page > 1;
  bool more_follow = p->page < p->pages;
  // On a list of several pages, pick_list turns PREVIOUS_PAGE on page 1 into the last page; a
  // single page wraps within itself.
  int32_t wrap_back = p->pages > 1 ? PREVIOUS_PAGE : last;
  int32_t t;
  switch (key) {
    case SCR_KEY_DOWN:
    case ' ':
      t = slot + 1;
      if (t > last) return NEXT_PAGE;
      break;
    case SCR_KEY_UP:
      if (slot == 0) return wrap_back;
      t = slot - 1;
      break;
    case SCR_KEY_LEFT:
    case SCR_KEY_RUBOUT:
      if (col > 0) {
        t = slot - rows;
      } else {
        // Left from the first column goes to the last column, one row up. If that column is too
        // short, the one before it is used: with 10 rows and 25 slots, slot 7 leads to row 6 of
        // column 1, slot 16.
        int32_t r = row - 1;
        if (r < 0 || (last_col == 0 && r == 0)) return wrap_back;
        t = (r > last_row ? last_col - 1 : last_col) * rows + r;
      }
      break;
    case SCR_KEY_RIGHT:
      // Without a slot to the right, the move goes to column 0 one row down, as from slot 20 to
      // slot 1; below the last row it turns the page.
      if (col + 1 > last_col || (col + 1 == last_col && row > last_row)) {
        int32_t rows_in_first = last_col > 0 ? rows : last_row + 1;
        if (row + 1 >= rows_in_first) return NEXT_PAGE;
        t = row + 1;
      } else {
        t = (col + 1) * rows + row;
      }
      break;
    default:
      return slot;
  }
  // The " ..." slots can't be chosen, so a move onto one turns the page instead.
  if (later_page && t == 0) return PREVIOUS_PAGE;
  if (more_follow && t == last) return NEXT_PAGE;
  return t;
}

}  // namespace

// Returns the index of the highlighted name, a page change or INTERRUPTED. If answer is not empty,
// the caller takes the typed text and ignores the index.
int32_t pick_list_navigate(const pick_page* p, char* answer, int32_t answer_size, int32_t* slot) {
  int32_t names_here = p->slots - (p->page > 1 ? 1 : 0) - (p->page < p->pages ? 1 : 0);
  int32_t field_size = std::min<int32_t>(answer_size, PICK_FIELD_SIZE);
  if (names_here > 0) highlight(p, *slot, 1);
  for (;;) {
    int32_t k = pick_list_field(p->answer_row, p->answer_col, answer, field_size, p->message_row,
                                p->message_col);
    if (k == SCR_KEY_INTERRUPT) return INTERRUPTED;
    if (std::strcmp(answer, ".") == 0) return NEXT_PAGE;
    // Typed text ends the choice whichever key finished it, so "ac" followed by Down is an answer
    // and no move.
    if (answer[0] != '\0') k = SCR_KEY_ENTER;
    if (names_here == 0 && k != SCR_KEY_ENTER) {
      scr_bell();
      continue;
    }
    // Page 2 of a list with 30 slots to a page gives 28 + slot, so slot 1, the first after the
    // dots, is name 29.
    if (k == SCR_KEY_ENTER) return (p->page - 1) * (p->slots_per_page - 2) + *slot;
    int32_t t = target_slot(p, k, *slot);
    // The old highlight can stay, since pick_list redraws the list for the new page.
    if (t < 0) return t;
    highlight(p, *slot, 0);
    *slot = t;
    highlight(p, *slot, 1);
  }
}

int32_t pick_list_field(int32_t row, int32_t col, char* buffer, int32_t size, int32_t message_row,
                        int32_t message_col) {
  win_move(stdscr, row, col);
  win_clrtoeol(stdscr);
  int32_t length = 0;
  buffer[0] = '\0';
  // Until something is typed, Rubout is handed back and moves the highlight left; afterwards it
  // edits the field.
  bool untouched = true;
  for (;;) {
    // Counted in screen columns and not in bytes, as the two can differ for a character of several
    // bytes.
    win_move(stdscr, row, col + scr_prefix_width(buffer, length));
    key_record key{};
    int32_t k = scr_getkey(&key);
    scr_clear_line(message_row, message_col);  // a message stays until a key came
    if (k == SCR_KEY_ENTER || (k >= SCR_KEY_UP && k <= SCR_KEY_RIGHT) || k == SCR_KEY_INTERRUPT) {
      buffer[length] = '\0';
      return k;
    }
    if (k == SCR_KEY_RUBOUT && length == 0 && untouched) return k;
    if (k == SCR_KEY_RUBOUT || k == SCR_KEY_BACKSPACE) {
      if (length == 0) {
        scr_bell();
        continue;
      }
      int32_t start = scr_last_char_start(buffer, length);
      int32_t width = std::max<int32_t>(scr_prefix_width(buffer + start, length - start), 1);
      int32_t at = col + scr_prefix_width(buffer, start);
      win_move(stdscr, row, at);
      for (int32_t i = 0; i < width; ++i) win_addstr(stdscr, " ");
      win_move(stdscr, row, at);
      length = start;
      buffer[length] = '\0';
      continue;
    }
    int32_t n = key_byte_count(&key);
    // A blank is refused here and rings. One byte of size is kept for the closing null.
    if (k > ' ' && k <= 0xff && length + n <= size - 1) {
      char bytes[5] = {};
      key_copy_bytes(&key, bytes);
      std::memcpy(buffer + length, bytes, static_cast<std::size_t>(n));
      length += n;
      buffer[length] = '\0';
      win_addstr(stdscr, bytes);
      untouched = false;
      continue;
    }
    scr_bell();
  }
}
