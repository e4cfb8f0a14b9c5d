// The type field of the columns screen: the type menu and its sub-menus.
#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"

namespace {

// Turns menu choices into the type code of the current column. kord_edit_column_type shows the
// main menu, maps the item through LETTERS to type_of_letter, and that either names a type or
// opens sub-menus, which may nest. Two negative values travel back in place of a type to say that
// nothing is to be stored. After the last check the type is stored first and
// kord_apply_type_change then runs with the old one.
constexpr int32_t ASK_AGAIN = -1;  // a sub-menu was interrupted
// Comes from national_menu when its item for keeping the type is chosen.
constexpr int32_t NO_CHANGE = -2;
// Indexed by menu item minus 1, in the order type_item uses: item 5 gives 'm', which is MONEY.
// Reordering one without the other would highlight one type and store another.
constexpr char LETTERS[] = "cnsdmtiv";

// The type menu's item of a type.
int32_t type_item(int32_t type) {
  switch (type) {
    case KORD_CHAR: case KORD_NCHAR: return 1;
    case KORD_SMALLINT: case KORD_INTEGER: case KORD_FLOAT: case KORD_SMALLFLOAT: case KORD_DECIMAL:
      return 2;
    case KORD_SERIAL: return 3;
    case KORD_DATE: return 4;
    case KORD_MONEY: return 5;
    case KORD_DATETIME: return 6;
    case KORD_INTERVAL: return 7;
    case KORD_BYTE: case KORD_TEXT: case KORD_VARCHAR: case KORD_NVARCHAR:
      // Item 8 exists on the full server's menu; otherwise the first item is highlighted.
      return kord_full_server ? 8 : 1;
    default: return 1;
  }
}

// A sub-menu: the chosen item, or ASK_AGAIN when interrupted.
int32_t sub_menu(const char* adding, const char* modifying, int32_t current) {
  int32_t key = 0;
  int32_t item = kord_choose_item(kord_adding_menu(adding, modifying), current, &key);
  // The key is dropped here, so leaving a sub-menu with an arrow takes the highlighted item just
  // as Enter does.
  return item < 0 ? ASK_AGAIN : item;
}

// CHAR or NCHAR (VARCHAR or NVARCHAR) when the database has national
// characters; item 3 keeps the type.
int32_t national_menu(const char* adding, const char* modifying, int32_t plain, int32_t national,
                      int32_t type) {
  // Without national characters there is nothing to choose, and no menu appears.
  if (!kord_nchar_supported()) return plain;
  switch (sub_menu(adding, modifying, type == national ? 2 : 1)) {
    case ASK_AGAIN: return ASK_AGAIN;
    case 1: return plain;
    case 2: return national;
    default: return NO_CHANGE;
  }
}

int32_t float_menu(int32_t type) {
  switch (sub_menu("_afloatcomms", "_mfloatcomms", type == KORD_FLOAT ? 2 : 1)) {
    case ASK_AGAIN: return ASK_AGAIN;
    case 2: return KORD_FLOAT;
    default: return KORD_SMALLFLOAT;
  }
}

int32_t number_menu(int32_t type) {
  // Highlights the present type; one outside this group starts at INTEGER.
  int32_t current = type == KORD_SMALLINT  ? 2
                    : type == KORD_DECIMAL ? 3
                    : (type == KORD_FLOAT || type == KORD_SMALLFLOAT) ? 4
                                                                        : 1;
  switch (sub_menu("_anumcomms", "_mnumcomms", current)) {
    case ASK_AGAIN: return ASK_AGAIN;
    case 2: return KORD_SMALLINT;
    case 3: return KORD_DECIMAL;
    // The old type is passed on so that the next menu can highlight FLOAT or SMALLFLOAT.
    case 4: return float_menu(type);
    default: return KORD_INTEGER;
  }
}

int32_t variable_menu(int32_t type) {
  int32_t current = type == KORD_TEXT ? 2 : type == KORD_BYTE ? 3 : 1;
  switch (sub_menu("_avalucomms", "_mvalucomms", current)) {
    case ASK_AGAIN: return ASK_AGAIN;
    case 2: return KORD_TEXT;
    case 3: return KORD_BYTE;
    default:
      return national_menu("_anlsvcharcomms", "_mnlsvcharcomms", KORD_VARCHAR, KORD_NVARCHAR,
                           type);
  }
}

int32_t type_of_letter(char letter, int32_t type) {
  switch (letter) {
    case 'c':
      return national_menu("_anlscharcomms", "_mnlscharcomms", KORD_CHAR, KORD_NCHAR, type);
    case 'n': return number_menu(type);
    case 's': return KORD_SERIAL;
    case 'd': return KORD_DATE;
    case 'm': return KORD_MONEY;
    case 't': return KORD_DATETIME;
    case 'i': return KORD_INTERVAL;
    default: return variable_menu(type);
  }
}

// The edited row is left out, so a column that is SERIAL already does not count against itself.
bool other_serial(const kord_list_node* node) {
  for (const kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next)
    if (n != node && static_cast<const kord_column*>(n->payload)->type == KORD_SERIAL) return true;
  return false;
}

}  // namespace

int32_t kord_edit_column_type() {
  kord_list_node* node = kord_screens[KORD_COLUMNS].current;
  auto* c = static_cast<kord_column*>(node->payload);
  const char* menu = kord_full_server ? kord_adding_menu("_avantacomms", "_mvantacomms")
                                      : kord_adding_menu("_atypecomms", "_mtypecomms");
  int32_t original = type_item(c->type);
  int32_t key = 0;
  int32_t item = kord_choose_item(menu, original, &key);
  if (item < 0) return SCR_KEY_INTERRUPT;
  // Moving off an unchanged item leaves the type alone. Enter on the same item goes on, since
  // INTEGER to DECIMAL stays within item 2 and is settled in the sub-menu.
  if (!kord_adding && key != SCR_KEY_ENTER && item == original) return key;
  // A new column without a type may go back to its name.
  bool back = key == SCR_KEY_LEFT || key == SCR_KEY_RUBOUT;
  if (c->type == static_cast<int16_t>(KORD_NO_TYPE) && back) return key;
  // Keeps the index into LETTERS within the items of the menu shown.
  if (item < 1 || item > (kord_full_server ? 8 : 7)) return key;
  int32_t type = type_of_letter(LETTERS[item - 1], c->type);
  if (type == ASK_AGAIN) return KORD_ASK_AGAIN;
  if (type == NO_CHANGE) return key;
  // Refused before c->type is written, so the column keeps its former type.
  if (type == KORD_SERIAL && c->type != KORD_SERIAL && other_serial(node)) {
    kord_error(-362, nullptr, 0);
    return KORD_ASK_AGAIN;
  }
  int32_t old = c->type;
  c->type = static_cast<int16_t>(type);
  const auto* catalog = node->counterpart ? static_cast<kord_column*>(node->counterpart->payload)
                                          : nullptr;
  kord_apply_type_change(c, old, catalog && catalog->type == KORD_SERIAL, kord_adding);
  // Runs before the test for an unchanged type, so choosing TEXT again still reaches the storage
  // settings.
  if (type == KORD_BYTE || type == KORD_TEXT) kord_edit_blob_storage();
  if (old == type) return key;
  kord_length_redraw = 1;  // the row is redrawn after the edit, index and nulls too
  // A type with a length field answers with the right arrow, whichever key ended the menu.
  return kord_has_length_field(type) ? SCR_KEY_RIGHT : key;
}
