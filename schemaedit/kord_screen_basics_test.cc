// The editor's field input, menu choices, message line, notice, progress
// and header lines, standout rows and the deletion of a row.
#include <cstring>
#include <string>
#include <vector>

#include "schemaedit/kord_screen_testing.h"

namespace {

pw_key_event enter() { return fake_vk(PW_VK_RETURN); }
// Character 3 is Ctrl-C. The input field and the menus answer it with SCR_KEY_INTERRUPT, while
// another control character, such as the 5 in the table below, is refused with a bell.
pw_key_event interrupt() { return fake_char(3); }
pw_key_event backspace() { return fake_vk(PW_VK_BACK); }

using input_screen = kord_screen_test;

// Each row feeds keys to a field at row 0, column 10 and checks four things: the returned key, the
// buffer, the bells and the text on the screen. An interrupt or an arrow ends the input but leaves
// the text typed so far in the buffer. In the "full" row, size 3 holds two bytes and the NUL, so
// the third letter only rings the bell.
TEST_F(input_screen, FieldInputTable) {
  struct row {
    const char* name;
    std::vector<pw_key_event> keys;
    int32_t size;
    int32_t result;
    const char* text;
    int bells;
  } rows[] = {
      {"typed", {fake_char('a'), fake_char('B'), enter()}, 19, 13, "aB", 0},
      {"blank refused", {fake_char('a'), fake_char(' '), fake_char('b'), enter()}, 19, 13, "ab", 1},
      {"backspace on empty", {backspace(), fake_char('x'), enter()}, 19, 13, "x", 1},
      {"backspace", {fake_char('x'), fake_char('y'), backspace(), enter()}, 19, 13, "x", 0},
      {"full", {fake_char('a'), fake_char('b'), fake_char('c'), enter()}, 3, 13, "ab", 1},
      {"interrupt", {fake_char('a'), interrupt()}, 19, SCR_KEY_INTERRUPT, "a", 0},
      {"arrow", {fake_char('a'), fake_vk(PW_VK_UP)}, 19, SCR_KEY_UP, "a", 0},
      {"right", {fake_vk(PW_VK_RIGHT)}, 19, SCR_KEY_RIGHT, "", 0},
      {"control key", {fake_char(5), enter()}, 19, 13, "", 1},
  };
  for (const row& r : rows) {
    con.state().keys.clear();
    feed(r.keys);
    char buffer[32];
    // Filling the buffer with 'z' exposes a missing NUL or an empty text that was not stored,
    // because the string comparison would then read on into the filler.
    std::memset(buffer, 'z', sizeof buffer);
    // Output from before the call is dropped here, so the bells counted below are those of this
    // input alone.
    con.take_log();
    EXPECT_EQ(kord_input_field(0, 10, buffer, r.size), r.result) << r.name;
    EXPECT_STREQ(buffer, r.text) << r.name;
    EXPECT_EQ(bells(con.take_log()), r.bells) << r.name;
    std::string shown = row_text(0);
    EXPECT_EQ(shown.size() > 10 ? shown.substr(10) : "", r.text) << r.name;
  }
}

// The size limit counts bytes, but a character is never split. With size 3 there is room for two
// bytes: the two-byte character fits and the 'a' after it does not, while after an 'a' only one
// byte is left and the whole character is refused. With size 4 both fit, and one backspace removes
// both bytes of the character.
TEST_F(input_screen, AMultibyteCharacterIsTakenWholeOrNotAtAll) {
  locale.use("en_US.utf8");
  struct row {
    int32_t size;
    std::vector<pw_key_event> keys;
    const char* text;
  } rows[] = {
      {3, {fake_char('\xc3'), fake_char('\xa9'), fake_char('a'), enter()}, "\xc3\xa9"},
      {3, {fake_char('a'), fake_char('\xc3'), fake_char('\xa9'), enter()}, "a"},
      {4, {fake_char('a'), fake_char('\xc3'), fake_char('\xa9'), backspace(), enter()}, "a"},
  };
  for (const row& r : rows) {
    con.state().keys.clear();
    feed(r.keys);
    char buffer[8];
    EXPECT_EQ(kord_input_field(2, 0, buffer, r.size), 13);
    EXPECT_STREQ(buffer, r.text);
  }
}

// The two-byte character here is also two columns wide, unlike the one in the test above. The
// first backspace leaves both of its bytes in the buffer, and only the second removes them,
// together.
TEST_F(input_screen, AWideCharacterTakesTwoBackspaces) {
  locale.use("xx_XX.sjis");
  char buffer[8];
  feed({fake_char('a'), fake_char('\x81'), fake_char('\x40'), backspace(), enter()});
  EXPECT_EQ(kord_input_field(2, 0, buffer, sizeof buffer), 13);
  EXPECT_STREQ(buffer, "a\x81\x40");
  feed({fake_char('a'), fake_char('\x81'), fake_char('\x40'), backspace(), backspace(), enter()});
  EXPECT_EQ(kord_input_field(2, 0, buffer, sizeof buffer), 13);
  EXPECT_STREQ(buffer, "a");
}

// A message stays on the bottom line until the user reacts. The Enter that ends this empty input
// is also the first key, and that is enough to clear it.
TEST_F(input_screen, TheFirstKeyClearsTheMessageLines) {
  show_bottom_line("old message");
  EXPECT_EQ(row_text(LINES - 1).find("old message") != std::string::npos, true);
  feed({enter()});
  char buffer[4];
  kord_input_field(0, 0, buffer, sizeof buffer);
  EXPECT_EQ(row_text(LINES - 1), "");
}

TEST_F(input_screen, MenuChoicesAndConfirmation) {
  struct row {
    pw_key_event key;
    int32_t choice;
    int32_t confirmed;
  } rows[] = {
      {fake_char('y'), 1, 1}, {fake_char('n'), 2, 0}, {enter(), 1, 1},
      {interrupt(), SCR_KEY_INTERRUPT, 0},
  };
  // Enter takes the current item, so the menu is reset on each pass; otherwise the item chosen by
  // the row before could decide the answer. An interrupt chooses nothing, yet the item number is
  // still filled in with the current item, 1. The same key is fed twice, once for the plain choice
  // and once for the confirmation, where everything but item 1 counts as no.
  for (const row& r : rows) {
    menu_set_current(kord_menu("_undelcomms"), -1);
    feed({r.key});
    int32_t item = -1;
    EXPECT_EQ(kord_menu_choice("_undelcomms", &item), r.choice);
    EXPECT_EQ(item, r.choice == SCR_KEY_INTERRUPT ? 1 : r.choice);
    feed({r.key});
    EXPECT_EQ(kord_confirm_remove(), r.confirmed);
  }
  EXPECT_NE(row_text(0).find("REMOVE"), std::string::npos);
  // A screen menu answers the arrows through its control-key items.
  feed({fake_vk(PW_VK_DOWN)});
  int32_t item = 0;
  menu_set_current(kord_menu("_uniqcomms"), -1);
  EXPECT_EQ(kord_menu_choice("_uniqcomms", &item), SCR_KEY_DOWN);
  EXPECT_EQ(item, 1);
  // A menu that is not loaded answers like the interrupt key without reading any input, so no key
  // is fed for this call.
  EXPECT_EQ(kord_menu_choice("_nosuchcomms", &item), SCR_KEY_INTERRUPT);
}

// The sign of the number decides the form: a negative one is shown with its digits and a colon
// before the text, a positive one as the text alone. The argument and the status go into the text
// where it has a place for them, and are dropped where it has none, as with 47086. The number
// comes back with its sign unchanged.
TEST_F(input_screen, MessageLineTexts) {
  struct row {
    int32_t number;
    const char* argument;
    int32_t status;
    const char* shown;
  } rows[] = {
      {-47057, "32", 0, " 47057: The length must be a number from 1 to 32."},
      {-47065, "c1", -100, " 47065: The index on column c1 could not be created (error -100)."},
      {47090, "32767", 0, " The row size would be above the limit of 32767 bytes."},
      {47086, "ignored", 0, " There is no row to modify."},
      {-47107, nullptr, 0, " 47107: Only one fragment change can be made in one session."},
      // A text argument where the text takes a number is shown in its place.
      {47069, "abc", 0, " An indexed CHAR column can be at most abc characters long."},
  };
  // The tool's message line, from the second column.
  for (const row& r : rows) {
    EXPECT_EQ(kord_error(r.number, r.argument, r.status), r.number);
    EXPECT_EQ(row_text(LINES - 1), r.shown) << r.number;
    EXPECT_EQ(session.last_code, r.number);
  }
}

// The 'x' in the first row does not end the notice; the Enter after it does. The key that ended it
// is returned, and kord_modify uses that to move on from a field that does not apply.
TEST_F(input_screen, NoticeWaitsForEnterAnArrowOrTheInterrupt) {
  struct row {
    std::vector<pw_key_event> keys;
    int32_t result;
  } rows[] = {
      {{fake_char('x'), enter()}, 13},
      {{fake_vk(PW_VK_LEFT)}, SCR_KEY_LEFT},
      {{interrupt()}, SCR_KEY_INTERRUPT},
  };
  for (const row& r : rows) {
    feed(r.keys);
    EXPECT_EQ(kord_notice(47063, 48055), r.result);
    EXPECT_EQ(row_text(0), "NOTICE");
    EXPECT_EQ(row_text(1), "This field does not apply to the column.");
  }
}

// The lead is the same text 47067 that kord_add puts before menu titles, so prompts and menus read
// alike while a row is added. The typed name follows the first prompt line directly.
TEST_F(input_screen, PromptFieldShowsTheLeadAndReadsAfterTheFirstLine) {
  feed({fake_char('c'), fake_char('1'), enter()});
  char name[19];
  EXPECT_EQ(kord_prompt_field(47060, 48033, kord_text(47067), name, sizeof name), 13);
  EXPECT_STREQ(name, "c1");
  EXPECT_EQ(row_text(0), "ADD COLUMN NAME >>c1");
  EXPECT_EQ(row_text(1), "Enter the name of the column.");
}

// The text and the wait text share 78 columns. A long text is cut to 78 less the length of the
// wait text, so the wait text is always shown in full.
TEST_F(input_screen, ProgressLineFitsItsWaitText) {
  std::string wait = kord_text(47030);
  kord_progress_message("Creating the table");
  EXPECT_EQ(row_text(KORD_PROGRESS_ROW), "Creating the table" + wait);
  std::string longer(100, 'x');
  kord_progress_message(longer.c_str());
  EXPECT_EQ(row_text(KORD_PROGRESS_ROW), std::string(78 - wait.size(), 'x') + wait);
}

// The names get at most 18 bytes. "stores12345@server1" has 19, so it becomes "..." and its last
// 15 bytes, which keeps the server's end of the text readable.
TEST_F(input_screen, HeaderLineNamesOf18And19Bytes) {
  struct row {
    const char* database;
    const char* server;
    int32_t page;
    const char* names;
  } rows[] = {
      {"stores1234", "server1", 1, " stores1234@server1 "},     // 18 bytes
      {"stores12345", "server1", 2, " ...es12345@server1 "},      // 19 bytes
  };
  for (const row& r : rows) {
    kord_database_name = r.database;
    kord_server_name = r.server;
    kord_header_line(r.page, 3);
    // The page part takes 23 columns and the names with their blanks 20, which makes 43. Five
    // dashes fill up to column 48, the 15 columns of the title reach 63, and dashes fill the rest
    // up to 79.
    std::string expected = "-----Page " + std::to_string(r.page) + " of 3-------" + r.names;
    expected += std::string(48 - expected.size(), '-') + " SCHEMA EDITOR ";
    expected += std::string(79 - expected.size(), '-');
    EXPECT_EQ(row_text(KORD_HEADER_ROW), expected) << r.database;
  }
  // Page 0 of 0 leaves out the page text: dashes fill its 23 columns, so the names still begin in
  // the same place.
  kord_header_line(0, 0);
  EXPECT_EQ(row_text(KORD_HEADER_ROW).substr(0, 24), std::string(23, '-') + " ");
  kord_database_name = kord_server_name = "";
}

// Two adjoining fields of 22 and 38 columns make a row 60 columns wide. The entry numbered -1 ends
// the list, and code that walks the fields relies on it.
struct row_screen : kord_screen_test {
  void SetUp() override {
    kord_screen_test::SetUp();
    kord_set_kind(KORD_CHECKS);
    kord_screen& s = kord_screens[KORD_CHECKS];
    s.fields[0] = {0, "Name", 0, 22};
    s.fields[1] = {1, "Text", 22, 38};
    s.fields[2] = {-1, nullptr, 0, 0};
    s.current_field = &s.fields[0];
  }
};

// Row standout covers both fields, 60 columns, whereas the field highlight covers the 22 columns
// of the current field. Both work on the row in cursor_row.
TEST_F(row_screen, StandoutCoversTheRowsFields) {
  add_nodes(1);
  kord_screens[KORD_CHECKS].cursor_row = 9;
  kord_row_standout(1);
  EXPECT_EQ(standout_mask(9), std::string(60, 'S'));
  kord_row_standout(0);
  EXPECT_EQ(standout_mask(9), "");
  kord_highlight_field(1);
  EXPECT_EQ(standout_mask(9), std::string(22, 'S'));
}

// With n1 on row 7 and n17 on LINES - 2, a page shows 17 of the 20 nodes. Deleting n2 on row 8
// moves n3 up to it and brings n18 in at the bottom, while the message line below must not move.
// The node after the deleted one becomes current, and its index, counted from 1, is 2.
TEST_F(row_screen, DeletingARowPullsTheRowsBelowUp) {
  add_nodes(20);
  kord_screen& s = kord_screens[KORD_CHECKS];
  kord_draw_page();
  EXPECT_EQ(row_text(7), " n1");
  EXPECT_EQ(row_text(LINES - 2), " n17");
  show_bottom_line("message");
  s.current = s.first->next;
  s.cursor_row = 8;
  EXPECT_EQ(kord_delete_current_row(), 0);
  EXPECT_EQ(row_text(8), " n3");
  EXPECT_EQ(row_text(LINES - 2), " n18");  // drawn from the node that scrolled in
  EXPECT_EQ(row_text(LINES - 1), " message");
  EXPECT_EQ(kord_node_index(s.current), 2);
  int count = 0;
  for (kord_list_node* n = s.first; n; n = n->next) ++count;
  EXPECT_EQ(count, 19);
  // The last row leaves an empty row behind.
  s.current = s.last;
  s.cursor_row = 7;
  EXPECT_EQ(kord_delete_current_row(), 0);
  EXPECT_EQ(s.current, nullptr);
  EXPECT_EQ(row_text(7), " n3");
}

}  // namespace
