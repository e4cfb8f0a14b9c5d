// The DATETIME and INTERVAL qualifier menus of the length field.
#include <string>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_menus.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"

namespace {

constexpr int32_t FRACTION_ITEM = 7;
constexpr int32_t RESTART = 0;   // the restart item was chosen
constexpr int32_t ENDED = -1;    // the field ends with *key

std::string suffix;

void show_suffix(const std::string& text) {
  suffix = text;
  menu_set_title_suffix(suffix.c_str());
}

// A unit's code as a start (FRACTION 12) and its text.
int32_t unit_code(int32_t item) { return (item - 1) * 2; }
std::string unit_text(int32_t item) { return kord_text(47143 + 2 * (item - 1)); }

// Shows the menu from its item first on (the earlier ones hidden) and reads
// a unit: its item, RESTART, or ENDED with *key the key that ends the field.
int32_t choose_unit(const char* menu, int32_t first, int32_t restart_item, int32_t* key) {
  ring_menu* m = kord_menu(menu);
  menu_item* all = m ? m->items : nullptr;
  if (m) m->items = all + (first - 1);
  int32_t item = kord_choose_item(menu, first, key);
  if (m) {
    m->items = all;
    m->current = all;
  }
  if (item < 0) return ENDED;
  if (*key != SCR_KEY_ENTER && *key != SCR_KEY_RIGHT) return ENDED;
  if (item == restart_item) return RESTART;
  return item;
}

// FRACTION(n) as an end unit: 10 + n, or ENDED.
int32_t fraction_end(int32_t* key) {
  int32_t item = kord_choose_item(kord_adding_menu("_afraccomms", "_mfraccomms"), 3, key);
  if (item < 0 || (*key != SCR_KEY_ENTER && *key != SCR_KEY_RIGHT)) return ENDED;
  return 10 + item;
}

// The end unit chosen from the menu beginning at the start's item: its code,
// RESTART or ENDED.
int32_t end_unit(const char* menu, int32_t start_item, int32_t restart_item, int32_t* key) {
  int32_t item = choose_unit(menu, start_item, restart_item, key);
  if (item <= 0) return item;
  if (item == FRACTION_ITEM) return fraction_end(key);
  return unit_code(item);
}

// The digits of an INTERVAL's first unit: the item current when the
// precision menu ends.
int32_t precision(int32_t start_item) {
  int32_t current = start_item == 1 ? 4 : 2;
  show_suffix(unit_text(start_item) + "(" + std::to_string(current) + ")" +
              kord_text(47158));
  const char* menu = kord_adding_menu("_apreccomms", "_mpreccomms");
  if (ring_menu* m = kord_menu(menu)) menu_set_current(m, current);
  int32_t item = current;
  int32_t answer = kord_menu_choice(menu, &item);
  return answer >= 1 && answer <= 9 ? answer : item;
}

// The suffix the menus found, put back when they end.
const char* saved_suffix = "";

int32_t finish(int32_t key) {
  menu_set_title_suffix(saved_suffix);
  return key;
}

// The menus of either kind; the qualifier stored when both units are chosen.
int32_t edit_qualifier(bool interval) {
  kord_column* c = kord_current_column();
  const char* menu = interval ? kord_adding_menu("_aintvlcomms", "_mintvlcomms")
                              : kord_adding_menu("_aqualcomms", "_mqualcomms");
  const char* years = kord_adding_menu("_ayearcomms", "_myearcomms");
  saved_suffix = menu_title_suffix();
  int32_t key = 0;
  for (;;) {
    show_suffix(kord_text(interval ? 47157 : 47142));
    int32_t start_item = choose_unit(menu, 1, 8, &key);
    if (start_item == ENDED) return finish(key);
    if (start_item == RESTART) continue;
    int32_t digits = 0;
    std::string start_text = unit_text(start_item);
    if (interval && start_item != FRACTION_ITEM) {
      digits = precision(start_item);
      start_text += "(" + std::to_string(digits) + ")";
    }
    show_suffix(start_text + kord_text(47158));
    int32_t end = interval && start_item <= 2 ? end_unit(years, start_item, 3, &key)
                                              : end_unit(menu, start_item, 8, &key);
    if (end == ENDED) return finish(key);
    if (end == RESTART) continue;
    int32_t start = start_item == FRACTION_ITEM ? 12 : unit_code(start_item);
    c->length = interval ? kord_interval_qualifier(start, end, digits)
                         : kord_datetime_qualifier(start, end);
    return finish(SCR_KEY_ENTER);
  }
}

}  // namespace

int32_t kord_edit_datetime_qualifier() { return edit_qualifier(false); }

int32_t kord_edit_interval_qualifier() { return edit_qualifier(true); }
