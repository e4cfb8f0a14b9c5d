// The editor's interface texts and prompt records, the message line, the
// notice and the progress line.
#include <cstring>
#include <iterator>
#include <string>

#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_sql.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"
#include "values/messages.h"
#include "values/client_chars.h"

namespace {

// Loads the editor's texts and prompts from the message file once and shows them as prompts,
// errors, notices and progress lines. kord_load_texts must run first, since kord_text gives an
// empty string for a text that is not loaded. kord_notice builds on kord_prompt_field, which draws
// a label and then hands over to kord_input_field.
const int32_t text_numbers[] = {
    47020, 47027, 47029, 47030, 47067, 47068, 47070, 47071, 47074, 47075, 47076,
    47077, 47079, 47080, 47089, 47098, 47099, 47100, 47114, 47117, 47118, 47123,
    47142, 47143, 47144, 47145, 47146, 47147, 47148, 47149, 47150, 47151, 47152,
    47153, 47154, 47155, 47156, 47157, 47158, 47240, 47241, 47242, 47243,
};
constexpr std::size_t TEXT_COUNT = std::size(text_numbers);
// Adding or removing a number means changing this count as well.
static_assert(TEXT_COUNT == 43);
// Filled by index, so slot i belongs to text_numbers[i].
const char* text_slots[TEXT_COUNT];
bool texts_loaded = false;

// Not constant: loading the titles and kord_prompt_field both work on these records.
prompt_record prompts[] = {
    {nullptr, nullptr, 0, 47060},     {nullptr, nullptr, 0, 47061},
    {nullptr, nullptr, 0, 47062},     {nullptr, nullptr, 0, 47063},
    {nullptr, nullptr, 0, 47066},     {nullptr, nullptr, 0, 47116},
    {nullptr, nullptr, 0, 47105},     {nullptr, nullptr, 0, 47106},
    {nullptr, nullptr, 48150, 47108}, {nullptr, nullptr, 0, 32402},
    {nullptr, nullptr, 0, 32403},     {nullptr, nullptr, 0, 47007},
    {nullptr, nullptr, 0, 47008},     {nullptr, nullptr, 0, 32414},
    {nullptr, nullptr, 48047, 47176}, {nullptr, nullptr, 48048, 47204},
    {nullptr, nullptr, 48154, 47207}, {nullptr, nullptr, 48154, 47208},
};
constexpr std::size_t PROMPT_COUNT = std::size(prompts);
static_assert(PROMPT_COUNT == 18);

// The bytes of text that fit in columns display columns, whole characters only.
std::size_t fit_columns(const char* text, int32_t columns) {
  std::size_t at = 0;
  int32_t used = 0;
  while (text[at]) {
    int step = client_char_step(text + at, CLIENT_TO_NUL);
    int32_t w = client_char_width(text + at, CLIENT_TO_NUL);
    // Stops before a character that would cross the limit: with 4 of 5 columns used, a character
    // of two columns is left out whole.
    if (used + w > columns) break;
    used += w;
    at += static_cast<std::size_t>(step);
  }
  return at;
}

}  // namespace

void kord_load_texts() {
  if (texts_loaded) return;
  // The texts live as long as the process, in a pool of their own.
  static string_pool* pool = strpool_new();
  // The pool is created once. If that failed, later calls also return here and the texts stay
  // empty.
  if (!pool) return;
  string_pool* saved = strpool_current();
  // The loader runs with the editor's own pool as the current one. The caller's pool must be put
  // back whether or not loading succeeds.
  strpool_set_current(pool);
  msg_slot_row rows[TEXT_COUNT + 1];
  for (std::size_t i = 0; i < TEXT_COUNT; ++i) rows[i] = {&text_slots[i], text_numbers[i]};
  rows[TEXT_COUNT] = {nullptr, 0};
  if (msg_load_table(rows) == 0) {
    prompt_record* list[PROMPT_COUNT + 1];
    for (std::size_t i = 0; i < PROMPT_COUNT; ++i) list[i] = &prompts[i];
    list[PROMPT_COUNT] = nullptr;
    // Set only when both tables are loaded, so a later call tries again after a failure.
    texts_loaded = msg_load_title_table(list) == 0;
  }
  strpool_set_current(saved);
}

const char* kord_text(int32_t number) {
  // An unknown number and an unloaded text both give "", so callers can use the result without a
  // null test.
  for (std::size_t i = 0; i < TEXT_COUNT; ++i)
    if (text_numbers[i] == number) return text_slots[i] ? text_slots[i] : "";
  return "";
}

prompt_record* kord_prompt(int32_t message) {
  for (prompt_record& p : prompts)
    if (p.message_number == message) return &p;
  return nullptr;
}

int32_t kord_error(int32_t number, const char* argument, int32_t status) {
  switch (number) {
    case 47069:
    case 47090:
    case -47067:
    case -47064:
    case -47054:
    case -47057:
    case -47008:
      // Only the numbers listed here and in the next group pass the argument on; for the others it
      // is dropped.
      return kord_show_error(number, argument, nullptr);
    case -47072:
    case -47065:
      // The status goes along as a second text. The temporary string lives until the call returns.
      return kord_show_error(number, argument, std::to_string(status).c_str());
    default:
      return kord_show_error(number, nullptr, nullptr);
  }
}

int32_t kord_prompt_field(int32_t message, int32_t help, const char* lead, char* buffer,
                          int32_t size) {
  prompt_record empty{nullptr, nullptr, 0, message};
  prompt_record* record = kord_prompt(message);
  // A message outside the table gets a temporary record, which lasts until this function ends.
  if (!record) record = &empty;
  // Overwrites the help number in the shared table, so the number given there does not survive the
  // first use.
  record->help_number = help;
  // The lead ("ADD", "MODIFY") stands apart from the label.
  std::string spaced = lead ? lead : "";
  if (!spaced.empty() && spaced.back() != ' ') spaced += ' ';
  // The label ends at a column that depends on its text and the lead, so the input starts where
  // the drawing left off.
  int32_t column = prompt_draw_label(0, 0, 1, 0, spaced.c_str(), record);
  help_set_number(help);
  return kord_input_field(0, column, buffer, size);
}

int32_t kord_notice(int32_t prompt_message, int32_t help) {
  for (;;) {
    // Room for the final zero only, so typed characters ring the bell and are not stored.
    char none[1];
    int32_t key = kord_prompt_field(prompt_message, help, "", none, sizeof none);
    // Any other result, such as -1, draws the prompt again.
    if (key == SCR_KEY_ENTER || key == SCR_KEY_INTERRUPT || key == SCR_KEY_RUBOUT ||
        (key >= SCR_KEY_UP && key <= SCR_KEY_RIGHT))
      return key;
  }
}

void kord_progress_message(const char* text) {
  if (!stdscr) return;
  const char* wait = kord_text(47030);
  // The waiting text is kept whole and the message is cut to what remains: a waiting text of 10
  // columns leaves 68.
  int32_t room = 78 - text_display_width(wait, static_cast<int>(std::strlen(wait)));
  std::string shown(text, fit_columns(text, room > 0 ? room : 0));
  win_move(stdscr, KORD_PROGRESS_ROW, 0);
  win_clrtoeol(stdscr);
  win_addstr(stdscr, (shown + wait).c_str());
  // Brings the line to the terminal now, without waiting for the next key to be read.
  win_refresh(stdscr);
}
