// Help screens: the help window swapped in for stdscr, the viewer's ring
// menu, and opening a help text.
#include <csetjmp>
#include <cstring>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "screen/scr_internal.h"
#include "values/values.h"

// Read by help_show; menu_get_choice sets it to the current item's help number before each key.
int32_t help_number = 0;
help_text_state help_text = {0, 0, false};

namespace {

enum : int16_t { HELP_MESSAGE_SIZE = 80 };
enum : int32_t { ITEM_NEXT_PAGE = 1, ITEM_END = 2 };

help_hook_function hook = nullptr;
ring_menu* help_ring = nullptr;
// Made by the first help_show that needs it and kept for later calls.
scr_window* help_window = nullptr;
bool active = false;

void show_error_text(int32_t number) {
  char text[HELP_MESSAGE_SIZE];
  msg_lookup(number, text, sizeof text, nullptr);
  scr_error_message(LINES - 1, 0, text);
}

// The message file at the start of text number; 0, or -1000 after the error
// line has been shown for a second.
int open_text(int32_t number, FILE** file) {
  int16_t length = 0;
  if (msg_open_text(number, &length, file) == 0) return 0;
  char format[HELP_MESSAGE_SIZE];
  char line[HELP_MESSAGE_SIZE];
  msg_lookup(MSG_HELP_NOT_FOUND, format, sizeof format, nullptr);
  msg_arg arg = msg_arg_int(number);
  msg_format_or_show(line, sizeof line, MSG_HELP_NOT_FOUND, format, &arg, 1);
  scr_error_message(LINES - 1, 0, line);
  os_sleep(1);
  return MSG_HELP_NOT_FOUND;
}

}  // namespace

void help_set_hook(help_hook_function function) { hook = function; }

void help_set_menu(ring_menu* menu) { help_ring = menu; }

// The number goes into the ring's items too, because menu_get_choice copies the current item's
// number back into help_number. The list must end with key -1.
int help_set_number(int32_t number) {
  help_number = number;
  if (help_ring != nullptr)
    for (menu_item* it = help_ring->items; it->key != -1; ++it) it->help = number;
  return 0;
}

int32_t help_current_number() { return help_number; }

int help_open(int32_t number) {
  FILE* file = nullptr;
  if (int rc = open_text(number, &file); rc != 0) return rc;
  help_text.number = number;
  help_text.position = std::ftell(file);
  // A character left over from another text would otherwise open this one.
  help_unread_reset();
  return 0;
}

// Opening puts the file at the start of the text, so the seek to the saved position must come
// after it.
int help_text_resume(FILE** file) {
  if (int rc = open_text(help_text.number, file); rc != 0) return rc;
  if (std::fseek(*file, help_text.position, SEEK_SET) != 0) return MSG_HELP_NOT_FOUND;
  return 0;
}

int help_menu(int32_t number) {
  if (help_ring == nullptr) return -1;
  if (int rc = help_open(number); rc != 0) return rc;
  // The help ring is drawn through the same menu_state as the caller's ring.
  menu_layout saved = menu_state;
  win_clear(stdscr);
  help_text.at_end = false;
  int rc = help_next_page();
  while (rc == 0) {
    // Enter therefore pages on until the text ends, and then leaves help.
    menu_set_current(help_ring, help_text.at_end ? ITEM_END : ITEM_NEXT_PAGE);
    menu_draw(help_ring);
    win_move(stdscr, 3, 0);
    scr_draw_rule(COLS - 2);
    // The key loop overwrites help_number with the help number of the ring's own items.
    int32_t kept = help_number;
    int32_t chosen = 0;
    int32_t choice = menu_get_choice(help_ring, &chosen);
    help_number = kept;
    if (choice == ITEM_END) break;
    // At the end this choice does nothing; calling help_next_page there would start the text
    // again.
    if (choice == ITEM_NEXT_PAGE && !help_text.at_end) rc = help_next_page();
  }
  menu_state = saved;
  return rc;
}

// Returns 0 once the hook or the viewer has run, whatever that returned; other values mean help
// was not started.
int help_show() {
  if (active) {
    show_error_text(MSG_HELP_ACTIVE);
    return MSG_HELP_ACTIVE;
  }
  active = true;
  if (help_window == nullptr) help_window = win_new(LINES, COLS, 0, 0);
  if (help_window == nullptr) {
    active = false;
    show_error_text(MSG_HELP_NO_WINDOW);
    return -1;
  }
  scr_window* caller = stdscr;
  stdscr = help_window;
  win_touch(stdscr);
  // The contents of the interrupt jump buffer are copied, so a jump target set while help runs
  // does not outlast it.
  jmp_buf* intr = os_intr_jmpbuf();
  jmp_buf saved_jump;
  if (intr != nullptr) std::memcpy(saved_jump, *intr, sizeof saved_jump);
  menu_layout saved_menu = menu_state;
  // The caller's title parts would otherwise show in the help ring's title. They come back with
  // saved_menu, which is why that copy is made first.
  menu_set_title_prefix("");
  menu_set_title_suffix("");
  if (hook != nullptr)
    hook(help_number, 0);
  else
    help_menu(help_number);
  win_clear(stdscr);
  menu_state = saved_menu;
  if (intr != nullptr) std::memcpy(*intr, saved_jump, sizeof saved_jump);
  stdscr = caller;
  // The whole window is marked as changed so that the refresh paints it over the help text.
  win_touch(stdscr);
  win_refresh(stdscr);
  active = false;
  return 0;
}
