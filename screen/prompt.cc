// Prompts: a two-line prompt text with an answer line, and the raw line
// reader at the cursor.
#include <cstring>

#include "screen/scr_internal.h"
#include "values/values.h"

namespace {

// Lets the lead and both lines of a record be null, which then draw as empty text.
const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

bool is_character(int32_t key) { return key >= ' ' && key <= 0xff; }

}  // namespace

int32_t prompt_draw_label(int32_t row1, int32_t col, int32_t row2, int32_t, const char* lead,
                          const prompt_record* record) {
  const char* line1 = text_or_empty(record->line1);
  win_move(stdscr, row1, col);
  win_addstr(stdscr, text_or_empty(lead));
  win_addstr(stdscr, line1);
  win_clrtoeol(stdscr);
  win_move(stdscr, row2, col);
  win_addstr(stdscr, text_or_empty(record->line2));
  win_clrtoeol(stdscr);
  help_number = record->help_number;
  int32_t w = scr_text_width(text_or_empty(lead)) + scr_text_width(line1);
  // Needed because drawing the second line has moved the cursor away from the answer.
  win_move(stdscr, row1, w);
  return w;
}

// Returns 0 on Enter and -2 on an interrupt, which leaves answer as it was. The caller's buffer
// needs room for PROMPT_ANSWER_SIZE bytes. Typing is collected in a buffer of its own until Enter.
int prompt_line(int32_t row, int32_t col, int32_t message_row, int32_t message_col, int32_t row2,
                int32_t mode, const prompt_record* record, char* answer, int echo, int blank_ok) {
  int32_t w = prompt_draw_label(row, col, row2, mode, "", record);
  win_move(stdscr, row, w);
  win_addstr(stdscr, answer);
  win_clrtoeol(stdscr);
  char typed[PROMPT_ANSWER_SIZE] = {};
  int32_t length = 0;
  // While this holds, Enter keeps the answer passed in; the first character typed replaces that
  // answer instead of adding to it.
  bool untouched = true;
  for (;;) {
    key_record key{};
    int32_t k = scr_getkey(&key);
    if (mode == PROMPT_MESSAGES_BOTTOM)
      scr_clear_line(LINES - 1, 0);
    else
      scr_clear_line(message_row, message_col);
    if (k == SCR_KEY_ENTER) {
      // The extra byte is the closing null.
      if (!untouched) std::memcpy(answer, typed, static_cast<std::size_t>(length) + 1);
      return 0;
    }
    if (k == SCR_KEY_INTERRUPT) return -2;
    if (k >= SCR_KEY_UP && k <= SCR_KEY_RIGHT) {
      scr_bell();
    } else if (k == SCR_KEY_BACKSPACE || k == SCR_KEY_RUBOUT) {
      if (length == 0) {
        // Erasing with nothing typed rings but also drops the answer passed in, so Enter then
        // gives an empty one.
        untouched = false;
        scr_bell();
      } else {
        // Steps back over a whole character, so one of three bytes goes at once.
        length = scr_last_char_start(typed, length);
        typed[length] = '\0';
      }
    } else if (is_character(k) && (k != ' ' || blank_ok) &&
               length + key_byte_count(&key) < PROMPT_ANSWER_SIZE) {
      char bytes[5] = {};
      int32_t n = key_copy_bytes(&key, bytes);
      if (echo) {
        win_move(stdscr, row, w + scr_prefix_width(typed, length));
        win_addstr(stdscr, bytes);
      }
      std::memcpy(typed + length, bytes, static_cast<std::size_t>(n));
      length += n;
      typed[length] = '\0';
      untouched = false;
    } else {
      scr_bell();
    }
    // Clears what is left to the right of the typed text: the rest of the old answer or an erased
    // character.
    if (echo) {
      win_move(stdscr, row, w + scr_prefix_width(typed, length));
      win_clrtoeol(stdscr);
    }
  }
}

// Reads at the cursor and echoes there, without moving to a row of its own. Only Enter or a
// newline closes the text with a null; after -2 the buffer must not be read as a string.
int prompt_read_text(char* buffer, int32_t size) {
  int32_t length = 0;
  for (;;) {
    key_record key{};
    int32_t k = scr_getkey(&key);
    if (k == SCR_KEY_ENTER || k == '\n') {
      buffer[length] = '\0';
      return 0;
    }
    if (k == SCR_KEY_INTERRUPT) return -2;
    // Left erases here too, since the cursor can't move within the text.
    if (k == SCR_KEY_LEFT || k == SCR_KEY_BACKSPACE || k == SCR_KEY_RUBOUT) {
      if (length == 0) {
        scr_bell();
        continue;
      }
      int32_t start = scr_last_char_start(buffer, length);
      int32_t width = scr_prefix_width(buffer + start, length - start);
      // Steps back at least one cell, even for a character that has no width.
      if (width < 1) width = 1;
      // Erases every cell of the character.
      for (int32_t i = 0; i < width; ++i) win_addstr(stdscr, "\b");
      for (int32_t i = 0; i < width; ++i) win_addstr(stdscr, " ");
      for (int32_t i = 0; i < width; ++i) win_addstr(stdscr, "\b");
      length = start;
      continue;
    }
    int32_t n = key_byte_count(&key);
    // Codes 0 to 0xff are taken, blanks included. With size 4, three one-byte characters fit and
    // the fourth rings.
    if (k > 0xff || k < 0 || length + n > size - 1) {
      scr_bell();
      continue;
    }
    char bytes[5] = {};
    key_copy_bytes(&key, bytes);
    std::memcpy(buffer + length, bytes, static_cast<std::size_t>(n));
    length += n;
    win_addstr(stdscr, bytes);
  }
}
