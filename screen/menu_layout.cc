// Ring menus: the title, the pages of items that fit on line 0, the standout
// of the current item and its description on line 1.
#include "screen/scr_internal.h"

// One layout serves whichever ring is in use, so code that runs a second ring inside another must
// save and restore it.
menu_layout menu_state = {"", "", 0, nullptr, nullptr, nullptr, false};

namespace {

int16_t choosing = 0;

// Room for the trailing " ... " on a page that does not end the menu.
enum : int32_t { MORE_WIDTH = 5, LINE_LIMIT = COLS, CUT_LIMIT = COLS - 6 };

// The label with a blank on each side; an item without a label takes no room.
int32_t item_width(const menu_item* item) {
  return item->label != nullptr ? scr_text_width(item->label) + 2 : 0;
}

bool has_title(const ring_menu* m) {
  return menu_state.prefix[0] != '\0' || (m->title != nullptr && m->title[0] != '\0') ||
         menu_state.suffix[0] != '\0';
}

// Column of the first item of the page shown.
int32_t page_start_column(const ring_menu* m) {
  return menu_state.title_width + (menu_state.page_first != m->items ? MORE_WIDTH : 0);
}

void add_text(const char* text) {
  if (text != nullptr) win_addstr(stdscr, text);
}

}  // namespace

void menu_set_title_prefix(const char* text) { menu_state.prefix = text != nullptr ? text : ""; }

void menu_set_title_suffix(const char* text) { menu_state.suffix = text != nullptr ? text : ""; }

const char* menu_title_prefix() { return menu_state.prefix; }

const char* menu_title_suffix() { return menu_state.suffix; }

void menu_set_choosing(int16_t value) { choosing = value; }

int16_t menu_choosing() { return choosing; }

// -1 picks the first item with a label, -2 the last one, and other values the item with that
// number. With no match the current item stays.
void menu_set_current(ring_menu* m, int32_t which) {
  menu_item* found = nullptr;
  if (which == -1) {
    for (menu_item* it = m->items; it->key != -1 && found == nullptr; ++it)
      if (it->label != nullptr) found = it;
  } else if (which == -2) {
    menu_item* end = m->items;
    while (end->key != -1) ++end;
    for (menu_item* it = end; it != m->items && found == nullptr;)
      if ((--it)->label != nullptr) found = it;
  } else {
    for (menu_item* it = m->items; it->key != -1 && found == nullptr; ++it)
      if (it->number == which) found = it;
  }
  if (found != nullptr) m->current = found;
}

// Fits items from page_first on and sets page_last. Returns -1, with page_last unchanged, when not
// even the first item fits beside the mark for more.
int menu_layout_page(ring_menu* m) {
  menu_item* first = menu_state.page_first;
  int32_t w = page_start_column(m);
  for (menu_item* it = first; it->key != -1; ++it) {
    w += item_width(it);
    if (w < LINE_LIMIT) continue;
    // Too wide: take items off from this one back until " ... " fits.
    menu_item* k = it;
    for (;;) {
      if (k == first) return -1;
      w -= item_width(k);
      // With 80 columns, 70 used and an item of 12 make 82; without it 70 is below 74, so the page
      // ends before that item. At most 73 columns stay used, which leaves room for the 5 of " ...
      // ".
      if (w < CUT_LIMIT) break;
      --k;
    }
    // Items without labels at the cut go to the next page, unless the page would lose its first
    // item.
    menu_item* last = k - 1;
    while (last != first && last->label == nullptr) --last;
    menu_state.page_last = last;
    return 0;
  }
  menu_state.page_last = menu_state.last_item;
  return 0;
}

// Lays out pages from the start of the ring until one holds the current item, leaving that page in
// menu_state. It also stops with 0 at the last page.
int menu_find_page(ring_menu* m) {
  menu_state.page_first = m->items;
  for (;;) {
    if (menu_layout_page(m) != 0) return -1;
    if (m->current >= menu_state.page_first && m->current <= menu_state.page_last) return 0;
    if (menu_state.page_last == menu_state.last_item) return 0;
    menu_state.page_first = menu_state.page_last + 1;
  }
}

void menu_draw_items(ring_menu* m) {
  if (menu_state.page_first != m->items) add_text(" ... ");
  for (menu_item* it = menu_state.page_first; it <= menu_state.page_last; ++it) {
    if (it->label == nullptr) continue;
    add_text(" ");
    add_text(it->label);
    add_text(" ");
  }
  // The entry after the ring's last item has key -1, so another key there means more pages follow.
  if ((menu_state.page_last + 1)->key != -1) add_text(" ... ");
  win_clrtoeol(stdscr);
  menu_mark_current(m, 1);
}

void menu_draw_help_line(const menu_item* item) {
  win_move(stdscr, 1, 0);
  if (item->description != nullptr) add_text(item->description);
  win_clrtoeol(stdscr);
}

// Finds the column by adding up the widths before the current item, which must be on the page
// shown. If it has no label, the next labelled item is marked instead.
void menu_mark_current(ring_menu* m, int on) {
  int32_t col = page_start_column(m);
  menu_item* it = menu_state.page_first;
  for (; it < m->current; ++it) col += item_width(it);
  while (it->key != -1 && it->label == nullptr) ++it;
  if (it->key == -1) return;
  win_move(stdscr, 0, col);
  win_standout_run(stdscr, item_width(it), on ? 1 : 0);
}

int menu_draw(ring_menu* m) {
  if (m->current == nullptr) menu_set_current(m, -1);
  if (m->current == nullptr) return -1;  // no item to show
  // The 3 is the colon and two blanks, or three blanks without a title. It must be set before the
  // page is laid out, because the items start at this column.
  menu_state.title_width = scr_text_width(menu_state.prefix) + scr_text_width(m->title) +
                           scr_text_width(menu_state.suffix) + 3;
  menu_item* last = m->items;
  while ((last + 1)->key != -1 && last->key != -1) ++last;
  menu_state.last_item = last;
  win_move(stdscr, 0, 0);
  if (has_title(m)) {
    add_text(menu_state.prefix);
    add_text(m->title);
    add_text(menu_state.suffix);
    add_text(":");
  } else {
    add_text(" ");
  }
  add_text("  ");
  // With redraw set, the page was already laid out by a move and is drawn as it stands; otherwise
  // the page of the current item is looked up.
  if (menu_state.redraw) {
    menu_state.redraw = false;
  } else if (menu_find_page(m) != 0) {
    return -1;
  }
  menu_draw_items(m);
  menu_draw_help_line(m->current);
  return 0;
}

// The column right after the colon: "HELP" gives a width of 7, so 5. Without a title it is 0. The
// width comes from the last menu_draw.
int32_t menu_rest_column(const ring_menu* m) {
  return has_title(m) ? menu_state.title_width - 2 : 0;
}
