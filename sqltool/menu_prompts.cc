// The tool's prompt records: the message of each dialog's two prompt lines
// and the help shown for it.
#include <algorithm>
#include <string>

#include "screen/screen.h"
#include "sqltool/messages.h"
#include "sqltool/sqltool.h"

namespace {
prompt_record tool_prompts[TOOL_PROMPT_COUNT + 1] = {
    {nullptr, nullptr, 32233, 32232}, {nullptr, nullptr, 32235, 32234},
    {nullptr, nullptr, 32237, 32236}, {nullptr, nullptr, 32239, 32238},
    {nullptr, nullptr, 32241, 32240}, {nullptr, nullptr, 32245, 32244},
    {nullptr, nullptr, 32266, 32267}, {nullptr, nullptr, 32269, 32268},
    {nullptr, nullptr, 32271, 32270}, {nullptr, nullptr, 32273, 32272},
    {nullptr, nullptr, 32274, 32272}, {nullptr, nullptr, 32278, 32277},
    {nullptr, nullptr, 32283, 32282}, {nullptr, nullptr, 32285, 32284},
    {nullptr, nullptr, 32352, 32351}, {nullptr, nullptr, 32398, 32399},
    {nullptr, nullptr, 0, 32402},     {nullptr, nullptr, 0, 32403},
    {nullptr, nullptr, 32405, 32404}, {nullptr, nullptr, 32404, 32405},
    {nullptr, nullptr, 32415, 32414}, {nullptr, nullptr, 32421, 32420},
    {nullptr, nullptr, 32426, 32425}, {nullptr, nullptr, 32452, 32442},
    {nullptr, nullptr, 32449, 32448}, {nullptr, nullptr, 32482, 32488},
    {nullptr, nullptr, 32485, 32490}, {nullptr, nullptr, 32275, 32272},
    {nullptr, nullptr, 0, 0},
};
}  // namespace

prompt_record* tool_prompt(tool_prompt_id id) { return &tool_prompts[id]; }

int32_t load_prompt_records() {
  prompt_record* list[TOOL_PROMPT_COUNT + 1];
  for (int i = 0; i < TOOL_PROMPT_COUNT; ++i) list[i] = &tool_prompts[i];
  list[TOOL_PROMPT_COUNT] = nullptr;
  return tool_load_prompt_table(list);
}

namespace {
// The keys clear the message row, here the second line's: the answer's line
// stays whole. An interrupted prompt leaves nothing of itself behind.
int last_line_prompt(const prompt_record* record, char* answer, int echo) {
  int rc = prompt_line(LINES - 1, 0, LINES - 2, 0, LINES - 2, 0, record, answer, echo, 0);
  if (rc == -2) {
    scr_clear_line(LINES - 2, 0);
    scr_clear_line(LINES - 1, 0);
  }
  return rc;
}
}  // namespace

int prompt_last_line(tool_prompt_id id, char* answer, int echo) {
  return last_line_prompt(tool_prompt(id), answer, echo);
}

int prompt_last_line_again(tool_prompt_id id, char* answer, int echo) {
  if (!session.menu_mode || tool_output.message_lines_in_use == 0 || !error_line[0])
    return prompt_last_line(id, answer, echo);
  prompt_record shown = *tool_prompt(id);
  std::string error = std::string(" ") + error_line;
  error.erase(std::min(error.find('\n'), error.size()));  // a newline would clear the label
  shown.line2 = error.c_str();
  tool_output.message_lines_in_use = 0;  // the prompt's lines take the message lines' place
  return last_line_prompt(&shown, answer, echo);
}
