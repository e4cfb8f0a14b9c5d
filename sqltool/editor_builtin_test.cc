// The built-in statement editor on the in-memory console: key sequences and
// the text and cursor they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqltool/editor_testing.h"

namespace {

using EditorKeys = tool_screen;

pw_key_event esc() { return fake_vk(PW_VK_ESCAPE); }
pw_key_event enter() { return fake_vk(PW_VK_RETURN); }
// Control characters lie 64 below their letters: 'A' is 65 and '@' 64, so ctrl('A') is 1.
pw_key_event ctrl(char c) { return fake_char(static_cast<char>(c - '@')); }
pw_key_event left() { return fake_vk(PW_VK_LEFT); }
pw_key_event right() { return fake_vk(PW_VK_RIGHT); }
pw_key_event up() { return fake_vk(PW_VK_UP); }
pw_key_event down() { return fake_vk(PW_VK_DOWN); }
pw_key_event ch(char c) { return fake_char(c); }

struct key_case {
  const char* what;
  std::string text;
  int32_t capacity;
  int32_t start;
  std::vector<pw_key_event> keys;  // an escape is added
  std::string result;
  // Screen positions, not text offsets: the text's first line is row 5.
  int row, col;  // the cursor when the escape is read
  int bells;
};

TEST_F(EditorKeys, KeysChangeTheTextAndMoveTheCursor) {
  // Starts count from 1 and columns from 0. In "a\tb" start 2 is the tab at column 1; right goes
  // to the stop at 8, and the X typed there leaves the cursor at 9. The expected texts are those
  // after the escape has compacted them, which is why blanks made by CTRL_D do not show.
  std::vector<key_case> cases = {
      {"overstrike at start", "abc\n", 64, 1, {ch('X')}, "Xbc\n", 5, 1, 0},
      {"insert after CTRL_A", "abc\n", 64, 1, {ctrl('A'), ch('X'), ch('Y')}, "XYabc\n", 5, 2, 0},
      {"overstrike past the line's end appends", "ab\n", 64, 3, {ch('c'), ch('d')}, "abcd\n", 5,
       4, 0},
      {"insert newline splits the line", "abc\n", 64, 2, {ctrl('A'), enter()}, "a\nbc\n", 6, 0,
       0},
      {"overstrike newline on the last line opens one after it",
       "abc\n", 64, 1, {enter(), ch('d')}, "abc\nd\n", 6, 1, 0},
      {"overstrike newline with text below moves down", "ab\ncd\n", 64, 1, {enter(), ch('X')},
       "ab\nXd\n", 6, 1, 0},
      {"overstrike newline replaces the tab after the last character", "ab\t\n", 64, 1,
       {enter(), ch('c')}, "ab\nc\n", 6, 1, 0},
      {"CTRL_X deletes the character", "abc\n", 64, 2, {ctrl('X')}, "ac\n", 5, 1, 0},
      {"CTRL_X on trailing blanks joins the next line", "ab  \ncd\n", 64, 3, {ctrl('X')},
       "abcd\n", 5, 2, 0},
      {"CTRL_X at the end rings", "ab\n", 64, 3, {ctrl('X')}, "ab\n", 5, 2, 1},
      {"CTRL_D blanks the rest of the line", "abc def\nx\n", 64, 4, {ctrl('D')}, "abc\nx\n", 5, 3,
       0},
      {"CTRL_D with only white space after rings", "abc\n  \n", 64, 4, {ctrl('D')}, "abc\n", 5,
       3, 1},
      {"right over a tab goes to its stop", "a\tb\n", 64, 2, {right(), ch('X')}, "a\tX\n", 5, 9,
       0},
      {"a character typed on a tab replaces it", "a\tb\n", 64, 2, {ctrl('A'), ch('X')}, "aXb\n",
       5, 2, 0},
      {"left and right stay within the line", "ab\ncd\n", 64, 4,
       {left(), left(), right(), right(), right(), ch('X')}, "ab\ncdX\n", 6, 3, 0},
      {"backspace moves left without deleting", "abc\n", 64, 3, {fake_vk(PW_VK_BACK), ch('X')},
       "aXc\n", 5, 2, 0},
      {"up and down keep the column", "abcdef\nab\nabcdef\n", 64, 5, {down(), down(), ch('X')},
       "abcdef\nab\nabcdXf\n", 7, 5, 0},
      {"up on the first line rings", "abc\n", 64, 2, {up()}, "abc\n", 5, 1, 1},
      {"down onto white space only rings", "abc\n\n  \n", 64, 2, {down()}, "abc\n", 5, 1, 1},
      {"a start beyond the text lands on its last character", "ab\ncd", 64, 100, {}, "ab\ncd\n",
       6, 1, 0},
      {"start 0 and 1 are the text's start", "ab\n", 64, 0, {ch('X')}, "Xb\n", 5, 1, 0},
      {"escape leaves no trailing blanks and one newline", "ab  \n\t\n\n", 64, 1, {},
       "ab\n", 5, 0, 0},
      {"an unknown key rings", "ab\n", 64, 1, {ctrl('E')}, "ab\n", 5, 0, 1},
      {"typing at the end of a full text compacts it and stays on the line", "a  \nbc", 7, 100,
       {right(), ctrl('A'), ch('X')}, "a\nbcX\n", 6, 3, 0},
  };
  for (const key_case& c : cases) {
    // Exactly capacity bytes, so that a case with a small capacity really meets the limit.
    std::vector<char> buffer(static_cast<std::size_t>(c.capacity), '\0');
    std::memcpy(buffer.data(), c.text.c_str(), c.text.size() + 1);
    std::vector<pw_key_event> keys = c.keys;
    keys.push_back(esc());
    feed(keys);
    // Empties the console's log, so that the bells counted below come from this case alone.
    con.take_log();
    int rc = edit_query_buffer(buffer.data(), c.capacity, c.start, "MODIFY");
    EXPECT_EQ(rc, 0) << c.what;
    EXPECT_EQ(std::string(buffer.data()), c.result) << c.what;
    // The escape returns without another redraw, so the screen's cursor is still where the last
    // key before it put it.
    EXPECT_EQ(stdscr->cursor_row, c.row) << c.what;
    EXPECT_EQ(stdscr->cursor_col, c.col) << c.what;
    EXPECT_EQ(bells(con.take_log()), c.bells) << c.what;
  }
}

TEST_F(EditorKeys, TheScreenShowsTheTitleTheKeysAndTheText) {
  char buffer[64] = "select *\n\tfrom t;\n";
  con.keys({esc()});
  edit_query_buffer(buffer, sizeof buffer, 1, "NEW");
  EXPECT_EQ(row_text(0).substr(0, 4), "NEW:");
  // Column 8 is where the header's hint starts, beyond the title and its colon.
  EXPECT_EQ(row_text(0).substr(8), ui_text(32298));
  EXPECT_EQ(row_text(1).substr(8), ui_text(32299));
  EXPECT_EQ(row_text(3), "");  // the whole text is shown
  EXPECT_EQ(row_text(5), "select *");
  // The tab at column 0 shows as eight blanks.
  EXPECT_EQ(row_text(6), "        from t;");
}

TEST_F(EditorKeys, ALongTextShowsTheCursorsLineAndWhichLinesAreShown) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  std::vector<char> buffer(1024, '\0');
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  // find counts from 0 and the editor's start from 1.
  int32_t start = static_cast<int32_t>(text.find("line 30")) + 1;
  con.keys({esc()});
  edit_query_buffer(buffer.data(), 1024, start, "MODIFY");
  EXPECT_EQ(row_text(stdscr->cursor_row), "line 30");
  EXPECT_EQ(row_text(5), "line 19");  // shown from line row + M - H + 9 (counted from 0)
  EXPECT_EQ(row_text(3), "  Lines 19 to 37 shown 40");
}

TEST_F(EditorKeys, ALineWiderThanTheScreenIsCutWithAPercentSign) {
  std::string text(100, 'x');
  text += "\n";
  std::vector<char> buffer(256, '\0');
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  con.keys({esc()});
  edit_query_buffer(buffer.data(), 256, 1, "MODIFY");
  // The 100 characters are cut only on the screen: columns 0 to 78 show the text and column 79 the
  // sign.
  EXPECT_EQ(row_text(5), std::string(79, 'x') + "%");
}

TEST_F(EditorKeys, AFullBufferIsCompactedThenRefusedWithItsMessage) {
  // Trailing blanks make room: the character goes in after the compaction.
  char roomy[8] = "ab    ";
  con.keys({ctrl('A'), ch('X'), esc()});
  {
    stderr_capture err;
    EXPECT_EQ(edit_query_buffer(roomy, sizeof roomy, 1, "MODIFY"), 0);
    EXPECT_EQ(err.text(), "");
  }
  EXPECT_STREQ(roomy, "Xab\n");
  // No room at all: -801, the text unchanged.
  char full[8] = "abcdef\n";
  // Seven bytes, the X and the NUL would need 9 of 8 bytes, and compaction finds nothing to drop,
  // so the key is refused.
  con.keys({ctrl('A'), ch('X'), esc()});
  stderr_capture err;
  EXPECT_EQ(edit_query_buffer(full, sizeof full, 1, "MODIFY"), 0);
  EXPECT_EQ(err.text(), "\n  801: The text buffer is full.\n");
  EXPECT_STREQ(full, "abcdef\n");
}

TEST_F(EditorKeys, TheInterruptKeyCompactsAndAnswers2011) {
  char buffer[32] = "ab  \n";
  // Character 3 arrives as the interrupt key. The X typed before it is kept and the trailing
  // blanks go, just as with escape.
  con.keys({ch('X'), fake_char(3)});
  EXPECT_EQ(edit_query_buffer(buffer, sizeof buffer, 1, "MODIFY"), 2011);
  EXPECT_STREQ(buffer, "Xb\n");
}

TEST_F(EditorKeys, AWideCharacterTakesTwoPressesAndTwoColumns) {
  // In this character set 0x81 begins a character of two bytes. Its second byte 0x40 would be '@'
  // by itself, so the cases fail if the editor steps by single bytes.
  locale.use("xx_XX.sjis");
  struct {
    const char* what;
    const char* text;
    std::vector<pw_key_event> keys;
    const char* result;
    int col;
  } cases[] = {
      {"right twice passes it", "\x81\x40" "b\n", {right(), right(), ch('X')}, "\x81\x40X\n", 3},
      // The screen's cursor stays on a wide character's first column.
      {"right once is its second half", "\x81\x40" "b\n", {right()}, "\x81\x40" "b\n", 0},
      {"left from after it lands on its second half, then its first",
       "\x81\x40" "b\n", {right(), right(), left(), left(), ch('Y')}, "Yb\n", 1},
      {"a narrow character over it takes its place", "\x81\x40" "b\n", {ch('X')}, "Xb\n", 1},
      {"it is typed whole", "ab\n", {fake_char('\x81'), fake_char('\x41')}, "\x81\x41" "b\n",
       2},
  };
  for (const auto& c : cases) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s", c.text);
    std::vector<pw_key_event> keys = c.keys;
    keys.push_back(esc());
    feed(keys);
    EXPECT_EQ(edit_query_buffer(buffer, sizeof buffer, 1, "MODIFY"), 0) << c.what;
    EXPECT_STREQ(buffer, c.result) << c.what;
    EXPECT_EQ(stdscr->cursor_col, c.col) << c.what;
  }
}

// Besides the text, the position handed in must follow its character: in the first case two blanks
// before it are dropped and 7 becomes 5. An empty text still gets its one newline.
TEST(CompactText, DropsTrailingBlanksAndEndsWithOneNewline) {
  struct {
    const char* text;
    int32_t position;
    const char* result;
    int32_t moved;
  } cases[] = {
      {"ab  \ncd\t\n", 7, "ab\ncd\n", 5},
      {"ab  \ncd", 3, "ab\ncd\n", 2},  // inside dropped blanks: where they were
      {"x\n\n\n", 0, "x\n", 0},
      {"", 0, "\n", 0},
      {"a b\n", 1, "a b\n", 1},
      {"ab   ", 5, "ab\n", 2},
  };
  for (const auto& c : cases) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s", c.text);
    EXPECT_EQ(compact_text(buffer, sizeof buffer, c.position), c.moved) << c.text;
    EXPECT_STREQ(buffer, c.result) << c.text;
  }
  // Three characters and the NUL fill the 4 bytes, so the text has to stay as it is.
  char full[4] = "abc";  // no room for the newline
  compact_text(full, sizeof full, 0);
  EXPECT_STREQ(full, "abc");
}

}  // namespace
