/*
 * Checks the refresh against an exact console log, where @row,col is a cursor placement, quoted
 * text is what was written, and CL, SO and SE are capabilities. A typical test draws into a
 * window, refreshes and compares the log, so a superfluous write fails as well as a missing one.
 * refresh() hands over the log and empties it, which is why several tests call it once before the
 * change they are about. Some also compare curscr, which must end up equal to what the console
 * shows.
 */
#include <string>

#include "screen/scr_testing.h"

namespace {

using RefreshTest = ScreenTest;

TEST_F(RefreshTest, FirstRefreshClearsAndWritesOnlyText) {
  draw(2, 3, "hello");
  draw(4, 0, "x y");
  // The blank between x and y equals the console image, so y is a run with its own placement.
  EXPECT_EQ(refresh(), "CL @2,3 'hello' @4,0 'x' @4,2 'y' @4,3 flush");
  EXPECT_EQ(con.row(2).substr(0, 9), "   hello ");
  EXPECT_EQ(curscr->lines[2][3], stdscr->lines[2][3]);
  EXPECT_EQ(curscr->cursor_row, 4);
  EXPECT_EQ(curscr->cursor_col, 3);
  EXPECT_EQ(stdscr->first_changed[2], -1);
}

TEST_F(RefreshTest, SecondRefreshOnlyPlacesTheCursor) {
  draw(2, 3, "hello");
  refresh();
  EXPECT_EQ(refresh(), "@2,8 flush");
}

TEST_F(RefreshTest, OneChangedCellWritesOneByte) {
  for (int r = 0; r < LINES - 1; ++r) draw(r, 0, std::string(80, 'a' + r % 26).c_str());
  refresh();
  long before = con.state().bytes_written;
  draw(5, 10, "Z");
  win_move(stdscr, 0, 0);
  EXPECT_EQ(refresh(), "@5,10 'Z' @0,0 flush");
  EXPECT_EQ(con.state().bytes_written - before, 1);
}

TEST_F(RefreshTest, BottomRightCellIsNeverWritten) {
  EXPECT_EQ(draw(24, 79, "x"), 0);
  EXPECT_EQ(cell(24, 79), 0x24000078u);
  win_move(stdscr, 0, 0);
  EXPECT_EQ(refresh(), "CL @24,79 @0,0 flush");
  EXPECT_EQ(curscr->lines[24][79], SCR_BLANK);
  EXPECT_EQ(con.row(24)[79], ' ');
  EXPECT_FALSE(con.state().scrolled);
  // The window keeps the x but the console image stays blank, so the cell still counts as
  // different. Marking the row by hand lets the line refresh reach it once more and return 0.
  stdscr->first_changed[24] = 79;
  EXPECT_EQ(win_refresh_line(stdscr, 24), 0);
}

TEST_F(RefreshTest, StandoutOnlyChangeSwitchesForTheRunAndBack) {
  draw(0, 0, "SELECT");
  win_move(stdscr, 0, 0);
  refresh();
  EXPECT_EQ(win_standout_run(stdscr, 6, 1), 1);
  EXPECT_EQ(refresh(), "@0,0 SO 'SELECT' SE @0,0 flush");
  EXPECT_TRUE(con.standout(0, 5));
  EXPECT_FALSE(con.standout(0, 6));
  EXPECT_EQ(curscr->attributes, 0u);
  EXPECT_EQ(con.state().attribute, PW_ATTR_NORMAL);
}

TEST_F(RefreshTest, StandoutAtTheEndOfTheRefreshIsSwitchedOff) {
  draw(0, 0, "ab");
  win_move(stdscr, 0, 1);
  win_standout_run(stdscr, 1, 1);
  // SE comes before the final placement because the plain cell in column 2 switches standout off
  // before the run ends.
  EXPECT_EQ(refresh(), "CL @0,0 'a' SO 'b' SE @0,1 flush");
}

TEST_F(RefreshTest, ClearFlagOfTheConsoleImageRedrawsEverything) {
  draw(1, 0, "one");
  draw(3, 5, "two");
  refresh();
  curscr->clear = 1;
  EXPECT_EQ(refresh(), "CL @1,0 'one' @3,5 'two' @3,8 flush");
  EXPECT_EQ(curscr->clear, 0);
}

TEST_F(RefreshTest, ChangedRightHalfRewritesTheWholeCharacter) {
  ASSERT_NO_FATAL_FAILURE(locale.use("en_US.utf8"));
  draw(1, 0, "\xe4\xb8\xad" "b");  // U+4E2D
  refresh();
  draw(1, 0, "\xe4\xb8\xab");  // U+4E2B: the same left cell
  // The two characters differ in their third byte, which is kept in the right cell; the run found
  // there goes back to column 0.
  ASSERT_EQ(curscr->lines[1][0], cell(1, 0));
  EXPECT_EQ(refresh(), "@1,0 '\\xe4\\xb8\\xab' @1,2 flush");
  EXPECT_EQ(curscr->lines[1][1], cell(1, 1));
}

TEST_F(RefreshTest, NarrowCharactersOfThreeBytesAreWrittenWhole) {
  ASSERT_NO_FATAL_FAILURE(locale.use("en_US.utf8"));
  draw(0, 0, "\xe2\x82\xac" "1");
  refresh();
  draw(0, 0, "\xe2\x82\xa4");  // same first two bytes, another third
  EXPECT_EQ(refresh(), "@0,0 '\\xe2\\x82\\xa4' @0,1 flush");
}

TEST_F(RefreshTest, WideCharactersOfTwoBytes) {
  ASSERT_NO_FATAL_FAILURE(locale.use("xx_XX.sjis"));
  draw(0, 0, "a\x81\x41\x82\x41");
  // The cursor ends at 4: 'a' takes column 0, the first pair columns 1 and 2, the second only
  // column 3.
  EXPECT_EQ(refresh(), "CL @0,0 'a\\x81A\\x82A' @0,4 flush");
  EXPECT_EQ(curscr->lines[0][2], 0x6e000020u);
}

TEST_F(RefreshTest, TextBeyondTheChangedRangeIsCompared) {
  draw(0, 0, "abcdef");
  refresh();
  scr_window* other = win_new(LINES, COLS, 0, 0);
  ASSERT_NE(other, nullptr);
  other->clear = 0;
  win_move(other, 0, 0);
  win_addstr(other, "xy");
  EXPECT_EQ(other->last_changed[0], 79);
  other->last_changed[0] = 1;  // as if only "xy" had changed
  con.take_log();
  win_refresh(other);
  // The refresh extends the range to the last nonblank column on the console, 5, so the old cdef
  // is overwritten with blanks.
  EXPECT_EQ(con.take_log(), "@0,0 'xy    ' @0,2 flush");
  win_free(other);
}

TEST_F(RefreshTest, WindowsAwayFromTheOriginWriteAtTheirScreenPlace) {
  refresh();
  scr_window* w = win_new(3, 10, 5, 20);
  ASSERT_NE(w, nullptr);
  win_move(w, 1, 2);
  win_addstr(w, "in");
  con.take_log();
  win_refresh(w);
  // Row 5 + 1 and column 20 + 2.
  EXPECT_EQ(con.take_log(), "@6,22 'in' @6,24 flush");
  EXPECT_EQ(curscr->lines[6][22], 0x24000069u);
  win_free(w);
}

TEST_F(RefreshTest, FlashWritesTheCellsTwice) {
  draw(0, 0, "abc");
  win_move(stdscr, 0, 0);
  refresh();
  EXPECT_EQ(win_flash(stdscr, 1), 1);
  EXPECT_EQ(con.take_log(), "@0,0 'ab' @0,0 flush @0,0 'ab' @0,0 flush");
  EXPECT_EQ(cell(0, 0), 0x24000061u);
}

TEST_F(RefreshTest, RefreshWithoutScreenDoesNothing) {
  scr_window* saved = curscr;
  curscr = nullptr;
  EXPECT_EQ(win_refresh(stdscr), 1);
  curscr = saved;
  EXPECT_EQ(con.log(), "");
}

}  // namespace
