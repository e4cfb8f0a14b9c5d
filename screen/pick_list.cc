// The pick list: names in columns over pages, one of them highlighted, and
// an answer field in which the user may type a name instead.
#include <cstring>

#include "screen/scr_internal.h"

namespace {

enum : int32_t { NAME_BYTES_SHOWN = 26 };

const char more_text[] = " ...";

struct pick_names {
  const char* const* names;
  int32_t count;
  int32_t slots_per_page;
  int32_t pages;
};

int32_t first_index(const pick_names& l, int32_t page) {
  return page == 1 ? 0 : (page - 1) * (l.slots_per_page - 2) + 1;
}

int32_t lead_slots(int32_t page) { return page > 1 ? 1 : 0; }

int32_t names_on_page(const pick_names& l, int32_t page) {
  int32_t room = l.slots_per_page - lead_slots(page) - (page < l.pages ? 1 : 0);
  int32_t left = l.count - first_index(l, page);
  return left < room ? (left > 0 ? left : 0) : room;
}

int32_t slots_on_page(const pick_names& l, int32_t page) {
  return lead_slots(page) + names_on_page(l, page) + (page < l.pages ? 1 : 0);
}

int32_t name_length(const char* name) { return static_cast<int32_t>(std::strlen(name)); }

// A blank and the name up to NAME_BYTES_SHOWN bytes, whole characters; false
// for a name that is no text of the locale.
bool draw_name(const char* name) {
  win_addstr(stdscr, " ");
  int32_t n = name_length(name);
  for (int32_t at = 0; at < n && at < NAME_BYTES_SHOWN;) {
    int32_t len = scr_char_length(reinterpret_cast<const unsigned char*>(name + at), n - at);
    if (len <= 0) return false;
    win_addch(stdscr, name + at);
    at += len;
  }
  return true;
}

// Clears the list's rows and draws the page's slots; false for a bad name.
bool show_page(const pick_names& l, pick_page* p) {
  for (int32_t r = p->list_row; r <= LINES - 2; ++r) scr_clear_line(r, 0);
  int32_t first = first_index(l, p->page);
  int32_t lead = lead_slots(p->page);
  int32_t count = names_on_page(l, p->page);
  int32_t widest = 0;
  for (int32_t i = first; i < first + count; ++i)
    if (name_length(l.names[i]) > widest) widest = name_length(l.names[i]);
  p->column_width = p->highlight_width = widest + 2;
  p->slots = slots_on_page(l, p->page);
  for (int32_t s = 0; s < p->slots; ++s) {
    win_move(stdscr, p->list_row + (s % p->rows) * p->row_step,
             p->list_col - 1 + (s / p->rows) * p->column_width);
    if (s < lead || s >= lead + count) {
      win_addstr(stdscr, more_text);
    } else if (!draw_name(l.names[first + s - lead])) {
      return false;
    }
  }
  return true;
}

}  // namespace

int pick_list(int32_t answer_row, int32_t answer_col, const char* const* names, int32_t count,
              char* answer, int32_t answer_size, const char* default_name, int32_t rows_wanted,
              int32_t list_row, int32_t list_col, int32_t message_row, int32_t message_col) {
  if (count < 0) count = 0;
  int32_t longest = 0;
  for (int32_t i = 0; i < count; ++i)
    if (name_length(names[i]) > longest) longest = name_length(names[i]);
  int32_t rows = rows_wanted < LINES - 6 ? rows_wanted : LINES - 6;
  if (rows < 1) return -1;
  int32_t columns = (COLS - 1) / (longest + 2);
  if (columns < 1) columns = 1;
  pick_names l{names, count, rows * columns, 1};
  // Paging needs a slot for a name between the two " ..." slots.
  if (l.slots_per_page < 3 && count > l.slots_per_page) return -1;
  while (l.slots_per_page + (l.pages - 1) * (l.slots_per_page - 2) < count) ++l.pages;

  pick_page p{};
  p.rows = rows;
  p.row_step = 1;
  // Few names take every other row, half the rows wanted to a column, when
  // they still fit the columns of the screen.
  if (l.pages == 1 && count * 2 <= l.slots_per_page && count <= rows / 2 * columns) {
    p.rows = rows / 2;
    p.row_step = 2;
  }
  p.list_col = list_col;
  p.list_row = list_row;
  p.answer_row = answer_row;
  p.answer_col = answer_col;
  p.message_row = message_row;
  p.message_col = message_col;
  p.pages = l.pages;
  p.slots_per_page = l.slots_per_page;
  p.page = 1;
  int32_t slot = 0;
  if (default_name != nullptr && default_name[0] != '\0') {
    for (int32_t i = 0; i < count; ++i) {
      if (std::strcmp(names[i], default_name) != 0) continue;
      while (i >= first_index(l, p.page) + names_on_page(l, p.page)) ++p.page;
      slot = lead_slots(p.page) + i - first_index(l, p.page);
      break;
    }
  }
  for (;;) {
    if (!show_page(l, &p)) return -1;
    int32_t chosen;
    for (;;) {
      chosen = pick_list_navigate(&p, answer, answer_size, &slot);
      if (chosen < 0 || answer[0] != '\0' || names_on_page(l, p.page) == 0) break;
      if (name_length(names[chosen]) < answer_size) break;
      scr_bell();  // the name does not fit the caller's buffer
    }
    if (chosen == -2) return -2;
    if (chosen == -100 || chosen == -200) {
      if (chosen == -100)
        p.page = p.page > 1 ? p.page - 1 : l.pages;
      else
        p.page = p.page < l.pages ? p.page + 1 : 1;
      int32_t count_here = names_on_page(l, p.page);
      slot = lead_slots(p.page) + (chosen == -100 && count_here > 0 ? count_here - 1 : 0);
      continue;
    }
    if (answer[0] != '\0') return 0;
    if (names_on_page(l, p.page) == 0) return -1;
    std::memcpy(answer, names[chosen], static_cast<std::size_t>(name_length(names[chosen])) + 1);
    return 0;
  }
}
