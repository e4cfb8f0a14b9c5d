// Test support of the tool's screen work: the screen library's fixture with
// the tool's texts and prompt records loaded, in batch mode so that errors
// go to standard error.
#pragma once

#include <vector>

#include "screen/scr_testing.h"
#include "sqltool/tool_unit_testing.h"

struct tool_screen : ScreenTest {
  void SetUp() override {
    ScreenTest::SetUp();
    tool_test_reset_session();
    session.menu_mode = 0;
    ASSERT_EQ(init_tool_state(), 0);
    ASSERT_EQ(load_prompt_records(), 0);
    tool_output.message_lines_in_use = 0;
  }
  // Keys after those queued; every test feeds all the keys that are read.
  void feed(const std::vector<pw_key_event>& keys) {
    for (const pw_key_event& k : keys) con.state().keys.push_back(k);
  }
};
