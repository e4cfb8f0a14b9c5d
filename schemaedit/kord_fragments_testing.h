// Test support of the fragment screens: the real field editors on the
// editor's screen fixture, with the server's dbspaces, the table list and
// the expression editor answering from queues.
#pragma once

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "schemaedit/kord_screen_testing.h"
#include "schemaedit/kord_testing.h"

// Each fake answers the next (result, name or text) of its queue; an empty
// queue answers as nothing chosen (the editor: unchanged).
struct fragment_fakes {
  static std::deque<std::pair<int, std::string>> dbspaces;
  static std::deque<std::pair<int, std::string>> tables;
  static std::deque<std::pair<int32_t, std::string>> texts;
  static int dbspace_asks;
  static std::string text_title;

  static int dbspace(const char* start, char* answer) {
    ++dbspace_asks;
    EXPECT_STREQ(start, "");
    if (dbspaces.empty()) return -2;
    auto [rc, name] = dbspaces.front();
    dbspaces.pop_front();
    std::snprintf(answer, PICK_FIELD_SIZE, "%s", name.c_str());
    return rc;
  }
  static int table(std::string* out) {
    if (tables.empty()) return -2;
    auto [rc, name] = tables.front();
    tables.pop_front();
    *out = name;
    return rc;
  }
  // A kept text replaces the expression; -1 leaves it.
  static int32_t text(const char* title, char** expression, const char* menu) {
    EXPECT_STREQ(menu, "_edexcomms");
    text_title = title;
    if (texts.empty()) return 2011;
    auto [rc, t] = texts.front();
    texts.pop_front();
    if (rc != -1) {
      std::free(*expression);
      *expression = strdup(t.c_str());
    }
    return rc;
  }
};

inline std::deque<std::pair<int, std::string>> fragment_fakes::dbspaces;
inline std::deque<std::pair<int, std::string>> fragment_fakes::tables;
inline std::deque<std::pair<int32_t, std::string>> fragment_fakes::texts;
inline int fragment_fakes::dbspace_asks = 0;
inline std::string fragment_fakes::text_title;

struct kord_fragment_test : kord_screen_test {
  void SetUp() override {
    kord_screen_test::SetUp();
    kord_test_set_editors(nullptr);
    kord_screen_setup();
    kord_options = kord_table_options{};
    std::strcpy(kord_options.name, "t1");
    kord_full_server = 1;
    kord_alter_mode = kord_adding = kord_one_row = 0;
    kord_create_mode = 1;
    kord_test_set_choose_dbspace(fragment_fakes::dbspace);
    kord_test_set_table_chooser(fragment_fakes::table);
    kord_test_set_fragment_text_editor(fragment_fakes::text);
    fragment_fakes::dbspaces.clear();
    fragment_fakes::tables.clear();
    fragment_fakes::texts.clear();
    fragment_fakes::dbspace_asks = 0;
  }
  void TearDown() override {
    kord_fragments_changed = kord_init_chosen = kord_attach_chosen = kord_detach_chosen = 0;
    kord_alter_mode = kord_adding = kord_name_field = kord_one_row = kord_create_mode = 0;
    kord_options = kord_table_options{};
    kord_test_set_choose_dbspace(nullptr);
    kord_test_set_table_chooser(nullptr);
    kord_test_set_fragment_text_editor(nullptr);
    kord_screen_test::TearDown();
  }
  // Whether the message line shows the text of message n (its start).
  bool shown(int32_t n) const {
    std::string text = kord_message(n).substr(0, 40);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return !text.empty() && row_text(LINES - 1).find(text) != std::string::npos;
  }
};
