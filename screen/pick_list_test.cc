/*
 * Runs pick_list with queued keys and checks its return value, the answer buffer and the cells
 * left on the screen. Each call goes through the fixture, which rebuilds the name pointers,
 * replaces the key queue and empties the log, so several calls can follow one another in a test. A
 * closing interrupt makes the call return -2 and leaves the page on the screen for inspection,
 * while a closing Enter turns the position of the highlight into a name. The expected numbers
 * follow from 80 columns and, unless a test asks otherwise, 10 rows.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "screen/scr_testing.h"

namespace {

// Names of 18 bytes: "name_000_xxxxxxxxx" to "name_199_xxxxxxxxx".
std::vector<std::string> two_hundred_names() {
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) {
    char name[32];
    // At 18 bytes a column is 20 wide, so 79 / 20 gives 3 columns and 30 slots to a page. Seven
    // pages hold 30 + 6 * 28 = 198 names, so 200 need an eighth.
    std::snprintf(name, sizeof name, "name_%03d_xxxxxxxxx", i);
    names.push_back(name);
  }
  return names;
}

pw_key_event down() { return fake_vk(PW_VK_DOWN); }
pw_key_event up() { return fake_vk(PW_VK_UP); }
pw_key_event left() { return fake_vk(PW_VK_LEFT); }
pw_key_event right() { return fake_vk(PW_VK_RIGHT); }
pw_key_event enter() { return fake_vk(PW_VK_RETURN); }

// Joins the whole sequence times over, so a sequence of two keys repeated 7 times queues 14
// events.
std::vector<pw_key_event> repeat(std::vector<pw_key_event> keys, int times) {
  std::vector<pw_key_event> all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), keys.begin(), keys.end());
  return all;
}

std::vector<pw_key_event> operator+(std::vector<pw_key_event> a,
                                    const std::vector<pw_key_event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A lone "." in the answer field asks for the next page, but the field has to be finished with
// Enter first.
const std::vector<pw_key_event> next_page = {fake_char('.'), fake_vk(PW_VK_RETURN)};

class PickListTest : public ScreenTest {
 protected:
  // The list from row 5, column 1, 10 rows (or rows); the answer at (0, 10).
  int pick(const std::vector<std::string>& names, const std::vector<pw_key_event>& keys,
           const char* default_name = nullptr, int32_t answer_size = PICK_FIELD_SIZE,
           int32_t rows = 10) {
    pointers.clear();
    // The pointers refer to the caller's strings, which live until the call returns.
    for (const std::string& n : names) pointers.push_back(n.c_str());
    con.state().keys.assign(keys.begin(), keys.end());
    // Leaves old text in the buffer: the field empties it before reading a key, so it must not
    // count as a typed answer.
    std::snprintf(answer, sizeof answer, "%s", "untouched");
    con.take_log();
    return pick_list(0, 10, pointers.data(), static_cast<int32_t>(pointers.size()), answer,
                     answer_size, default_name, rows, 5, 1, 24, 0);
  }
  std::string at(int row, int col, int n) const { return text(row).substr(col, n); }
  // Looks at the attribute of one cell, so the edges of the highlight can be checked exactly.
  bool lit(int row, int col) const { return (cell(row, col) & SCR_STANDOUT) != 0; }

  std::vector<const char*> pointers;
  // Must be at least as large as any answer_size passed to pick.
  char answer[64];
};

TEST_F(PickListTest, TwoHundredNamesInThreeColumnsOverEightPages) {
  std::vector<std::string> names = two_hundred_names();
  EXPECT_EQ(pick(names, {fake_char(3)}), -2);
  // Page 1: names 0 to 28 and " ..." in the last slot.
  EXPECT_EQ(at(5, 0, 20), " name_000_xxxxxxxxx ");
  EXPECT_EQ(at(14, 0, 20), " name_009_xxxxxxxxx ");
  EXPECT_EQ(at(5, 20, 20), " name_010_xxxxxxxxx ");
  EXPECT_EQ(at(5, 40, 20), " name_020_xxxxxxxxx ");
  EXPECT_EQ(at(13, 40, 20), " name_028_xxxxxxxxx ");
  // Names 0 to 28 fill 29 of the 30 slots; the last one is kept for the dots because more pages
  // follow.
  EXPECT_EQ(at(14, 40, 20), " ...                ");
  EXPECT_TRUE(lit(5, 0));
  // The highlight is as wide as the longest name plus two: columns 0 to 19.
  EXPECT_TRUE(lit(5, 19));
  EXPECT_FALSE(lit(5, 20));
  // Page 2: " ...", names 29 to 56, " ...".
  EXPECT_EQ(pick(names, next_page + std::vector<pw_key_event>{fake_char(3)}), -2);
  EXPECT_EQ(at(5, 0, 20), " ...                ");
  EXPECT_EQ(at(6, 0, 20), " name_029_xxxxxxxxx ");
  EXPECT_EQ(at(13, 40, 20), " name_056_xxxxxxxxx ");
  EXPECT_EQ(at(14, 40, 20), " ...                ");
  EXPECT_FALSE(lit(5, 0));
  // Slot 0 holds the dots, so the highlight starts on slot 1.
  EXPECT_TRUE(lit(6, 0));
  // Page 8, the last: " ..." and the last three names.
  EXPECT_EQ(pick(names, repeat(next_page, 7) + std::vector<pw_key_event>{fake_char(3)}), -2);
  EXPECT_EQ(at(5, 0, 20), " ...                ");
  EXPECT_EQ(at(8, 0, 20), " name_199_xxxxxxxxx ");
  // The rows below are blank, so nothing of the fuller page 7 is left behind.
  EXPECT_EQ(text(9), std::string(80, ' '));
  // An eighth "." comes back to page 1.
  EXPECT_EQ(pick(names, repeat(next_page, 8) + std::vector<pw_key_event>{enter()}), 0);
  EXPECT_STREQ(answer, "name_000_xxxxxxxxx");
}

TEST_F(PickListTest, Navigation) {
  std::vector<std::string> names = two_hundred_names();
  // The chosen number is an index into names. Left from row 1 of page 2 goes to row 0 of the last
  // column, slot 20, and 28 + 20 gives 48. Left from slot 10 of that page meets the dots and lands
  // on the last name of page 1, 28.
  struct {
    const char* what;
    std::vector<pw_key_event> keys;
    int chosen;
  } cases[] = {
      {"down the column", {down(), down(), down()}, 3},
      {"right to the next column", {right()}, 10},
      {"right past the last column", {right(), right(), right()}, 1},
      {"up from the first slot", {up()}, 199},
      {"left from the first slot", {left()}, 199},
      {"left from column 0", {down(), left()}, 20},
      {"left from the last row of column 0", repeat({down()}, 9) + std::vector{left()}, 28},
      {"down onto the trailing dots", repeat({down()}, 29), 29},
      {"up onto the leading dots", next_page + std::vector{up()}, 28},
      {"left from row 1 to the last column", next_page + std::vector{left()}, 48},
      {"left onto the leading dots", next_page + repeat({down()}, 9) + std::vector{left()}, 28},
      {"down past the last slot", repeat(next_page, 7) + repeat({down()}, 3), 0},
      {"right in a single column", repeat(next_page, 7) + std::vector{right()}, 198},
      {"blank is refused in the field", {fake_char(' '), down()}, 1},
  };
  for (const auto& c : cases) {
    // The added Enter chooses whatever the keys before it have highlighted.
    EXPECT_EQ(pick(names, c.keys + std::vector{enter()}), 0) << c.what;
    EXPECT_EQ(std::string(answer), names[c.chosen]) << c.what;
  }
}

TEST_F(PickListTest, DefaultNameStartsOnItsPage) {
  std::vector<std::string> names = two_hundred_names();
  // Page 4 starts at name 85, so name 100 is in slot 16 and Down moves on to 101.
  EXPECT_EQ(pick(names, {down(), enter()}, "name_100_xxxxxxxxx"), 0);
  EXPECT_STREQ(answer, "name_101_xxxxxxxxx");
  // A default that matches no name leaves the highlight on the first one.
  EXPECT_EQ(pick(names, {enter()}, "no such name"), 0);
  EXPECT_STREQ(answer, "name_000_xxxxxxxxx");
}

TEST_F(PickListTest, TypedAnswerInterruptAndEmptyList) {
  std::vector<std::string> names = two_hundred_names();
  EXPECT_EQ(
      pick(names, {fake_char('a'), fake_char('b'), fake_vk(PW_VK_BACK), fake_char('c'), down()}),
      0);
  // Down finishes the field, and the typed text wins over the move.
  EXPECT_STREQ(answer, "ac");
  EXPECT_EQ(at(0, 10, 3), "ac ");
  EXPECT_EQ(pick(names, {down(), fake_char(3)}), -2);
  // Without names Down only rings, and Enter with an empty field has nothing to choose.
  EXPECT_EQ(pick({}, {down(), enter()}), -1);
  // A typed name is accepted even if the list is empty.
  EXPECT_EQ(pick({}, {fake_char('n'), enter()}), 0);
  EXPECT_STREQ(answer, "n");
}

TEST_F(PickListTest, FewNamesTakeEveryOtherRow) {
  EXPECT_EQ(pick({"a", "bb", "ccc", "dddd", "e", "f"}, {fake_char(3)}), -2);
  // 79 / 6 = 13 columns of 10 rows; six names take every other row.
  EXPECT_EQ(at(5, 0, 4), " a  ");
  EXPECT_EQ(at(6, 0, 4), "    ");
  EXPECT_EQ(at(7, 0, 4), " bb ");
  // Five rows go to a column, two screen rows apart: "e" is the fifth name, at 5 + 4 * 2 = 13, and
  // "f" starts the next column.
  EXPECT_EQ(at(13, 0, 6), " e    ");
  EXPECT_EQ(at(5, 6, 6), " f    ");
  EXPECT_EQ(pick({"a", "bb", "ccc", "dddd", "e", "f"}, {down(), down(), enter()}), 0);
  EXPECT_STREQ(answer, "ccc");
}

TEST_F(PickListTest, EveryOtherRowTakesHalfTheRowsWantedToAColumn) {
  struct row {
    int32_t rows;
    std::vector<std::string> names;
    int at_row, at_col;  // where the last name's slot starts
  };
  auto names = [](int n, int length) {
    std::vector<std::string> v;
    // Only the final letter differs, so finding the last name at its place can't be a match with
    // another one.
    for (int i = 0; i < n; ++i) v.push_back(std::string(length - 1, 'a') + char('a' + i));
    return v;
  };
  const std::vector<row> rows = {
      // 17 rows wanted: 8 to a column, the ninth name starts the next one.
      {17, names(9, 2), 5, 4},
      {17, names(8, 2), 19, 0},
      // 3 rows wanted and 3 columns of 24-byte names: 1 row to a column would
      // need a fourth column; the names keep to one row apart.
      {3, names(4, 24), 5, 26},
      // 1 row wanted: no row to a column; side by side.
      {1, names(2, 2), 5, 4},
  };
  for (const row& r : rows) {
    EXPECT_EQ(pick(r.names, {fake_char(3)}, nullptr, PICK_FIELD_SIZE, r.rows), -2) << r.rows;
    // The extra cell is the blank drawn before each name.
    EXPECT_EQ(at(r.at_row, r.at_col, static_cast<int>(r.names.back().size()) + 1),
              " " + r.names.back())
        << r.rows << " rows, " << r.names.size() << " names";
  }
}

TEST_F(PickListTest, MessageStaysOnTheTerminalUntilAKeyCame) {
  struct row {
    std::vector<pw_key_event> keys;
    bool still_shown;
  };
  const std::vector<row> rows = {
      {{fake_char(3)}, true},
      {{down(), fake_char(3)}, false},
      {{fake_char('x'), fake_char(3)}, false},
  };
  for (const row& r : rows) {
    draw(24, 0, " -839: The table is not in the database. ");
    // Brings the message to the console before the list is shown.
    refresh();
    EXPECT_EQ(pick({"a", "b"}, r.keys), -2);
    // Reads the console and not the window. The line is cleared in the window after a key, but the
    // console shows that only once the next key is awaited, so an interrupt as the first key
    // leaves the message visible.
    std::string shown(reinterpret_cast<const char*>(con.state().text[24]), 12);
    EXPECT_EQ(shown == " -839: The t", r.still_shown) << r.keys.size() << " keys: " << shown;
  }
}

TEST_F(PickListTest, LongNamesAreCutButChosenWhole) {
  std::string long_name = std::string(30, 'n') + "_end";
  EXPECT_EQ(pick({long_name, "short"}, {down(), enter()}), 0);
  EXPECT_STREQ(answer, "short");
  // The column is laid out for all 34 bytes, but only 26 of them are drawn; the rest stays blank.
  EXPECT_EQ(at(5, 0, 30), " " + std::string(26, 'n') + "   ");
  EXPECT_EQ(pick({long_name, "short"}, {enter()}), 0);
  EXPECT_EQ(std::string(answer), long_name);
}

TEST_F(PickListTest, NameLongerThanTheAnswerBufferIsRefused) {
  // Sixteen characters do not fit 8 bytes with the closing null, so the first Enter rings and the
  // list stays open for the next keys.
  EXPECT_EQ(pick({"much_longer_name", "short"}, {enter(), down(), enter()}, nullptr, 8), 0);
  EXPECT_STREQ(answer, "short");
  EXPECT_NE(con.log().find("BEL"), std::string::npos);
}

TEST_F(PickListTest, NameThatIsNoTextEndsTheList) {
  // In UTF-8 the byte 0xff cannot be part of a character, so drawing the second name fails.
  locale.use("en_US.utf8");
  // No key is queued, since the call returns before it reads one.
  EXPECT_EQ(pick({"good", "bad\xff"}, {}), -1);
}

}  // namespace
