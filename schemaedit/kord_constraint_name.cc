// Constraint names: the name prompt of the key, check and reference screens,
// generated names and the field prompt the constraint screens share.
#include <cstdio>
#include <cstring>

#include "messages/message_numbers.h"
#include "schemaedit/kord_constraint_rows.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "screen/screen.h"

namespace {

// Asks for, generates and classifies constraint names. kord_edit_constraint_name takes a typed
// name through the identifier check and lowering before it stores it, or makes one with
// kord_generated_name when both the answer and the present name are empty. The caller's name and
// named flag change together.
enum : int32_t { NAME_SIZE = 19 };

bool ends_without_change(int32_t key) {
  return key == SCR_KEY_INTERRUPT || key == SCR_KEY_RUBOUT ||
         (key >= SCR_KEY_UP && key <= SCR_KEY_RIGHT);
}

}  // namespace

void kord_generated_name(char* name) {
  std::snprintf(name, sizeof(kord_key_part::name), "%s%d", kord_text(MSG_CONSTRAINT_PREFIX),
                kord_constraint_counter++);
}

int32_t kord_name_is_named(const char* name) {
  const char* prefix = kord_text(MSG_CONSTRAINT_PREFIX);
  // With the prefix "c_", a typed "c_7" counts as generated and gives 0.
  return std::strncmp(name, prefix, std::strlen(prefix)) != 0;
}

int32_t kord_field_prompt(int32_t prompt, int32_t help, char* buffer, int32_t size) {
  return kord_prompt_field(prompt, help, kord_text(kord_adding ? 47067 : 47070), buffer, size);
}

int32_t kord_edit_constraint_name(char* name, int32_t* named) {
  const kord_list_node* node = kord_screens[kord_kind].current;
  // A row with a counterpart cannot be renamed here.
  if (!kord_adding && node && node->counterpart) return kord_error(-47099, nullptr, 0), 2011;
  char answer[NAME_SIZE];
  int32_t key =
      kord_field_prompt(MSG_CONSTRAINT_NAME_PROMPT, MSG_CONSTRAINT_NAME_HELP, answer, NAME_SIZE);
  if (key == KORD_ASK_AGAIN) return KORD_ASK_AGAIN;
  if (ends_without_change(key)) return 2011;
  // Enter on an empty answer keeps a name that is already there.
  if (answer[0] == '\0') {
    if (name[0] != '\0') return 2011;
    kord_generated_name(name);
    *named = 0;
    return key;
  }
  // Tested on the text as typed, before lowering can change its letters.
  int32_t typed_named = kord_name_is_named(answer);
  if (kord_check_identifier(answer) != 0 || kord_lower_name(answer, sizeof answer) != 0)
    return KORD_ASK_AGAIN;
  // Copies the full 19 bytes, so name must have room for them.
  std::memcpy(name, answer, sizeof answer);
  *named = typed_named;
  return key;
}
