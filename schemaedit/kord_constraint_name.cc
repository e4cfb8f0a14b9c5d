// Constraint names: the name prompt of the key, check and reference screens,
// generated names and the field prompt the constraint screens share.
#include <cstdio>
#include <cstring>
#include <string>

#include "oslib/oslib.h"
#include "schemaedit/kord_constraint_rows.h"
#include "screen/screen.h"
#include "values/client_chars.h"
#include "values/messages.h"

namespace {

enum : int32_t { NAME_PROMPT = 47176, NAME_HELP = 48047, NAME_PREFIX = 47114, NAME_SIZE = 19 };

std::string text_line(int32_t number) {
  std::string t = kord_message(number);
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

bool ends_without_change(int32_t key) {
  return key == SCR_KEY_INTERRUPT || key == SCR_KEY_RUBOUT ||
         (key >= SCR_KEY_UP && key <= SCR_KEY_RIGHT);
}

}  // namespace

void kord_generated_name(char* name) {
  std::snprintf(name, sizeof(kord_key_part::name), "%s%d", text_line(NAME_PREFIX).c_str(),
                kord_constraint_counter++);
}

int32_t kord_name_is_named(const char* name) {
  std::string prefix = text_line(NAME_PREFIX);
  return std::strncmp(name, prefix.c_str(), prefix.size()) != 0;
}

int32_t kord_lower_case(char* name, size_t size) {
  std::string out;
  for (const char* p = name; *p;) {
    char lower[16];
    size_t n = 0;
    int used = client_case_convert(RT_CASE_LOWER, p, std::strlen(p), lower, sizeof lower, &n);
    if (used <= 0) return -1;
    out.append(lower, n);
    p += used;
  }
  if (out.size() >= size) return -1;
  std::memcpy(name, out.c_str(), out.size() + 1);
  return 0;
}

int32_t kord_field_prompt(int32_t prompt, int32_t help, char* buffer, int32_t size) {
  std::string lead = text_line(kord_adding ? 47067 : 47070) + " ";
  std::string text = text_line(prompt);
  size_t cut = text.find('\n');
  std::string line1 = text.substr(0, cut);
  std::string line2 = cut == std::string::npos ? "" : text.substr(cut + 1);
  prompt_record record{line1.c_str(), line2.c_str(), help, prompt};
  int32_t column = prompt_draw_label(0, 0, 1, 0, lead.c_str(), &record);
  buffer[0] = '\0';
  return kord_input_field(0, column, buffer, size);
}

int32_t kord_edit_constraint_name(char* name, int32_t* named) {
  const kord_list_node* node = kord_screens[kord_kind].current;
  if (!kord_adding && node && node->counterpart) return kord_error(-47099, nullptr, 0), 2011;
  char answer[NAME_SIZE];
  int32_t key = kord_field_prompt(NAME_PROMPT, NAME_HELP, answer, NAME_SIZE);
  if (key == KORD_ASK_AGAIN) return KORD_ASK_AGAIN;
  if (ends_without_change(key)) return 2011;
  if (answer[0] == '\0') {
    if (name[0] != '\0') return 2011;
    kord_generated_name(name);
    *named = 0;
    return key;
  }
  int32_t typed_named = kord_name_is_named(answer);
  if (kord_check_identifier(answer) != 0 || kord_lower_case(answer, sizeof answer) != 0)
    return KORD_ASK_AGAIN;
  std::memcpy(name, answer, sizeof answer);
  *named = typed_named;
  return key;
}
