// Test support of the editor's screens: the tool's screen fixture in menu
// mode with the editor's texts and menus, and scripted field editors that
// record their calls.
#pragma once

#include <string>
#include <vector>

#include "schemaedit/kord_screen.h"
#include "sqltool/editor_testing.h"
#include "schemaedit/kord_testing.h"

// A scripted kind: every field editor answers the next key of a script (13 when
// it runs out) and records "kind:field"; the drawer writes the payload's
// name (its first bytes) from one column right of the field's column.
struct scripted_editors {
  static std::vector<int32_t> answers;
  static std::vector<std::string> calls;
  static int32_t removes;
  static int32_t edit(int32_t field) {
    calls.push_back(std::to_string(kord_kind) + ":" + std::to_string(field));
    if (answers.empty()) return 13;
    int32_t a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  static int32_t remove() {
    ++removes;
    return 0;
  }
  static void draw(int32_t field, int32_t row, int32_t column) {
    const kord_list_node* n = kord_screens[kord_kind].current;
    if (!n || !n->payload || field != 0) return;
    win_move(stdscr, row, column + 1);
    win_addstr(stdscr, static_cast<const char*>(n->payload));
  }
  kord_kind_editor table[KORD_KIND_COUNT];
  scripted_editors() {
    for (auto& e : table) e = {edit, remove, draw};
    answers.clear();
    calls.clear();
    removes = 0;
  }
};

// The tool's screen fixture in menu mode with the editor's texts and menus.
struct kord_screen_test : tool_screen {
  void SetUp() override {
    tool_screen::SetUp();
    session.menu_mode = 1;
    ASSERT_EQ(kord_load_menus(), 0);
    kord_load_texts();
    ASSERT_STREQ(kord_text(47020), "SCHEMA EDITOR");
    kord_reset_screens();
    kord_set_kind(KORD_COLUMNS);
    kord_test_set_editors(scripted.table);
  }
  void TearDown() override {
    kord_test_set_editors(nullptr);
    kord_free_lists();
    kord_reset_screens();
    kord_set_kind(KORD_COLUMNS);
    session.menu_mode = 0;
    tool_output.message_lines_in_use = 0;
    tool_screen::TearDown();
  }
  // Makes kind current with the cursor on its first row, first field.
  void use(int32_t kind) {
    kord_set_kind(kind);
    kord_screen& s = kord_screens[kind];
    s.cursor_row = KORD_FIRST_ROW;
    s.current = s.first;
    s.current_field = &s.fields[0];
  }
  // Appends count edited nodes to the current kind's list, named name1, name2 ...
  void add_nodes(int count, const char* name = "n") {
    kord_screen& s = kord_screens[kord_kind];
    for (int i = 1; i <= count; ++i) {
      s.current = nullptr;
      ASSERT_EQ(kord_node_insert(), 0);
      std::snprintf(static_cast<char*>(s.current->payload), 19, "%s%d", name, i);
    }
    s.current = s.first;
  }
  scripted_editors scripted;
};

inline std::vector<int32_t> scripted_editors::answers;
inline std::vector<std::string> scripted_editors::calls;
inline int32_t scripted_editors::removes = 0;
