// One-line field input and the ring-menu choices of the editor.
#include <cstring>

#include "schemaedit/kord_menus.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"
#include "values/client_chars.h"

namespace {

// Display columns of the first n bytes of text; -1 when they hold invalid bytes.
int32_t width_of(const char* text, int32_t n) {
  // Measuring goes character by character because one character can take several bytes and more
  // than one column. The count is therefore neither n nor the number of characters.
  int32_t width = 0;
  for (int32_t at = 0; at < n;) {
    int len = client_char_len(text + at, static_cast<std::size_t>(n - at));
    if (len <= 0) return -1;
    width += client_char_width(text + at, static_cast<std::size_t>(len));
    at += len;
  }
  return width;
}

// The first byte of the last character of the n bytes at text.
int32_t last_char_start(const char* text, int32_t n) {
  int32_t start = 0;
  // Steps from the front because a character can take several bytes, so the last one cannot be
  // found by going back one byte. Empty text gives 0.
  for (int32_t at = 0; at < n;) {
    start = at;
    at += client_char_step(text + at, static_cast<std::size_t>(n - at));
  }
  return start;
}

// The range test needs the arrow keys to have consecutive key codes from SCR_KEY_UP to
// SCR_KEY_RIGHT.
bool ends_input(int32_t key) {
  return key == SCR_KEY_ENTER || key == SCR_KEY_INTERRUPT ||
         (key >= SCR_KEY_UP && key <= SCR_KEY_RIGHT);
}

}  // namespace

// Returns the key that ended the input, with the text in buffer. The size includes the final zero
// byte. Text that cannot be measured empties the buffer and returns -1.
int32_t kord_input_field(int32_t row, int32_t column, char* buffer, int32_t size) {
  int32_t length = 0;
  buffer[0] = '\0';
  bool first_key = true;
  bool wide_pending = false;  // the first backspace over a wide character
  win_move(stdscr, row, column);
  win_clrtoeol(stdscr);
  for (;;) {
    int32_t width = width_of(buffer, length);
    if (width < 0) {
      buffer[0] = '\0';
      return -1;
    }
    win_move(stdscr, row, column + width);
    key_record record{};
    int32_t key = scr_getkey(&record);
    if (first_key) {
      first_key = false;
      // Cleared only at the first key, so a message put up before the input stays readable until
      // the user reacts.
      clear_message_lines();
    }
    // On empty input SCR_KEY_RUBOUT ends the field, while SCR_KEY_BACKSPACE only rings the bell
    // below.
    if (ends_input(key) || (key == SCR_KEY_RUBOUT && length == 0)) {
      buffer[length] = '\0';
      return key;
    }
    if (key == SCR_KEY_BACKSPACE || key == SCR_KEY_RUBOUT) {
      if (length == 0) {
        scr_bell();
        continue;
      }
      int32_t start = last_char_start(buffer, length);
      int32_t char_width = width_of(buffer + start, length - start);
      // A character wider than one column goes only at the second press. The first press just sets
      // the flag, and a key that does not delete clears it again.
      if (char_width > 1 && !wide_pending) {
        wide_pending = true;
        continue;
      }
      wide_pending = false;
      length = start;
      buffer[length] = '\0';
      win_move(stdscr, row, column + width_of(buffer, length));
      for (int32_t i = 0; i < (char_width > 0 ? char_width : 1); ++i) win_addstr(stdscr, " ");
      continue;
    }
    wide_pending = false;
    int32_t count = key_byte_count(&record);
    // One byte stays free for the final zero. With size 1 even the first character fails, since 0
    // + 1 > 0, so such a field takes keys but no text.
    if (key <= ' ' || key > 0xff || count < 1 || length + count > size - 1) {
      scr_bell();
      continue;
    }
    char bytes[5] = {};
    key_copy_bytes(&record, bytes);
    std::memcpy(buffer + length, bytes, static_cast<std::size_t>(count));
    length += count;
    buffer[length] = '\0';
    win_addstr(stdscr, bytes);
  }
}

int32_t kord_menu_choice(const char* menu, int32_t* item) {
  ring_menu* m = kord_menu(menu);
  // A menu that is missing or has no items answers like an interrupt, so callers need no separate
  // test.
  if (!m || m->items[0].key == -1) {
    *item = 0;
    return SCR_KEY_INTERRUPT;
  }
  if (!m->current) menu_set_current(m, -1);
  menu_draw(m);
  int32_t chosen = 0;
  int32_t result = menu_get_choice(m, &chosen);
  *item = m->current ? m->current->number : chosen;
  return result;
}

int32_t kord_confirm(const char* menu) {
  ring_menu* m = kord_menu(menu);
  // kord_menu_choice keeps an earlier current item, so it is reset here to stop an old answer from
  // being offered again.
  if (m && m->items[0].key != -1) menu_set_current(m, -1);
  int32_t item = 0;
  return kord_menu_choice(menu, &item) == 1 ? 1 : 0;
}

int32_t kord_confirm_remove() { return kord_confirm("_undelcomms"); }
