// The check-constraint screen (kind 2): the name and condition fields, the
// remover and drawing.
#include <string>

#include "schemaedit/kord_constraint_rows.h"
#include "schemaedit/kord_model.h"
#include "screen/screen.h"
#include "values/client_chars.h"

namespace {

// Edits, removes and draws the current row of the check list, whose payload is cast back to a
// kord_check. Field 0 is the name and any other field the condition. Only the first line of a
// condition is drawn, cut or padded to 36 characters by kord_first_line_shown, which also tells
// the drawing code whether to put dots over the end.
enum : int32_t { SHOWN_CHARACTERS = 36 };

kord_check* current_check() {
  return static_cast<kord_check*>(kord_screens[KORD_CHECKS].current->payload);
}

int32_t field_width(int32_t field) {
  for (const kord_field& f : kord_screens[kord_kind].fields)
    if (f.number == field) return f.width;
  return 0;
}

}  // namespace

// The count is of characters, not bytes, with a tab as four. After 35 letters a tab brings it to
// 39, and three blanks are dropped again. filled means that 36 was reached, so a line of exactly
// 36 sets it too.
std::string kord_first_line_shown(const char* text, bool* filled) {
  std::string out;
  int32_t count = 0;
  for (const char* p = text ? text : ""; *p && *p != '\n' && count < SHOWN_CHARACTERS;) {
    if (*p == '\t') {
      out += "    ";
      count += 4;
      ++p;
      continue;
    }
    int n = client_char_len(p, CLIENT_TO_NUL);
    // An unreadable character is taken as one byte, so that the loop still moves on.
    if (n <= 0) n = 1;
    out.append(p, static_cast<size_t>(n));
    p += n;
    ++count;
  }
  // A tab at the end may pass the cut: drop its extra blanks.
  for (; count > SHOWN_CHARACTERS; --count) out.pop_back();
  *filled = count == SHOWN_CHARACTERS;
  out.append(static_cast<size_t>(SHOWN_CHARACTERS - count), ' ');
  return out;
}

int32_t kord_edit_check(int32_t field) {
  kord_list_node* node = kord_screens[KORD_CHECKS].current;
  kord_check* check = current_check();
  if (field == 0) {
    int32_t key;
    do key = kord_edit_constraint_name(check->name, &check->named);
    while (key == KORD_ASK_AGAIN);
    return key;
  }
  // While a table is being changed, a row with a counterpart keeps its condition: the error is
  // shown and 2011 returned before the editor opens.
  if (!kord_adding && node->counterpart) return kord_error(-47099, nullptr, 0), 2011;
  int32_t rc =
      kord_edit_text(check->name, &check->text, kord_adding ? "_achkvalcomms" : "_mchkvalcomms");
  if (rc == -1 || !check->text || !check->text[0]) {
    // An empty condition is treated like an editor result of -1: the bell sounds and SCR_KEY_LEFT
    // replaces the result.
    scr_bell();
    rc = SCR_KEY_LEFT;
  }
  kord_redraw();
  kord_show_page();
  return rc;
}

int32_t kord_remove_check() {
  if (!kord_screens[KORD_CHECKS].current) return 0;
  kord_title_suffix suffix(current_check()->name);
  kord_row_standout(1);
  // The highlight is taken back only on refusal, since a confirmed removal takes the row itself
  // away.
  if (kord_confirm("_undelcomms")) kord_delete_current_row();
  else kord_row_standout(0);
  return 0;
}

void kord_draw_check(int32_t field, int32_t row, int32_t column) {
  if (!kord_screens[KORD_CHECKS].current) return;
  const kord_check* check = current_check();
  win_move(stdscr, row, column + 1);
  if (field == 0) {
    scr_printw("%-19.19s", check->name);
    return;
  }
  bool filled = false;
  win_addstr(stdscr, kord_first_line_shown(check->text, &filled).c_str());
  if (filled) {
    // The dots cover the last four columns of the field, over text already drawn.
    win_move(stdscr, row, column + field_width(field) - 4);
    win_addstr(stdscr, " ...");
  }
}
