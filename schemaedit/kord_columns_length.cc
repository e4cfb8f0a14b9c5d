// The length field of the columns screen: length, precision and scale,
// maximum and minimum, and the SERIAL start.
#include <string>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_menus.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"

namespace {

// Edits the numbers that go with the current column's type. kord_edit_column_length picks the path
// by type: length_prompt stores c->length and, for types with a second number, runs second_prompt,
// which stores c->scale with that length as its upper bound; a SERIAL column sets
// kord_serial_start instead. The result is the key that ended the prompt, or KORD_ASK_AGAIN when
// an answer was refused.
bool ends_input(int32_t key) { return key == KORD_ASK_AGAIN || key == SCR_KEY_INTERRUPT; }

// The scale of DECIMAL and MONEY, the minimum of VARCHAR and NVARCHAR.
int32_t second_prompt(kord_column* c) {
  bool varying = kord_is_varchar_type(c->type);
  int32_t prompt = varying ? 47106 : 47116;
  int32_t help = varying ? (kord_adding ? 48122 : 48123) : (kord_adding ? 48106 : 48108);
  // A refused answer is asked again here, not handed back as KORD_ASK_AGAIN, because the length is
  // already stored and need not be typed again.
  for (;;) {
    char answer[20] = "";
    int32_t key = kord_ask(prompt, help, answer, sizeof answer);
    if (key == SCR_KEY_INTERRUPT) return key;
    if (key == KORD_ASK_AGAIN) continue;
    // An empty answer keeps the present scale.
    if (!answer[0]) return key;
    int32_t m = 0;
    if (kord_parse_bounded(answer, true, 0, c->length, &m) == 0) {
      c->scale = m;
      return key;
    }
    kord_error(-47058, nullptr, 0);
  }
}

// Whether the user agrees to make an existing column shorter.
bool shrink_confirmed() {
  kord_error(47073, nullptr, 0);
  if (ring_menu* m = kord_menu("_losscomms"))
    for (menu_item* i = m->items; i->key != -1; ++i) i->help = 48034;
  return kord_confirm("_losscomms") != 0;
}

int32_t length_prompt(kord_list_node* node, int32_t limit) {
  auto* c = static_cast<kord_column*>(node->payload);
  bool varying = kord_is_varchar_type(c->type);
  int32_t prompt = varying ? 47105 : 47061;
  int32_t help = varying ? (kord_adding ? 48120 : 48121) : (kord_adding ? 48029 : 48037);
  char answer[20] = "";
  int32_t key = kord_ask(prompt, help, answer, sizeof answer);
  if (ends_input(key)) return key;
  bool fixed = c->type == KORD_CHAR || c->type == KORD_NCHAR;
  if (answer[0]) {
    int32_t n = 0;
    if (kord_parse_bounded(answer, true, 1, limit, &n) != 0) {
      kord_error(-47057, std::to_string(limit).c_str(), 0);
      return KORD_ASK_AGAIN;
    }
    // Going from 20 to 10 asks first if the column has a counterpart; a refusal keeps 20 and also
    // skips the second prompt.
    if (n < c->length && node->counterpart && !shrink_confirmed()) return key;
    // Tested before the store, so a refused length leaves c->length unchanged.
    if (fixed && c->index_name[0] && n > kord_index_limit()) {
      kord_error(-47054, std::to_string(kord_index_limit()).c_str(), 0);
      return KORD_ASK_AGAIN;
    }
    c->length = n;
  }
  if (fixed) return key;
  // Shows the stored length while the second number is being asked.
  kord_redraw_column_field(KORD_FIELD_LENGTH);
  return second_prompt(c);
}

int32_t serial_start_prompt() {
  char answer[20] = "";
  int32_t key = kord_ask(47062, kord_adding ? 48031 : 48040, answer, sizeof answer);
  if (ends_input(key)) return key;
  // An empty answer starts at 1.
  int32_t n = 1;
  if (answer[0] && kord_parse_bounded(answer, false, 1, INT32_MAX, &n) != 0) {
    kord_error(-32403, nullptr, 0);
    return KORD_ASK_AGAIN;
  }
  kord_serial_start = n;
  return key;
}

}  // namespace

int32_t kord_edit_column_length() {
  kord_list_node* node = kord_screens[KORD_COLUMNS].current;
  auto* c = static_cast<kord_column*>(node->payload);
  switch (c->type) {
    case KORD_CHAR: case KORD_NCHAR: case KORD_DECIMAL: case KORD_MONEY: case KORD_VARCHAR:
    case KORD_NVARCHAR:
      return length_prompt(node, kord_length_limit(c->type));
    case KORD_SERIAL:
      // With -1 there is no start to edit: while adding, the field is passed as if Enter had been
      // pressed; otherwise a notice is shown.
      if (kord_serial_start != -1) return serial_start_prompt();
      return kord_adding ? SCR_KEY_ENTER : kord_notice(47066, 48040);
    case KORD_DATETIME: return kord_edit_datetime_qualifier();
    case KORD_INTERVAL: return kord_edit_interval_qualifier();
    default: return kord_notice(47063, 48055);
  }
}
