/*
 * Runs the help pager, viewer and window swap against a fake console, with help texts built from a
 * source string. The fixture installs one shared help ring, and each test that needs texts runs
 * inside the message tree that holds them. Tests open a text and page through it directly, or
 * queue keys and let the menu loops consume them, then compare rows, standout and return codes.
 * The pager, the hook and the menu layout keep global state, so tests clear at_end before paging
 * and TearDown resets the hook and menus.
 */
#include <cstring>
#include <string>
#include <vector>

#include "screen/scr_testing.h"

namespace {

// Four texts: 30 numbered lines for paging, a page break, a line of 100 digits for wrapping, and
// one that fits on a single page.
std::string help_source() {
  std::string s = "@48001 kind=help\n";
  for (int i = 1; i <= 30; ++i)
    s += "line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
  // The source holds a backslash and an f, not a form feed byte; the page break appears once the
  // source is compiled.
  s += "@48002 kind=help\nfirst page\n\\fsecond page\n";
  std::string digits;
  for (int i = 0; i < 100; ++i) digits += static_cast<char>('0' + i % 10);
  s += "@48003 kind=help\n" + digits + "\ntail\n";
  s += "@48004 kind=help\nA short help text.\n";
  return s;
}

// The numbers 1 and 2 must match the viewer's ITEM_NEXT_PAGE and ITEM_END.
menu_item help_items[] = {
    {'S', 0, "Screen", "Shows the next page.", 1},
    {'R', 0, "Resume", "Ends help.", 2},
    {-1, 0, nullptr, nullptr, 0},
};
ring_menu help_ring = {"HELP", nullptr, help_items, 0};

class HelpTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    help_set_menu(&help_ring);
  }
  void TearDown() override {
    help_set_menu(nullptr);
    help_set_hook(nullptr);
    // The layout may still point at items that were local to a test.
    menu_state = menu_layout{"", "", 0, nullptr, nullptr, nullptr, false};
    ScreenTest::TearDown();
  }
  std::string line_name(int i) {
    return "line " + std::string(i < 10 ? "0" : "") + std::to_string(i);
  }

  message_tree tree{help_source()};
};

TEST_F(HelpTest, PagesOfTwentyOneLinesThenTheEndMessage) {
  tree.run([&] {
    ASSERT_EQ(help_open(48001), 0);
    help_text.at_end = false;
    ASSERT_EQ(help_next_page(), 0);
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(row_text(3 + i), line_name(i));
    EXPECT_FALSE(help_text.at_end);
    ASSERT_EQ(help_next_page(), 0);
    for (int i = 22; i <= 30; ++i) EXPECT_EQ(row_text(i - 18), line_name(i));
    EXPECT_EQ(row_text(13), "");
    EXPECT_TRUE(help_text.at_end);
    EXPECT_EQ(row_text(24), " End of help text.");
    // The message has 18 characters with its leading blank; the standout runs one column further.
    EXPECT_EQ(standout_mask(24), std::string(19, 'S'));
    // Another page starts the text again.
    ASSERT_EQ(help_next_page(), 0);
    EXPECT_EQ(row_text(4), line_name(1));
  });
}

TEST_F(HelpTest, FormFeedEndsThePage) {
  tree.run([&] {
    ASSERT_EQ(help_open(48002), 0);
    help_text.at_end = false;
    ASSERT_EQ(help_next_page(), 0);
    EXPECT_EQ(row_text(4), "first page");
    EXPECT_EQ(row_text(5), "");
    EXPECT_FALSE(help_text.at_end);
    ASSERT_EQ(help_next_page(), 0);
    EXPECT_EQ(row_text(4), "second page");
  });
}

TEST_F(HelpTest, LongLinesWrapAtColumn79) {
  tree.run([&] {
    ASSERT_EQ(help_open(48003), 0);
    help_text.at_end = false;
    // Three rows take exactly 79 digits, the other 21, and the tail. The page ends by its row
    // count, before the end of the text is read.
    ASSERT_EQ(help_show_page(0, 4, 3), 0);
    std::string digits;
    for (int i = 0; i < 100; ++i) digits += static_cast<char>('0' + i % 10);
    EXPECT_EQ(text(4), digits.substr(0, 79) + " ");
    EXPECT_EQ(row_text(5), digits.substr(79));
    EXPECT_EQ(row_text(6), "tail");
  });
}

TEST_F(HelpTest, TheViewerEndsWithItsSecondItem) {
  tree.run([&] {
    help_set_number(48001);
    EXPECT_EQ(help_items[0].help, 48001);
    // Enter shows page 2, "S" at the end shows nothing, Enter on "Resume" ends.
    con.keys({fake_vk(PW_VK_RETURN), fake_char('s'), fake_vk(PW_VK_RETURN)});
    EXPECT_EQ(help_menu(48001), 0);
    EXPECT_EQ(row_text(0), "HELP:   Screen  Resume");
    // The title takes 7 columns and "Screen" with its blanks 8, so the standout of "Resume" starts
    // at column 15.
    EXPECT_EQ(standout_mask(0), "...............SSSSSSSS");
    EXPECT_EQ(row_text(1), "Ends help.");
    EXPECT_EQ(text(3), std::string(79, '-') + " ");
    EXPECT_EQ(row_text(4), line_name(22));
    EXPECT_EQ(row_text(24), " End of help text.");
    // The viewer puts the number back after each choice.
    EXPECT_EQ(help_number, 48001);
  });
}

TEST_F(HelpTest, MissingTextShowsItsNumber) {
  tree.run([&] {
    EXPECT_EQ(help_open(48999), -1000);
    EXPECT_EQ(row_text(24), " No help text was found for help number 48999.");
    // 46 characters of text and one more column of standout.
    EXPECT_EQ(standout_mask(24).size(), 47u);
  });
}

TEST_F(HelpTest, HelpInsideHelpIsRefused) {
  tree.run([&] {
    // Static because the hook is a plain function pointer, so its lambda can't capture anything.
    static int nested;
    static std::string bottom;
    help_set_hook([](int32_t, int32_t) {
      // The outer call is still active here, so this one is refused. Its message must be read
      // inside the hook, because help_show clears the help window afterwards.
      nested = help_show();
      std::string s(80, ' ');
      for (int c = 0; c < 80; ++c) s[c] = static_cast<char>(stdscr->lines[24][c] & SCR_BYTE1);
      bottom = s.substr(0, s.find_last_not_of(' ') + 1);
      return 0;
    });
    EXPECT_EQ(help_show(), 0);
    EXPECT_EQ(nested, -1001);
    EXPECT_EQ(bottom, " Help is already being shown.");
    // CTRL_W in the viewer's own key wait rings and changes nothing.
    help_set_hook(nullptr);
    help_set_number(48004);
    // Text 48004 ends on its first page, so "Resume" is already current and one Enter leaves.
    con.keys({fake_char(23), fake_vk(PW_VK_RETURN)});
    con.take_log();
    EXPECT_EQ(help_show(), 0);
    EXPECT_NE(con.take_log().find("BEL"), std::string::npos);
  });
}

// Everything the caller shows and keeps, to compare before and after help.
struct screen_picture {
  std::vector<std::vector<scr_cell>> cells;
  std::vector<std::vector<uint16_t>> tails;
  int16_t row, col;
  std::vector<std::string> console;
  std::vector<std::vector<bool>> console_standout;
  menu_layout menu;

  screen_picture(const FakeConsole& con)
      : row(stdscr->cursor_row), col(stdscr->cursor_col), menu(menu_state) {
    for (int r = 0; r < LINES; ++r) {
      // The cells are copied, so later drawing can't change the picture.
      cells.emplace_back(stdscr->lines[r], stdscr->lines[r] + COLS);
      tails.emplace_back(stdscr->tails[r], stdscr->tails[r] + COLS);
      console.push_back(con.row(r));
      std::vector<bool> so;
      for (int c = 0; c < COLS; ++c) so.push_back(con.standout(r, c));
      console_standout.push_back(so);
    }
  }
  bool operator==(const screen_picture& o) const {
    // The layouts are compared as bytes: the title parts must be the same pointers, not just equal
    // text.
    return cells == o.cells && tails == o.tails && row == o.row && col == o.col &&
           console == o.console && console_standout == o.console_standout &&
           std::memcmp(&menu, &o.menu, sizeof menu) == 0;
  }
};

TEST_F(HelpTest, LeavingHelpRestoresTheCallersScreen) {
  tree.run([&] {
    menu_item items[] = {
        {'N', 48001, "New", "Makes a new statement.", 1},
        {'R', 48999, "Run", "Runs the statement.", 2},
        {-1, 0, nullptr, nullptr, 0},
    };
    ring_menu caller = {"QUERY", nullptr, items, 0};
    menu_set_title_suffix(" work");
    menu_set_current(&caller, -1);
    draw(5, 0, "SELECT * FROM orders");
    draw(24, 2, "a message");
    win_move(stdscr, 24, 2);
    win_standout_run(stdscr, 9, 1);
    ASSERT_EQ(menu_draw(&caller), 0);
    // The picture includes the cursor, so it is put where menu_get_choice rests it: column 11,
    // right after "QUERY work:".
    win_move(stdscr, 0, menu_rest_column(&caller));
    win_refresh(stdscr);
    screen_picture before(con);
    struct {
      const char* what;
      std::vector<pw_key_event> keys;
      const char* shown;  // by the help screen
    } cases[] = {
        {"two pages of help",
         {fake_char('?'), fake_vk(PW_VK_RETURN), fake_vk(PW_VK_RETURN)},
         "@4,0 'line' @4,5 '01'"},
        {"a missing text",
         {fake_vk(PW_VK_RIGHT), fake_char('?'), fake_vk(PW_VK_LEFT)},
         "No help text was found for help number 48999."},
        {"CTRL_W",
         {fake_char(23), fake_char('r'), fake_vk(PW_VK_RETURN)},
         "@24,0 'line' @24,5 '21'"},
    };
    for (const auto& c : cases) {
      std::vector<pw_key_event> keys = c.keys;
      keys.push_back(fake_vk(PW_VK_RETURN));  // the caller's choice
      con.state().keys.assign(keys.begin(), keys.end());
      int32_t chosen = 0;
      // Emptied so that the search below finds just what this case drew.
      con.take_log();
      EXPECT_EQ(menu_get_choice(&caller, &chosen), 1) << c.what;
      EXPECT_NE(con.log().find(c.shown), std::string::npos) << c.what;
      win_move(stdscr, 0, menu_rest_column(&caller));
      win_refresh(stdscr);
      EXPECT_TRUE(screen_picture(con) == before) << c.what;
      EXPECT_EQ(row_text(0), "QUERY work:   New  Run") << c.what;
      EXPECT_EQ(con.row(24).substr(0, 11), "  a message") << c.what;
    }
  });
}

TEST_F(HelpTest, CharactersAreReadWholeAndPushedBack) {
  locale.use("en_US.utf8");
  struct source {
    const char* bytes;
    std::size_t at;
  };
  // The cast keeps bytes such as E4 positive; help_read_char takes a negative value for the end of
  // the file.
  auto reader = [](void* arg) -> int {
    source* s = static_cast<source*>(arg);
    return static_cast<unsigned char>(s->bytes[s->at++]);
  };
  // One three-byte character, an "a", and the first byte of a two-byte character cut off by the
  // end.
  source s{
      "\xe4\xb8\xad"
      "a\xc3\x00",
      0};
  help_unread_reset();
  help_char c{};
  EXPECT_EQ(help_read_char(client_locale, &c, reader, &s), 0);
  EXPECT_EQ(c.length, 3);
  EXPECT_EQ(std::memcmp(c.bytes, "\xe4\xb8\xad", 3), 0);
  EXPECT_EQ(help_unread(c.bytes, c.length), 0);
  help_char again{};
  // Served from the ring without calling the reader, so the next read still gets the "a".
  EXPECT_EQ(help_read_char(client_locale, &again, reader, &s), 0);
  EXPECT_EQ(again.length, 3);
  EXPECT_EQ(help_read_char(client_locale, &c, reader, &s), 0);
  EXPECT_EQ(c.bytes[0], 'a');
  // The text's end inside a character: a bad character, then the end.
  EXPECT_EQ(help_read_char(client_locale, &c, reader, &s), 1);
  EXPECT_EQ(help_read_char(client_locale, &c, reader, &s), 0);
  EXPECT_EQ(c.bytes[0], 0);
  // Five characters fill the ring.
  const unsigned char x = 'x';
  for (int i = 0; i < 5; ++i) EXPECT_EQ(help_unread(&x, 1), 0);
  EXPECT_EQ(help_unread(&x, 1), 1);
  // The ring is global and would hand its five characters to the next reader.
  help_unread_reset();
}

}  // namespace
