// The screens' layout: field descriptors from the message file, headings,
// switching and redrawing screens, the page indicator and which fields
// apply to a row.
#include <cstdlib>
#include <cstring>
#include <string>

#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_sql.h"
#include "screen/screen.h"

// Builds the field descriptors of the screens from message texts and redraws headings, rows and
// page numbers from each screen's cursor state. kord_screen_setup copies the descriptors into the
// screens and selects the columns screen; switching sets the kind first and then redraws. The top
// of the page is not stored but worked out from the current node and the cursor row, so these two
// must change together. The kind and the flags below also decide which fields the cursor may
// enter.
int32_t kord_adding = 0;
int32_t kord_name_field = 0;
int32_t kord_one_row = 0;
int32_t kord_length_redraw = 0;
int32_t kord_create_mode = 0;
int32_t kord_alter_mode = 0;
int32_t kord_constraint_counter = 0;

namespace {

constexpr int32_t ROWS_PER_PAGE = LINES - 8;

const int32_t heading_number[KORD_KIND_COUNT] = {47127, 47161, 47167, 47177, 47161, 47189,
                                                 47216, 47219, 47216, 47219, 47225, 47228};
// Indexed by kind like heading_number. The largest count is 5, which leaves room in the six
// descriptors for the end mark.
const int32_t field_count[KORD_KIND_COUNT] = {5, 2, 2, 3, 2, 5, 1, 2, 1, 2, 1, 4};

bool descriptors_built = false;
kord_field descriptors[KORD_KIND_COUNT][6];
char heading_texts[KORD_KIND_COUNT][5][80];

// A message as a decimal number of at most three characters.
int16_t message_number(int32_t number) {
  // Reads at most three characters, so "12" and a newline gives 12. A text without leading digits
  // gives 0.
  std::string text = kord_message(number).substr(0, 3);
  return static_cast<int16_t>(std::atoi(text.c_str()));
}

void build_descriptors() {
  for (int32_t k = 0; k < KORD_KIND_COUNT; ++k) {
    for (int32_t i = 0; i < field_count[k]; ++i) {
      // Each field takes three messages in a row: the heading and two numbers. In the first kind,
      // field 1 starts at 47127 + 3 = 47130 and reads its numbers from 47131 and 47132.
      int32_t n = heading_number[k] + 3 * i;
      std::string heading = kord_message(n);
      if (!heading.empty()) heading.pop_back();  // the final newline
      // The descriptors keep pointers to these static texts, so they must outlive the screens. A
      // longer heading is cut to 79 bytes.
      std::snprintf(heading_texts[k][i], sizeof heading_texts[k][i], "%s", heading.c_str());
      descriptors[k][i] = {static_cast<int16_t>(i), heading_texts[k][i], message_number(n + 1),
                           message_number(n + 2)};
    }
    // Loops over the fields stop at number -1.
    descriptors[k][field_count[k]] = {-1, nullptr, 0, 0};
  }
  descriptors_built = true;
}

kord_screen& screen() { return kord_screens[kord_kind]; }

bool grouped(int32_t kind) {
  return kind == KORD_UNIQUE || kind == KORD_PRIMARY || kind == KORD_REFERENCES;
}

bool type_has_length(int32_t type) {
  // The mask removes the other bits of the type, which would otherwise make the cases miss.
  switch (type & KORD_TYPE_MASK) {
    case KORD_CHAR: case KORD_NCHAR: case KORD_VARCHAR: case KORD_NVARCHAR: case KORD_DECIMAL:
    case KORD_SERIAL: case KORD_MONEY: case KORD_DATETIME: case KORD_INTERVAL: return true;
    default: return false;
  }
}

bool type_has_index(int32_t type) {
  int32_t t = type & KORD_TYPE_MASK;
  return t != KORD_SERIAL && t != KORD_BYTE && t != KORD_TEXT;
}

}  // namespace

kord_list_node* kord_page_top() {
  kord_screen& s = screen();
  // The node on the cursor row lies as many steps from the top as the cursor lies below the first
  // row. With the cursor three rows down, the top is three nodes back.
  if (s.current) return kord_node_step(s.current, KORD_FIRST_ROW - s.cursor_row);
  if (!s.last || s.cursor_row == KORD_FIRST_ROW) return nullptr;
  // Without a current node the cursor is on the blank row just after the last node, so one step
  // fewer is needed: three rows down means two nodes back from the last.
  return kord_node_step(s.last, KORD_FIRST_ROW + 1 - s.cursor_row);
}

void kord_screen_setup() {
  if (!descriptors_built) build_descriptors();
  for (int32_t k = 0; k < KORD_KIND_COUNT; ++k) {
    kord_screen& s = kord_screens[k];
    // Copies the whole array with its end mark, so both arrays must have the same size.
    std::memcpy(s.fields, descriptors[k], sizeof s.fields);
    s.cursor_row = KORD_FIRST_ROW;
    // Must point into this screen's own fields, because move_field takes its index by subtracting
    // the start of that array.
    s.current_field = &s.fields[0];
    s.current = s.first;
  }
  kord_set_kind(KORD_COLUMNS);
}

void kord_draw_headings() {
  if (!stdscr) return;
  scr_clear_line(KORD_HEADINGS_ROW, 0);
  for (const kord_field* f = screen().fields; f < screen().fields + 6 && f->number != -1; ++f) {
    win_move(stdscr, KORD_HEADINGS_ROW, f->column);
    win_addstr(stdscr, f->heading ? f->heading : "");
  }
}

void kord_draw_page_from(kord_list_node* top) {
  int32_t row = KORD_FIRST_ROW;
  for (kord_list_node* n = top; n && row <= LINES - 2; n = n->next, ++row)
    kord_draw_node_row(n, row);
  // Rows past the end of the list are drawn without a node, which clears what an earlier page left
  // there.
  for (; row <= LINES - 2; ++row) kord_draw_node_row(nullptr, row);
}

void kord_redraw() {
  if (!stdscr) return;
  for (int32_t row = 2; row < KORD_HEADINGS_ROW; ++row)
    if (row != KORD_HEADER_ROW) scr_clear_line(row, 0);
  scr_clear_line(KORD_HEADINGS_ROW + 1, 0);
  kord_draw_headings();
  kord_draw_page_from(kord_page_top());
  kord_highlight_field(1);
}

void kord_switch_screen(int32_t kind) {
  kord_set_kind(kind);
  kord_redraw();
}

void kord_show_page() {
  kord_screen& s = screen();
  int32_t count = 0;
  for (const kord_list_node* n = s.first; n; n = n->next) ++count;
  // On the blank row the last node gives the position. With 16 rows to a page, position 17 gives
  // 16 / 16 + 1 = 2. An empty list still counts as one page, since -1 / 16 is 0.
  int32_t position = kord_node_index(s.current ? s.current : s.last);
  kord_header_line((position - 1) / ROWS_PER_PAGE + 1, (count - 1) / ROWS_PER_PAGE + 1);
}

bool kord_field_applies(const kord_list_node* node) {
  const kord_field* f = screen().current_field;
  // A blank row accepts every field, so the cursor can rest there.
  if (!node || !f) return true;
  int32_t field = f->number;
  switch (kord_kind) {
    case KORD_COLUMNS: {
      auto* c = static_cast<const kord_column*>(node->payload);
      if (field == 2) return type_has_length(c->type);
      if (field == 3) return type_has_index(c->type);
      return true;
    }
    case KORD_UNIQUE:
    case KORD_PRIMARY:
    case KORD_REFERENCES:
      // The name belongs to the first row of a group. While adding, kord_name_field decides
      // instead, because the group may not be complete yet.
      if (field == 0) return kord_adding ? kord_name_field != 0 : kord_group_is_first(node);
      if (kord_kind == KORD_REFERENCES && field == 2) return kord_group_is_first(node);
      if (kord_kind == KORD_REFERENCES && field == 4)
        return kord_group_is_first(node) && kord_full_server;
      // Asking about another field has a side effect: it ends the naming step, and while adding,
      // field 0 stops applying until the flag is set again.
      kord_name_field = 0;
      return true;
    case KORD_DEFAULTS:
      if (field != 2) return true;
      return node->payload && static_cast<const kord_column*>(node->payload)->default_kind == 'L';
    default: return true;
  }
}

void kord_first_field() {
  kord_screen& s = screen();
  // Must be read before the next line resets current_field.
  bool on_name = !s.current_field || s.current_field->number == 0;
  s.current_field = &s.fields[0];
  if (!grouped(kord_kind) || !s.current) return;
  bool first;
  if (kord_adding) {
    // While adding, a new group begins if the cursor was on the name or the node is the first of
    // the list. Otherwise the row continues a group and starts at field 1.
    first = on_name || !s.current->prev;
    if (first) kord_name_field = 1;
  } else {
    first = kord_group_is_first(s.current);
  }
  if (!first) s.current_field = &s.fields[1];
}
