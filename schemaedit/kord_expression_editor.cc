// The expression editor: a multi-line text of the schema editor edited in the
// tool's query buffer with its built-in or external editor.
#include <cstdlib>
#include <cstring>

#include "messages/message_numbers.h"
#include "schemaedit/kord_constraint_rows.h"
#include "schemaedit/kord_menus.h"
#include "schemaedit/kord_model.h"
#include "screen/screen.h"

namespace {

enum : int32_t {
  EDIT_CAPACITY = 1024,  // the built-in editor's buffer; a text of 1023 bytes
  ITEM_NEW = 1,
  ITEM_MODIFY = 2,
  ITEM_USE_EDITOR = 3,
  ITEM_EXIT = 4,
  STAY = -32768,  // Exit did not end the editor
};

// The kept buffer stored as the text: 1, or -1 when there is no memory.
int32_t store_text(char** text) {
  size_t length = std::strlen(query.buffer);
  if (!*text || length >= std::strlen(*text)) {
    auto* grown = static_cast<char*>(std::realloc(*text, length + 1));
    if (!grown) return show_error(-844), -1;
    *text = grown;
  }
  std::memcpy(*text, query.buffer, length + 1);
  return 1;
}

// Exit: the answer the editor ends with, or STAY.
int32_t leave(const char* old, char** text) {
  size_t length = std::strlen(query.buffer);
  if (length > 0 && query.buffer[length - 1] == '\n') query.buffer[length - 1] = '\0';
  if (old && std::strcmp(old, query.buffer) == 0) return 2011;
  if (!old && !query.buffer[0]) return -1;
  ring_menu* confirm = kord_menu("_yneditcomms");
  menu_set_current(confirm, 1);
  menu_draw(confirm);
  int scripted = 0;
  int32_t answer = menu_choose_scripted(confirm, &scripted);
  clear_work_area();
  if (answer != 1) return answer;
  if (query.run_from_file || std::strlen(query.buffer) >= EDIT_CAPACITY)
    return kord_error(-47102, nullptr, 0), STAY;
  if (kord_kind == KORD_DEFAULTS && kord_check_default_literal(query.buffer) != 0) return STAY;
  return store_text(text);
}

int32_t edit(char** text, const char* menu) {
  if (query_buffer_ensure() != 0) return -1;
  const char* old = kord_adding || !*text ? nullptr : *text;
  if (old && std::strlen(old) >= EDIT_CAPACITY) return kord_error(-47102, nullptr, 0), -1;
  std::strcpy(query.buffer, old ? old : "");
  ring_menu* m = kord_menu(menu);
  if (!m) return -1;
  int32_t item = ITEM_NEW;
  for (;;) {
    help_set_hook(query_help_hook);
    show_header_line(1);
    menu_set_current(m, item);
    show_query_buffer();
    int32_t choice = kord_menu_choice(menu, &item);
    switch (choice) {
      case ITEM_NEW:
        query_clear_text();
        query_modify_text(EDIT_CAPACITY, MSG_TITLE_NEW);
        break;
      case ITEM_MODIFY: query_modify_text(EDIT_CAPACITY, MSG_TITLE_MODIFY); break;
      case ITEM_USE_EDITOR: query_use_editor(); break;
      case ITEM_EXIT:
        if (int32_t answer = leave(old, text); answer != STAY) return answer;
        break;
      default: break;
    }
  }
}

}  // namespace

int32_t kord_edit_text(const char* title, char** text, const char* menu) {
  const char* prefix = menu_title_prefix();
  menu_set_title_prefix("");
  int32_t answer;
  {
    kord_title_suffix suffix(title);
    answer = edit(text, menu);
  }
  menu_set_title_prefix(prefix);
  return answer;
}
