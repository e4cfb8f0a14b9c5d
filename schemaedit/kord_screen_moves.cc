// Cursor movement over the rows and fields of a screen, and paging.
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"

namespace {

// Moves the cursor over rows and fields and turns pages, keeping the current node and the cursor
// row in step. On grouped screens a vertical move skips rows where the current field does not
// apply, then draws the page again. kord_move_cursor and kord_next_page take the highlight off
// first and put it back last, because the highlight is drawn at the cursor's present place.
constexpr int32_t LAST_DATA_ROW = LINES - 2;

kord_screen& screen() { return kord_screens[kord_kind]; }

bool grouped() {
  return kord_kind == KORD_UNIQUE || kord_kind == KORD_PRIMARY || kord_kind == KORD_REFERENCES;
}

int32_t field_total() {
  int32_t n = 0;
  while (n < 6 && screen().fields[n].number != -1) ++n;
  return n;
}

void move_up() {
  kord_screen& s = screen();
  if (s.cursor_row <= KORD_FIRST_ROW) return;
  // From the blank row after the list there is no current node, so the row above holds the last
  // one.
  kord_list_node* above = s.current ? s.current->prev : s.last;
  s.cursor_row -= 1;
  s.current = above;
  if (!grouped()) return;
  int32_t row = s.cursor_row;
  kord_list_node* n = above;
  while (n && !kord_field_applies(n)) {
    n = n->prev;
    --row;
  }
  if (n && row >= KORD_FIRST_ROW) {
    s.cursor_row = row;
    s.current = n;
    kord_draw_page_from(kord_page_top());
  } else {
    scr_bell();
  }
}

void move_down() {
  kord_screen& s = screen();
  if (s.cursor_row >= LAST_DATA_ROW || !s.current) return;
  if (!grouped()) {
    // May become null: the cursor then stands on the blank row after the last node, and a further
    // move down does nothing.
    s.current = s.current->next;
    s.cursor_row += 1;
    return;
  }
  int32_t row = s.cursor_row + 1;
  kord_list_node* n = s.current->next;
  while (n && !kord_field_applies(n)) {
    n = n->next;
    ++row;
  }
  // The position is changed only if the target row is on the page, so a refused move leaves the
  // cursor where it was.
  if (row <= LAST_DATA_ROW) {
    kord_list_node* top = kord_page_top();
    s.cursor_row = row;
    s.current = n;
    kord_draw_page_from(top);
  } else {
    scr_bell();
  }
}

// To the previous (step -1) or next (step 1) field that applies, round the row.
void move_field(int32_t step) {
  kord_screen& s = screen();
  int32_t total = field_total();
  if (total == 0 || !s.current_field) return;
  int32_t at = static_cast<int32_t>(s.current_field - s.fields);
  // After total steps the index is back at its start, so the field stays the same if no other
  // applies.
  for (int32_t tries = 0; tries < total; ++tries) {
    // Adding total keeps the index from going negative: with 5 fields, left from 0 gives (0 - 1 +
    // 5) % 5 = 4.
    at = (at + step + total) % total;
    s.current_field = &s.fields[at];
    if (kord_field_applies(s.current)) return;
  }
}

}  // namespace

void kord_move_cursor(int32_t key) {
  kord_highlight_field(0);
  switch (key) {
    case SCR_KEY_UP: move_up(); break;
    case SCR_KEY_DOWN: move_down(); break;
    case SCR_KEY_LEFT:
    case SCR_KEY_RUBOUT: move_field(-1); break;
    case SCR_KEY_RIGHT: move_field(1); break;
    default: break;
  }
  kord_highlight_field(1);
}

void kord_next_page() {
  kord_screen& s = screen();
  kord_highlight_field(0);
  kord_list_node* bottom = kord_node_step(kord_page_top(), LAST_DATA_ROW - KORD_FIRST_ROW);
  // Without a node on the bottom row paging goes round to the first node. If the bottom node is
  // the last, current becomes null and a blank page follows.
  s.current = bottom ? bottom->next : s.first;
  s.cursor_row = KORD_FIRST_ROW;
  kord_first_field();
  kord_draw_page_from(s.current);
  kord_highlight_field(1);
}
