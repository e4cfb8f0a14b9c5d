/*
 * Tests the prompts, the raw line reader, the message line and the shell escape on an in-memory
 * console. Key events are queued before a call that reads them. Afterwards the tests compare the
 * return code, the caller's buffer, the screen rows and the console log, in which bells and mode
 * changes can be counted. The table tests empty that log before the call, so that a count belongs
 * to one case. The shell tests add a client mode hook, which reports through static members
 * because it is a plain function pointer.
 */
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/scr_testing.h"
#include "sqlclient/sqli_testing.h"
#include "values/values.h"

namespace {

using PromptTest = ScreenTest;

// Makes one key event per byte, so a multibyte character becomes several keys.
std::vector<pw_key_event> typed(const std::string& text) {
  std::vector<pw_key_event> keys;
  for (char c : text) keys.push_back(fake_char(c));
  return keys;
}

// The label is 8 columns wide with its trailing blank; the expected columns below count on that.
prompt_record record = {"FILE >> ", "Enter the name of the file.", 4711, 0};

// The returned column is where the answer starts: 5 columns of "Lead " and 8 of the label give 13.
// The old text at column 30 must vanish from the row, or row_text would still show it.
TEST_F(PromptTest, PromptDrawsBothLinesAndSetsTheHelpNumber) {
  draw(0, 30, "old text");
  EXPECT_EQ(prompt_draw_label(0, 0, 1, 0, "Lead ", &record), 13);
  EXPECT_EQ(row_text(0), "Lead FILE >>");
  EXPECT_EQ(row_text(1), "Enter the name of the file.");
  EXPECT_EQ(stdscr->cursor_row, 0);
  EXPECT_EQ(stdscr->cursor_col, 13);
  EXPECT_EQ(help_number, 4711);
}

TEST_F(PromptTest, AnswerEditing) {
  // 49 characters, the longest answer accepted below; the "y" typed after them is the 50th and
  // rings.
  std::string fifty(49, 'x');
  struct {
    const char* what;
    const char* start;
    std::vector<pw_key_event> keys;
    int echo;
    // 0 when RETURN ends the entry, -2 for CTRL-C. The loop adds the RETURN key only for 0, so a
    // case that expects -2 must bring its own ending key.
    int result;
    std::string answer;
    // The row without trailing blanks. It may differ from the answer: after three refused keys the
    // default is gone from the row, yet RETURN still yields "orders".
    std::string shown;
    int bells;
  } cases[] = {
      {"default kept", "orders", {}, 1, 0, "orders", "FILE >> orders", 0},
      {"backspace erases the default", "orders", {fake_vk(PW_VK_BACK)}, 1, 0, "", "FILE >>", 1},
      {"a letter replaces it", "orders", {fake_char('x')}, 1, 0, "x", "FILE >> x", 0},
      {"backspace removes a letter", "", typed("abc"), 1, 0, "ab", "FILE >> ab", 0},
      {"arrows ring",
       "",
       {fake_vk(PW_VK_UP), fake_vk(PW_VK_LEFT), fake_char('k')},
       1,
       0,
       "k",
       "FILE >> k",
       2},
      {"escape, CTRL_A and CTRL_X ring",
       "orders",
       {fake_vk(PW_VK_ESCAPE), fake_char(1), fake_char(24)},
       1,
       0,
       "orders",
       "FILE >>",
       3},
      {"a blank is refused", "", typed("a b"), 1, 0, "ab", "FILE >> ab", 1},
      {"49 bytes fit, the 50th rings", "", typed(fifty + "y"), 1, 0, fifty, "FILE >> " + fifty, 1},
      {"without echo nothing shows", "", typed("secret"), 0, 0, "secret", "FILE >>", 0},
      {"interrupt leaves the answer",
       "orders",
       {fake_char('z'), fake_char(3)},
       1,
       -2,
       "orders",
       "FILE >> z",
       0},
  };
  for (auto& c : cases) {
    std::vector<pw_key_event> keys = c.keys;
    // This case's keys come from typed(), so its backspace is added here, found by the case's
    // name. If the name changes in one place only, the key is lost and the answer stays "abc".
    if (std::string(c.what) == "backspace removes a letter") keys.push_back(fake_vk(PW_VK_BACK));
    if (c.result == 0) keys.push_back(fake_vk(PW_VK_RETURN));
    con.state().keys.assign(keys.begin(), keys.end());
    char answer[PROMPT_ANSWER_SIZE];
    std::snprintf(answer, sizeof answer, "%s", c.start);
    // Discards what earlier cases logged, so that the bell count below starts at zero.
    con.take_log();
    EXPECT_EQ(prompt_line(0, 0, 24, 0, 1, 0, &record, answer, c.echo, 0), c.result) << c.what;
    EXPECT_EQ(std::string(answer), c.answer) << c.what;
    EXPECT_EQ(row_text(0), c.shown) << c.what;
    EXPECT_EQ(bells(con.take_log()), c.bells) << c.what;
  }
}

// With 1 as its last argument prompt_line keeps the blank in "a b", which the table above, passing
// 0, sees refused with a bell. PROMPT_MESSAGES_BOTTOM empties row 24 and leaves the text on row
// 20.
TEST_F(PromptTest, BlankAllowedAndMessagesClearedFirst) {
  draw(24, 0, "an old message");
  draw(20, 5, "another");
  con.keys({fake_char('a'), fake_char(' '), fake_char('b'), fake_vk(PW_VK_RETURN)});
  char answer[PROMPT_ANSWER_SIZE] = "";
  EXPECT_EQ(prompt_line(0, 0, 20, 5, 1, PROMPT_MESSAGES_BOTTOM, &record, answer, 1, 1), 0);
  EXPECT_STREQ(answer, "a b");
  EXPECT_EQ(row_text(24), "");
  EXPECT_EQ(row_text(20), "     another");
}

// The first backspace takes the "a", the second all three bytes of the wide character. Erasing by
// bytes would leave two of them in front of the "b".
TEST_F(PromptTest, WideCharactersAreErasedWhole) {
  locale.use("en_US.utf8");
  // U+4E2D is two columns wide; backspace takes its three bytes.
  con.keys({fake_char('\xe4'), fake_char('\xb8'), fake_char('\xad'), fake_char('a'),
            fake_vk(PW_VK_BACK), fake_vk(PW_VK_BACK), fake_char('b'), fake_vk(PW_VK_RETURN)});
  char answer[PROMPT_ANSWER_SIZE] = "";
  EXPECT_EQ(prompt_line(0, 0, 24, 0, 1, 0, &record, answer, 1, 0), 0);
  EXPECT_STREQ(answer, "b");
  EXPECT_EQ(row_text(0), "FILE >> b");
}

TEST_F(PromptTest, RawLineReader) {
  struct {
    const char* what;
    std::vector<pw_key_event> keys;
    // Counts the terminating NUL: with size 4, "abcd" is cut to "abc" and the "d" rings. It must
    // not exceed the 64 bytes of the buffer in the loop.
    int32_t size;
    int result;
    // Null where the buffer is not to be checked, as after an interrupt.
    const char* text;
    const char* shown;
    int bells;
  } cases[] = {
      {"a line", typed("ls -l"), 64, 0, "ls -l", "ls -l", 0},
      {"backspace on nothing rings", {fake_vk(PW_VK_BACK), fake_char('x')}, 64, 0, "x", "x", 1},
      {"left erases", {fake_char('a'), fake_char('b'), fake_vk(PW_VK_LEFT)}, 64, 0, "a", "a", 0},
      {"control keys count as characters",
       {fake_char('a'), fake_char(9)},
       64,
       0,
       "a\x11",
       "a\x11",
       0},
      {"arrows above 255 ring", {fake_vk(PW_VK_UP)}, 64, 0, "", "", 1},
      {"the size holds the NUL", typed("abcd"), 4, 0, "abc", "abc", 1},
      {"interrupt", {fake_char('a'), fake_char(3)}, 64, -2, nullptr, "a", 0},
  };
  for (const auto& c : cases) {
    std::vector<pw_key_event> keys = c.keys;
    if (c.result == 0) keys.push_back(fake_vk(PW_VK_RETURN));
    con.state().keys.assign(keys.begin(), keys.end());
    // The reader echoes at the cursor, so every case starts at column 0 of an emptied row 10.
    win_move(stdscr, 10, 0);
    win_clrtoeol(stdscr);
    char buffer[64];
    con.take_log();
    EXPECT_EQ(prompt_read_text(buffer, c.size), c.result) << c.what;
    if (c.text != nullptr) {
      EXPECT_STREQ(buffer, c.text) << c.what;
    }
    EXPECT_EQ(row_text(10), c.shown) << c.what;
    EXPECT_EQ(bells(con.take_log()), c.bells) << c.what;
  }
}

// A message is drawn with a blank on either side, and the highlight covers both: 6 characters of
// "Saved." make 8 standout cells. Started at column 4, "plain" therefore appears at column 5.
TEST_F(PromptTest, MessageLineWithAndWithoutHighlight) {
  win_move(stdscr, 7, 3);
  draw(23, 0, "stale text on the line");
  win_move(stdscr, 7, 3);
  // A writable array, because the highlighted call cuts the newline in place; the plain call below
  // leaves its text as it was.
  char text1[] = "Saved.\n";
  con.take_log();
  scr_show_message(23, 0, text1, 1);
  EXPECT_EQ(row_text(23), " Saved.");
  EXPECT_STREQ(text1, "Saved.");  // the newline is cut in the caller's text
  EXPECT_EQ(standout_mask(23), "SSSSSSSS");
  EXPECT_EQ(stdscr->cursor_row, 7);  // the caller's cursor is back
  EXPECT_EQ(stdscr->cursor_col, 3);
  EXPECT_NE(con.take_log().find("flush"), std::string::npos);  // refreshed

  char text2[] = "plain\n";
  scr_show_message(22, 4, text2, 0);
  EXPECT_EQ(row_text(22), "     plain");
  EXPECT_STREQ(text2, "plain\n");
  EXPECT_EQ(standout_mask(22), "");

  char text3[] = "Failed";
  scr_error_message(21, 0, text3);
  EXPECT_EQ(standout_mask(21), "SSSSSSSS");
  // The log was last taken after the first message, so this count spans the plain and the error
  // message: the single bell is the error's.
  EXPECT_EQ(bells(con.take_log()), 1);
}

// Clearing from column 3 keeps columns 0 to 2 and puts the cursor back. Column 80 lies outside an
// 80-column row, so that call returns 0.
TEST_F(PromptTest, ClearLineAndRule) {
  draw(5, 0, "abcdefgh");
  win_move(stdscr, 2, 2);
  EXPECT_EQ(scr_clear_line(5, 3), 1);
  EXPECT_EQ(row_text(5), "abc");
  EXPECT_EQ(stdscr->cursor_row, 2);
  EXPECT_EQ(scr_clear_line(5, 80), 0);
  win_move(stdscr, 3, 2);
  scr_draw_rule(6);
  EXPECT_EQ(row_text(3), "  -----");
}

// The shell escape on the in-memory console: the order of the steps around
// the command, seen from the client's mode hook.
struct shell_steps {
  static std::vector<std::string> seen;
  static std::string out_file;
  static FakeConsole* con;
  // Records the mode asked for, the terminal's state and whether a command has run yet, as in
  // "mode 1 cooked before".
  static int hook(int mode) {
    struct stat st {};
    // The command's redirection creates the file, so its existence shows that a command has run.
    bool ran = stat(out_file.c_str(), &st) == 0;
    std::string log = con->log();
    std::size_t cooked = log.rfind("cooked");
    std::size_t raw = log.rfind("raw");
    // The later of the last "cooked" and the last "raw" in the log tells the present state; with
    // no "raw" at all, one "cooked" is enough.
    bool terminal_cooked =
        cooked != std::string::npos && (raw == std::string::npos || raw < cooked);
    seen.push_back("mode " + std::to_string(mode) + (terminal_cooked ? " cooked" : " raw") +
                   (ran ? " after" : " before"));
    return 0;
  }
};
std::vector<std::string> shell_steps::seen;
std::string shell_steps::out_file;
FakeConsole* shell_steps::con;

class ShellTest : public PromptTest {
 protected:
  void SetUp() override {
    PromptTest::SetUp();
    ASSERT_FALSE(dir.root.empty());
    // Static members outlive a test, so the entries of the one before are dropped here.
    shell_steps::seen.clear();
    shell_steps::out_file = dir.path("out");
    shell_steps::con = &con;
    sqli_test_set_assoc(nullptr, shell_steps::hook);
    // Starts as if screen mode were on, the state the escape has to restore.
    con.state().raw = true;
  }
  void TearDown() override {
    // The hook is removed before the fixture goes, since shell_steps::con points into it.
    sqli_test_set_assoc(nullptr, nullptr);
    PromptTest::TearDown();
  }
  TempDir dir;
};

// The keys run the first command, pass an ignored "x", ask for another command with "!", run it,
// and end the last wait with RETURN.
TEST_F(ShellTest, CommandRunsOutsideScreenModeAndBangRepeats) {
  // Both commands append, so the file read back below proves their order as well as that each ran
  // once.
  std::string first = "echo one >> " + shell_steps::out_file;
  std::string second = "echo two >> " + shell_steps::out_file;
  std::vector<pw_key_event> keys = typed(first);
  keys.push_back(fake_vk(PW_VK_RETURN));
  keys.push_back(fake_char('x'));  // ignored by the wait
  keys.push_back(fake_char('!'));
  for (const pw_key_event& k : typed(second)) keys.push_back(k);
  keys.push_back(fake_vk(PW_VK_RETURN));
  keys.push_back(fake_vk(PW_VK_RETURN));
  con.state().keys.assign(keys.begin(), keys.end());
  draw(24, 0, "old bottom line");
  refresh();
  scr_shell_escape(24, 0, "Press RETURN to continue.");
  // The third entry says "after" because the first command already made the file. It is still
  // cooked: screen mode does not come back between the two commands.
  EXPECT_EQ(shell_steps::seen,
            (std::vector<std::string>{"mode 1 cooked before", "mode 2 cooked after",
                                      "mode 1 cooked after", "mode 2 cooked after"}));
  FILE* f = std::fopen(shell_steps::out_file.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[64] = {};
  std::string got;
  while (std::fgets(line, sizeof line, f) != nullptr) got += line;
  std::fclose(f);
  EXPECT_EQ(got, "one\ntwo\n");
  EXPECT_TRUE(con.state().raw);
  EXPECT_EQ(row_text(24), "");
  // The whole screen was drawn again.
  std::string log = con.log();
  // The search for the clear starts at the last "raw", so an earlier clear cannot satisfy it.
  // Without any "raw" it starts at npos and fails too.
  EXPECT_NE(log.find("CL", log.rfind("raw")), std::string::npos);
  // Each command between leaving and resuming screen mode, after a newline.
  std::size_t cooked = log.find("cooked");
  ASSERT_NE(cooked, std::string::npos);
  EXPECT_EQ(log.substr(cooked, 19), "cooked '\\x0a' flush");
}

// ENTER ends the wait and blanks the row, while "q" is passed over. An interrupt returns its own
// code, and the console still holds the message with its surrounding blanks.
TEST_F(ShellTest, WaitShowsTheMessageUntilEnter) {
  con.keys({fake_char('q'), fake_vk(PW_VK_RETURN)});
  EXPECT_EQ(scr_shell_wait(24, 0, "Press RETURN to continue.\n"), SCR_KEY_ENTER);
  EXPECT_EQ(row_text(24), "");
  con.keys({fake_char(3)});
  EXPECT_EQ(scr_shell_wait(24, 0, "Wait"), SCR_KEY_INTERRUPT);
  // The message as it stood while the keys were read.
  EXPECT_EQ(std::string(con.state().text[24], con.state().text[24] + 6), " Wait ");
  EXPECT_TRUE(con.standout(24, 0));
}

// No input, blanks alone and a letter followed by CTRL-C must all end before the mode hook is
// called, and the bottom row must be left empty.
TEST_F(ShellTest, EmptyCommandOrInterruptRunsNothing) {
  const pw_key_event enter = fake_vk(PW_VK_RETURN);
  const std::vector<pw_key_event> cases[] = {
      {enter},
      {fake_char(' '), fake_char(' '), enter},
      {fake_char('l'), fake_char(3)},
  };
  for (const std::vector<pw_key_event>& keys : cases) {
    con.state().keys.assign(keys.begin(), keys.end());
    scr_shell_escape(24, 0, "Press RETURN to continue.");
    EXPECT_TRUE(shell_steps::seen.empty());
    EXPECT_EQ(row_text(24), "");
  }
}

}  // namespace
