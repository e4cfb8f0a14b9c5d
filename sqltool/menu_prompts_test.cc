// The prompts on the last screen line: what the terminal shows when the
// first key is read, a prompt asked again after a refused answer, and what
// an interrupt leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "sqltool/editor_testing.h"

namespace {

struct last_line_prompts : tool_screen {
  void SetUp() override {
    tool_screen::SetUp();
    session.menu_mode = 1;
  }
  // A row of the terminal without its trailing blanks.
  std::string shown(int row) {
    std::string s(reinterpret_cast<const char*>(con.state().text[row]), COLS);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST_F(last_line_prompts, TheErrorOfARefusedAnswerStaysAboveThePromptAskedAgain) {
  struct row {
    bool again;
    const char* upper;  // the terminal's rows when the first key is read
    const char* lower;
  };
  const row rows[] = {
      {false, "Enter the name of the file to write the output to.", "NEW FILE >> long_name"},
      {true, "   840: The name is too long.", "NEW FILE >> long_name"},
  };
  for (const row& r : rows) {
    show_error(-840);
    char answer[PROMPT_ANSWER_SIZE] = "long_name";
    feed({fake_char(3)});
    int rc = r.again ? prompt_last_line_again(PROMPT_NEW_FILE, answer, 1)
                     : prompt_last_line(PROMPT_NEW_FILE, answer, 1);
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(shown(LINES - 2), r.upper) << r.again;
    EXPECT_EQ(shown(LINES - 1), r.lower) << r.again;
    // The interrupted prompt is gone from the screen.
    EXPECT_EQ(row_text(LINES - 2), "");
    EXPECT_EQ(row_text(LINES - 1), "");
  }
}

}  // namespace
