// Ring menus: moving the current item over the ring and its pages, and
// choosing an item by its key.
#include "oslib/oslib.h"
#include "screen/scr_internal.h"

namespace {

bool one_page(const ring_menu* m) {
  return menu_state.page_first == m->items && menu_state.page_last == menu_state.last_item;
}

// Lays out the page that starts at first; false, with the page as it was,
// when it cannot be laid out.
bool start_page(ring_menu* m, menu_item* first) {
  menu_layout shown = menu_state;
  menu_state.page_first = first;
  if (menu_layout_page(m) != 0) {
    menu_state = shown;
    return false;
  }
  menu_state.redraw = true;
  return true;
}

// Lays out the page that holds item; false, with the page as it was, when a
// page on the way cannot be laid out.
bool page_of(ring_menu* m, menu_item* item) {
  menu_layout shown = menu_state;
  menu_item* current = m->current;
  m->current = item;
  int rc = menu_find_page(m);
  m->current = current;
  if (rc != 0) {
    menu_state = shown;
    return false;
  }
  menu_state.redraw = true;
  return true;
}

// The last labelled item at or before item, or null.
menu_item* labelled_at_or_before(ring_menu* m, menu_item* item) {
  for (menu_item* it = item;; --it) {
    if (it->label != nullptr) return it;
    if (it == m->items) return nullptr;
  }
}

void step(ring_menu* m, int32_t direction) {
  menu_item* current = m->current;
  switch (direction) {
    case 1:
      if (current == menu_state.last_item) {
        if (start_page(m, m->items)) m->current = m->items;
      } else if (current == menu_state.page_last) {
        if (start_page(m, current + 1)) m->current = current + 1;
      } else {
        m->current = current + 1;
      }
      break;
    case -1:
      if (current == m->items) {
        menu_last_item(m);
      } else if (current == menu_state.page_first) {
        if (page_of(m, current - 1)) menu_last_of_page(m);
      } else {
        m->current = current - 1;
      }
      break;
    case 2:
      if (one_page(m)) {
        m->current = current == menu_state.last_item ? m->items : current + 1;
      } else if (start_page(m, menu_state.page_last == menu_state.last_item
                                   ? m->items
                                   : menu_state.page_last + 1)) {
        menu_first_of_page(m);
      }
      break;
    case -2:
      if (one_page(m)) {
        m->current = current == m->items ? menu_state.page_last : current - 1;
      } else if (page_of(m, menu_state.page_first == m->items ? menu_state.last_item
                                                              : menu_state.page_first - 1)) {
        menu_first_of_page(m);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void menu_first_of_page(ring_menu* m) {
  for (menu_item* it = menu_state.page_first; it <= menu_state.page_last; ++it) {
    if (it->label != nullptr) {
      m->current = it;
      return;
    }
  }
}

void menu_last_of_page(ring_menu* m) {
  menu_item* it = labelled_at_or_before(m, menu_state.page_last);
  if (it == nullptr) return;
  m->current = it;
  page_of(m, it);
}

void menu_last_item(ring_menu* m) {
  menu_item* it = labelled_at_or_before(m, menu_state.last_item);
  if (it == nullptr) return;
  m->current = it;
  page_of(m, it);
}

void menu_move(ring_menu* m, int32_t direction) {
  menu_mark_current(m, 0);
  // Steps over control-key items; a ring without labels cannot hold the walk.
  int32_t entries = static_cast<int32_t>(menu_state.last_item - m->items) + 1;
  for (int32_t n = 0; n <= entries; ++n) {
    step(m, direction);
    if (m->current->label != nullptr) break;
  }
  menu_mark_current(m, 1);
  menu_draw_help_line(m->current);
}

int32_t menu_match_key(ring_menu* m, int32_t key) {
  if (key >= 0 && key <= 255 && (nls_ctype_table[key + 1] & NLS_LOWER) != 0)
    key = nls_upper_table[key];
  menu_layout shown = menu_state;
  menu_state.page_first = m->items;
  // Every page takes part; a page that cannot be laid out ends the scan.
  while (menu_layout_page(m) == 0) {
    for (menu_item* it = menu_state.page_first; it <= menu_state.page_last; ++it) {
      if (it->key != key) continue;
      if (it->label == nullptr) {
        menu_state = shown;
        return it->key;
      }
      menu_layout found = menu_state;
      menu_state = shown;
      menu_mark_current(m, 0);
      menu_state = found;
      m->current = it;
      menu_state.redraw = true;
      menu_draw(m);
      return it->number;
    }
    if (menu_state.page_last == menu_state.last_item) break;
    menu_state.page_first = menu_state.page_last + 1;
  }
  menu_state = shown;
  return -1;
}
