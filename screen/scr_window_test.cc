/*
 * Checks the window operations by drawing on stdscr over a fake console and comparing cell words,
 * row text, cursor and changed ranges. The first half uses one-byte text to cover adding,
 * blanking, line moves and scrolling. The second half swaps in a client locale, because the bytes
 * and columns of a character depend on it. Many tests reset the changed ranges after drawing, so
 * that what they read afterwards comes from the operation under test. The expected numbers assume
 * a screen of 25 lines and 80 columns.
 */
#include <cstring>
#include <string>

#include "screen/scr_testing.h"

namespace {

// Cell words of the characters used below.
constexpr scr_cell A_CELL = 0x24000061;        // 'a'
// The first byte is the lowest of the word and the second the next, so 0x81 0x41 reads as 4181.
constexpr scr_cell WIDE_LEFT = 0x49004181;     // 0x81 0x41: two bytes, two columns
constexpr scr_cell WIDE_RIGHT = 0x6e000020;    // its right half
constexpr scr_cell NARROW_2 = 0x29004182;      // 0x82 0x41: two bytes, one column
constexpr scr_cell HAN_LEFT = 0x4d00b8e4;      // U+4E2D in UTF-8: three bytes, two columns
// The third byte, 0xad, is kept in the right half.
constexpr scr_cell HAN_RIGHT = 0x4e0000ad;
// Holds two of the three bytes; with no right half, 0xac goes into the window's tails.
constexpr scr_cell EURO = 0x2d0082e2;          // U+20AC: three bytes, one column
const char WIDE[] = "\x81\x41";
const char HAN[] = "\xe4\xb8\xad";
const char EURO_TEXT[] = "\xe2\x82\xac";

using WindowTest = ScreenTest;

TEST_F(WindowTest, WindowsHaveTheFlagsOfTheirPlace) {
  struct {
    int rows, cols, begin_row, begin_col;
    uint32_t flags;
    uint8_t clear;
  } cases[] = {
      {25, 80, 0, 0, 14, 1}, {10, 40, 0, 40, 2, 0}, {10, 80, 15, 0, 10, 0},
      {10, 40, 0, 0, 0, 0},  {25, 80, 1, 0, 2, 1},
  };
  for (const auto& c : cases) {
    scr_window* w = win_new(c.rows, c.cols, c.begin_row, c.begin_col);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->flags, c.flags) << c.rows << "x" << c.cols << "@" << c.begin_row;
    EXPECT_EQ(w->clear, c.clear);
    EXPECT_EQ(w->lines[c.rows - 1][c.cols - 1], SCR_BLANK);
    EXPECT_EQ(w->first_changed[0], -1);
    EXPECT_EQ(w->last_changed[c.rows - 1], -1);
    win_free(w);
  }
  EXPECT_EQ(win_new(0, 80, 0, 0), nullptr);
  win_free(nullptr);
}

TEST_F(WindowTest, AddOnTheLastCellOfTheScreenStopsThere) {
  // Two characters fit in columns 78 and 79. The third has no place to go, so the result is 0
  // although the first two stay.
  EXPECT_EQ(draw(24, 78, "abc"), 0);
  EXPECT_EQ(cell(24, 78), A_CELL);
  EXPECT_EQ(cell(24, 79), 0x24000062u);
  EXPECT_EQ(stdscr->cursor_row, 24);
  EXPECT_EQ(stdscr->cursor_col, 79);
  EXPECT_EQ(text(24, 78), std::string(78, ' '));
}

TEST_F(WindowTest, AddOnTheBottomLineFailsOnceItsLastCellIsTaken) {
  draw(24, 78, "ab");
  // With column 79 of the bottom line taken, even an add at column 0 is refused and leaves its
  // cell blank. The line above has no such limit.
  EXPECT_EQ(draw(24, 0, "x"), 0);
  EXPECT_EQ(cell(24, 0), SCR_BLANK);
  EXPECT_EQ(draw(23, 0, "x"), 1);
}

TEST_F(WindowTest, NewlineOnTheLastRowClearsTheRestAndFails) {
  draw(24, 0, "xyz");
  win_move(stdscr, 24, 1);
  // The rest of the line is blanked before the newline fails for want of a next row, and the
  // cursor stays at column 1.
  EXPECT_EQ(win_addch(stdscr, "\n"), 0);
  EXPECT_EQ(text(24, 3), "x  ");
  EXPECT_EQ(stdscr->cursor_row, 24);
  EXPECT_EQ(stdscr->cursor_col, 1);
  win_move(stdscr, 3, 2);
  EXPECT_EQ(win_addch(stdscr, "\n"), 1);
  EXPECT_EQ(stdscr->cursor_row, 4);
  EXPECT_EQ(stdscr->cursor_col, 0);
}

TEST_F(WindowTest, ControlCharactersMoveTheCursor) {
  draw(0, 0, "ABCDEFGHIJ");
  win_move(stdscr, 0, 5);
  // The tab goes from column 5 to the stop at 8 and blanks the cells it passes, so F, G and H
  // disappear.
  EXPECT_EQ(win_addch(stdscr, "\t"), 1);
  EXPECT_EQ(text(0, 10), "ABCDE   IJ");
  EXPECT_EQ(stdscr->cursor_col, 8);
  EXPECT_EQ(win_addch(stdscr, "\b"), 1);
  EXPECT_EQ(stdscr->cursor_col, 7);
  EXPECT_EQ(win_addch(stdscr, "\r"), 1);
  EXPECT_EQ(stdscr->cursor_col, 0);
  // A backspace at column 0 succeeds without moving.
  EXPECT_EQ(win_addch(stdscr, "\b"), 1);
  EXPECT_EQ(stdscr->cursor_col, 0);
  // Vertical tab and form feed are stored like printable characters.
  EXPECT_EQ(win_addch(stdscr, "\f"), 1);
  EXPECT_EQ(cell(0, 0), 0x2400000cu);
}

TEST_F(WindowTest, AddReplacesTheCharacterAndMarksTheLineToItsEnd) {
  draw(2, 0, "hello");
  // Forgets the range left by the first draw; the one checked below then belongs to the single
  // replaced character.
  stdscr->first_changed[2] = stdscr->last_changed[2] = -1;
  EXPECT_EQ(draw(2, 1, "a"), 1);
  EXPECT_EQ(text(2, 6), "hallo ");
  EXPECT_EQ(stdscr->first_changed[2], 1);
  // One cell changed, but an add marks up to the last column, since it may shift the rest of the
  // line.
  EXPECT_EQ(stdscr->last_changed[2], 79);
}

TEST_F(WindowTest, PutCellRefusesBadCountsAndWidths) {
  // A cell takes at most four bytes and two columns. Count and width of 0 are accepted, and "a" is
  // then stored as an ordinary narrow character.
  EXPECT_EQ(win_put_cell(stdscr, "abcde", 5, 1), 0);
  EXPECT_EQ(win_put_cell(stdscr, "a", 1, 3), 0);
  EXPECT_EQ(win_put_cell(stdscr, "a", 0, 0), 1);
  EXPECT_EQ(cell(0, 0), A_CELL);
}

TEST_F(WindowTest, StandoutRunMayNotReachTheLastColumn) {
  draw(0, 0, "x");
  win_move(stdscr, 0, 75);
  stdscr->first_changed[0] = stdscr->last_changed[0] = -1;
  // 75 + 5 is 80, which is refused before the row is marked. From 74 the sum is 79, and the run
  // covers columns 74 to 78.
  EXPECT_EQ(win_standout_run(stdscr, 5, 1), 0);
  EXPECT_EQ(stdscr->first_changed[0], -1);
  win_move(stdscr, 0, 74);
  EXPECT_EQ(win_standout_run(stdscr, 5, 1), 1);
  for (int c = 73; c < 80; ++c)
    EXPECT_EQ((cell(0, c) & SCR_STANDOUT) != 0, c >= 74 && c <= 78) << c;
  EXPECT_EQ(stdscr->first_changed[0], 74);
  // One column past the run, because the end passed to scr_mark_changed is inclusive.
  EXPECT_EQ(stdscr->last_changed[0], 79);
  EXPECT_EQ(win_standout_run(stdscr, 5, 0), 1);
  // Taking standout off leaves exactly the plain blank, with no other bit disturbed.
  EXPECT_EQ(cell(0, 76), SCR_BLANK);
}

TEST_F(WindowTest, BlankingKeepsOrMovesTheCursorAndMarksOnlyChangedCells) {
  draw(3, 10, "abc");
  draw(6, 0, "def");
  for (int r = 0; r < LINES; ++r) stdscr->first_changed[r] = stdscr->last_changed[r] = -1;
  win_move(stdscr, 3, 11);
  // Columns 11 to 79 are blanked, but just "b" and "c" were not blank already, so the range is 11
  // to 12.
  EXPECT_EQ(win_clrtoeol(stdscr), 1);
  EXPECT_EQ(stdscr->cursor_row, 3);
  EXPECT_EQ(stdscr->cursor_col, 11);
  EXPECT_EQ(text(3, 14), "          a   ");
  EXPECT_EQ(stdscr->first_changed[3], 11);
  EXPECT_EQ(stdscr->last_changed[3], 12);
  win_move(stdscr, 5, 0);
  // Unlike win_clrtoeol, this sends the cursor to row 0, column 0. Row 5 was blank and stays
  // unmarked, row 6 is marked for its three letters, and row 3 lies above the cursor and is kept.
  EXPECT_EQ(win_clrtobot(stdscr), 1);
  EXPECT_EQ(stdscr->cursor_row, 0);
  EXPECT_EQ(stdscr->cursor_col, 0);
  EXPECT_EQ(cell(6, 1), SCR_BLANK);
  EXPECT_EQ(stdscr->first_changed[5], -1);
  EXPECT_EQ(stdscr->first_changed[6], 0);
  EXPECT_EQ(stdscr->last_changed[6], 2);
  EXPECT_EQ(cell(3, 10), A_CELL);
  win_move(stdscr, 4, 4);
  EXPECT_EQ(win_erase(stdscr), 1);
  EXPECT_EQ(cell(3, 10), SCR_BLANK);
  EXPECT_EQ(stdscr->cursor_col, 0);
  EXPECT_EQ(stdscr->clear, 1);  // still set from the screen start
}

TEST_F(WindowTest, BlankingDropsAttributes) {
  stdscr->attributes = SCR_STANDOUT;
  draw(0, 0, "ab");
  // The window's attributes go into the cell at drawing time: this is A_CELL with the standout bit
  // 0x80000 added.
  EXPECT_EQ(cell(0, 0), 0x24080061u);
  win_move(stdscr, 0, 0);
  win_clrtoeol(stdscr);
  EXPECT_EQ(cell(0, 0), SCR_BLANK);
  stdscr->attributes = 0;
}

TEST_F(WindowTest, InsertedAndDeletedLinesAreBlank) {
  // Row r starts with the letter 'A' + r, from A on row 0 to Y on row 24, so a letter tells where
  // its line came from.
  for (int r = 0; r < LINES; ++r) {
    char t[4] = {static_cast<char>('A' + r), 0};
    draw(r, 0, t);
  }
  win_move(stdscr, 2, 5);
  for (int r = 0; r < LINES; ++r) stdscr->first_changed[r] = -1;
  // Rows from the cursor down move by one: C goes from row 2 to 3 and X from 23 to 24. Row 1 lies
  // above and must stay unmarked.
  EXPECT_EQ(win_insert_line(stdscr), 1);
  EXPECT_EQ(text(1, 1), "B");
  EXPECT_EQ(text(2), std::string(80, ' '));
  EXPECT_EQ(cell(2, 40), SCR_BLANK);
  EXPECT_EQ(text(3, 1), "C");
  EXPECT_EQ(text(24, 1), "X");  // Y dropped off the bottom
  EXPECT_EQ(stdscr->first_changed[1], -1);
  EXPECT_EQ(stdscr->first_changed[2], 0);
  EXPECT_EQ(stdscr->last_changed[24], 79);
  EXPECT_EQ(stdscr->cursor_row, 2);
  EXPECT_EQ(stdscr->cursor_col, 5);
  win_move(stdscr, 0, 0);
  // B moves up to row 0, and the blank line inserted before follows it from row 2 to row 1. A new
  // blank line enters at the bottom.
  EXPECT_EQ(win_delete_line(stdscr), 1);
  EXPECT_EQ(text(0, 1), "B");
  EXPECT_EQ(text(1), std::string(80, ' '));
  EXPECT_EQ(text(24), std::string(80, ' '));
}

TEST_F(WindowTest, WindowsDoNotScrollUnlessAllowed) {
  draw(0, 0, "top");
  draw(24, 0, "end");
  EXPECT_EQ(win_scroll(stdscr), 0);
  EXPECT_EQ(text(0, 3), "top");

  stdscr->scroll_ok = 1;
  for (int r = 0; r < LINES; ++r) stdscr->first_changed[r] = -1;
  win_move(stdscr, 24, 2);
  // The cursor moves up with the text, from row 24 to 23, and "end" does the same.
  EXPECT_EQ(win_scroll(stdscr), 1);
  EXPECT_EQ(text(0, 3), "   ");
  EXPECT_EQ(text(23, 3), "end");
  EXPECT_EQ(text(24), std::string(80, ' '));
  EXPECT_EQ(stdscr->cursor_row, 23);
  EXPECT_EQ(stdscr->first_changed[0], 0);
  EXPECT_EQ(stdscr->last_changed[24], 79);

  // A newline on the last line and a character past its end scroll too.
  win_move(stdscr, 24, 0);
  // The scroll takes "end" from row 23 to 22, and the cursor finishes at the start of the freed
  // bottom line.
  EXPECT_EQ(win_addch(stdscr, "\n"), 1);
  EXPECT_EQ(text(22, 3), "end");
  EXPECT_EQ(stdscr->cursor_row, 24);
  EXPECT_EQ(stdscr->cursor_col, 0);
  win_move(stdscr, 23, 79);
  // Filling the last column of row 23 just wraps to row 24. Filling it on row 24 scrolls, which
  // lifts "q" to row 22 and "r" to row 23.
  EXPECT_EQ(win_put_cell(stdscr, "q", 1, 1), 1);
  EXPECT_EQ(stdscr->cursor_row, 24);
  win_move(stdscr, 24, 79);
  EXPECT_EQ(win_put_cell(stdscr, "r", 1, 1), 1);
  EXPECT_EQ(text(22, 80).substr(79), "q");
  EXPECT_EQ(text(23, 80).substr(79), "r");
  EXPECT_EQ(stdscr->cursor_row, 24);
  EXPECT_EQ(stdscr->cursor_col, 0);
}

TEST_F(WindowTest, ScrollingTheConsoleImageWritesANewline) {
  curscr->scroll_ok = 1;
  curscr->cursor_col = 7;
  // curscr stands for what the console shows, so scrolling it has to scroll the console as well,
  // by a newline that also brings the column back to 0.
  EXPECT_EQ(win_scroll(curscr), 1);
  EXPECT_EQ(con.take_log(), "'\\x0a'");
  EXPECT_EQ(curscr->cursor_col, 0);
}

TEST_F(WindowTest, ClearOfTheConsoleImageRedrawsStdscr) {
  draw(1, 1, "kept?");
  win_refresh(stdscr);
  con.take_log();
  // The call repaints at once, without a separate refresh, and stdscr is blanked along with the
  // console.
  EXPECT_EQ(win_clear(curscr), 1);
  EXPECT_EQ(con.take_log(), "CL @0,0 flush");
  EXPECT_EQ(cell(1, 1), SCR_BLANK);
  EXPECT_EQ(win_clear(nullptr), 1);
}

TEST_F(WindowTest, PrintwCutsATooLongTextAtACharacterBoundary) {
  ASSERT_NO_FATAL_FAILURE(locale.use("en_US.utf8"));
  std::string euros;
  for (int i = 0; i < 200; ++i) euros += EURO_TEXT;
  win_move(stdscr, 0, 0);
  EXPECT_EQ(win_printw(stdscr, "%s", euros.c_str()), 1);
  // 170 columns are two full rows of 80 and ten cells more, so the last one is column 9 of row 2.
  // One more character would take 513 bytes.
  EXPECT_EQ(cell(2, 9), EURO);   // 170 characters: 510 bytes
  EXPECT_EQ(cell(2, 10), SCR_BLANK);
  // Continues where the cut text ended, at column 10.
  EXPECT_EQ(scr_printw("%d-%s", 7, "x"), 1);
  EXPECT_EQ(text(2, 13).substr(10), "7-x");
}

// --- Characters of more than one byte ------------------------------------------

TEST_F(WindowTest, WideCharactersTakeTwoCells) {
  ASSERT_NO_FATAL_FAILURE(locale.use("xx_XX.sjis"));
  // The columns add up to 1 + 2 + 1 + 1 = 5, where the cursor ends, although the text has six
  // bytes.
  EXPECT_EQ(draw(0, 0, "a\x81\x41\x82\x41z"), 1);
  EXPECT_EQ(cell(0, 0), A_CELL);
  EXPECT_EQ(cell(0, 1), WIDE_LEFT);
  EXPECT_EQ(cell(0, 2), WIDE_RIGHT);
  EXPECT_EQ(cell(0, 3), NARROW_2);
  EXPECT_EQ(cell(0, 4), 0x2400007au);
  EXPECT_EQ(stdscr->cursor_col, 5);
  // A one-byte character of width 2 has its own right half.
  win_move(stdscr, 1, 0);
  EXPECT_EQ(win_put_cell(stdscr, "w", 1, 2), 1);
  // Differs from WIDE_RIGHT in its upper bits, although both show a blank.
  EXPECT_EQ(cell(1, 1), 0x66000020u);
}

TEST_F(WindowTest, ThreeByteCharactersKeepEveryByte) {
  ASSERT_NO_FATAL_FAILURE(locale.use("en_US.utf8"));
  std::string t = std::string(HAN) + EURO_TEXT + "a";
  EXPECT_EQ(draw(0, 0, t.c_str()), 1);
  EXPECT_EQ(cell(0, 0), HAN_LEFT);
  EXPECT_EQ(cell(0, 1), HAN_RIGHT);
  EXPECT_EQ(cell(0, 2), EURO);
  EXPECT_EQ(stdscr->tails[0][2], 0xac);
  EXPECT_EQ(cell(0, 3), A_CELL);
  unsigned char b[4];
  // The third byte comes from tails here, and from the right half for the wide character below.
  EXPECT_EQ(scr_character_bytes(stdscr, 0, 2, b), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), EURO_TEXT);
  EXPECT_EQ(scr_character_bytes(stdscr, 0, 0, b), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), HAN);
  // The tail moves with its cell.
  win_move(stdscr, 0, 0);
  // Deleting the wide character moves the line two cells left. The tail has to travel along, and
  // the old place at column 2 must be emptied, or a stale byte would stay with a blank cell.
  win_delch(stdscr);
  EXPECT_EQ(cell(0, 0), EURO);
  EXPECT_EQ(stdscr->tails[0][0], 0xac);
  EXPECT_EQ(stdscr->tails[0][2], 0);
}

TEST_F(WindowTest, NarrowOverWideClosesTheLineUp) {
  ASSERT_NO_FATAL_FAILURE(locale.use("xx_XX.sjis"));
  draw(0, 0, "a\x81\x41" "bc");
  // The cursor is put on the left half at column 1. The narrow character replaces both cells, and
  // "bc" moves one column left to fill the gap.
  EXPECT_EQ(draw(0, 2, "x"), 1);  // on the right half: the whole character goes
  EXPECT_EQ(text(0, 5), "axbc ");
  EXPECT_EQ(cell(0, 1), 0x24000078u);
}

TEST_F(WindowTest, WideOverNarrowPushesTheLineRight) {
  ASSERT_NO_FATAL_FAILURE(locale.use("xx_XX.sjis"));
  std::string row;
  for (int c = 0; c < COLS; ++c) row += static_cast<char>('A' + c % 26);
  draw(0, 0, row.c_str());
  // "B" gives way to two cells, so the text from "C" on moves one column right. The letter from
  // column 78 ends up in 79, and the one that was there drops off.
  EXPECT_EQ(draw(0, 1, WIDE), 1);
  EXPECT_EQ(cell(0, 0), 0x24000041u);
  EXPECT_EQ(cell(0, 1), WIDE_LEFT);
  EXPECT_EQ(cell(0, 2), WIDE_RIGHT);
  EXPECT_EQ(text(0, 5).substr(3), "CD");
  EXPECT_EQ(cell(0, 79), static_cast<scr_cell>(0x24000000u | ('A' + 78 % 26)));
}

TEST_F(WindowTest, CursorNeverRestsOnARightHalf) {
  ASSERT_NO_FATAL_FAILURE(locale.use("xx_XX.sjis"));
  draw(0, 0, "a\x81\x41" "b");
  EXPECT_EQ(win_move(stdscr, 0, 2), 1);
  EXPECT_EQ(stdscr->cursor_col, 1);
  EXPECT_EQ(win_move(stdscr, 0, 80), 0);
  // The raw move does not correct the position, which makes it possible to step back from a right
  // half: the step goes to the character before the wide one, column 0.
  EXPECT_EQ(win_move_raw(stdscr, 0, 2), 1);
  EXPECT_EQ(stdscr->cursor_col, 2);
  EXPECT_EQ(win_step_back(stdscr), 1);
  EXPECT_EQ(stdscr->cursor_col, 0);
  EXPECT_EQ(win_step_back(stdscr), 0);
  EXPECT_EQ(stdscr->cursor_col, 0);
  EXPECT_EQ(win_step_forward(stdscr), 1);
  EXPECT_EQ(stdscr->cursor_col, 1);
  // Steps over both halves at once, from column 1 to 3.
  EXPECT_EQ(win_step_forward(stdscr), 1);
  EXPECT_EQ(stdscr->cursor_col, 3);
  win_move(stdscr, 0, 79);
  EXPECT_EQ(win_step_forward(stdscr), 0);
}

TEST_F(WindowTest, StepForwardGoesByWidthNotByteCount) {
  ASSERT_NO_FATAL_FAILURE(locale.use("en_US.utf8"));
  // Two bytes in UTF-8 but one column wide, so a step by byte count would end at column 2.
  draw(0, 0, "\xc3\xa9" "a");
  win_move(stdscr, 0, 0);
  EXPECT_EQ(win_step_forward(stdscr), 1);
  EXPECT_EQ(stdscr->cursor_col, 1);
}

TEST_F(WindowTest, WideCharactersAreRefusedWhereTheyDoNotFit) {
  ASSERT_NO_FATAL_FAILURE(locale.use("xx_XX.sjis"));
  win_move(stdscr, 0, 79);
  // Column 79 has no neighbour for the right half.
  EXPECT_EQ(win_put_cell(stdscr, WIDE, 2, 2), 0);
  EXPECT_EQ(cell(0, 79), SCR_BLANK);
  draw(1, 0, "a\x81\x41");
  win_move(stdscr, 1, 0);
  // win_put_cell writes in place and does not shift the line. A wide character over "a" would
  // overwrite the left half in column 1 and leave its right half alone.
  EXPECT_EQ(win_put_cell(stdscr, WIDE, 2, 2), 0);  // over the next one's left half
  EXPECT_EQ(cell(1, 0), A_CELL);
  // Over a wide character it fits.
  win_move(stdscr, 1, 1);
  EXPECT_EQ(win_put_cell(stdscr, "\x81\x42", 2, 2), 1);
  EXPECT_EQ(cell(1, 1), 0x49004281u);
  // A narrow one over a wide one blanks the right half.
  win_move(stdscr, 1, 1);
  // The freed cell turns blank and the line is not closed up, in contrast to adding a narrow
  // character over a wide one.
  EXPECT_EQ(win_put_cell(stdscr, "n", 1, 1), 1);
  EXPECT_EQ(cell(1, 2), SCR_BLANK);
}

TEST_F(WindowTest, DeleteTakesTheWholeCharacter) {
  ASSERT_NO_FATAL_FAILURE(locale.use("xx_XX.sjis"));
  draw(0, 0, "a\x81\x41\x82\x41" "b");
  win_move(stdscr, 0, 2);
  // The move to column 2 ended on the left half at 1. Both halves go, and the next character moves
  // from column 3 to 1.
  EXPECT_EQ(win_delch(stdscr), 1);
  EXPECT_EQ(cell(0, 1), NARROW_2);
  EXPECT_EQ(cell(0, 2), 0x24000062u);
  EXPECT_EQ(win_delch(stdscr), 1);
  EXPECT_EQ(text(0, 3), "ab ");
  // The last cell keeps the attributes of the line's end.
  stdscr->lines[2][79] |= SCR_STANDOUT;
  win_move(stdscr, 2, 0);
  win_delch(stdscr);
  EXPECT_EQ(cell(2, 79), SCR_BLANK | SCR_STANDOUT);
}

TEST_F(WindowTest, InsertGathersACharacterByteByByte) {
  ASSERT_NO_FATAL_FAILURE(locale.use("xx_XX.sjis"));
  draw(0, 0, "ab");
  win_move(stdscr, 0, 1);
  // The first byte of a pair is held in the pending buffer and reported as success, with the line
  // unchanged until the second arrives.
  EXPECT_EQ(win_insch(stdscr, 0x81), 1);
  EXPECT_EQ(scr_mbbuf_count(), 1);
  EXPECT_EQ(text(0, 3), "ab ");
  EXPECT_EQ(win_insch(stdscr, 0x41), 1);
  EXPECT_EQ(scr_mbbuf_count(), 0);
  EXPECT_EQ(cell(0, 0), A_CELL);
  EXPECT_EQ(cell(0, 1), WIDE_LEFT);
  // The low bytes are zero here, where a wide character drawn with win_addstr has a blank.
  EXPECT_EQ(cell(0, 2), 0x6e000000u);  // no third and fourth byte
  EXPECT_EQ(cell(0, 3), 0x24000062u);
  EXPECT_EQ(stdscr->cursor_col, 1);
  // Inserting leaves the cursor in place, so "z" lands in front of the wide character and pushes
  // it to column 2.
  EXPECT_EQ(win_insch(stdscr, 'z'), 1);
  EXPECT_EQ(cell(0, 1), 0x2400007au);
  EXPECT_EQ(cell(0, 2), WIDE_LEFT);
  EXPECT_EQ(cell(0, 4), 0x24000062u);
}

TEST_F(WindowTest, InsertDropsFourBytesThatAreNoCharacter) {
  ASSERT_NO_FATAL_FAILURE(locale.use("en_US.utf8"));
  // 0xf0 starts a four-byte character in UTF-8, so the bytes are collected up to the fourth before
  // they are given up. The buffer must then be empty, or the next insert would begin with
  // leftovers.
  EXPECT_EQ(win_insch(stdscr, 0xf0), 1);
  EXPECT_EQ(win_insch(stdscr, 'a'), 1);
  EXPECT_EQ(win_insch(stdscr, 'b'), 1);
  EXPECT_EQ(win_insch(stdscr, 'c'), 0);
  EXPECT_EQ(scr_mbbuf_count(), 0);
  EXPECT_EQ(cell(0, 0), SCR_BLANK);
}

TEST_F(WindowTest, InsertCutsACharacterOffAtTheLineEnd) {
  ASSERT_NO_FATAL_FAILURE(locale.use("xx_XX.sjis"));
  win_move(stdscr, 0, 78);
  ASSERT_EQ(win_put_cell(stdscr, WIDE, 2, 2), 1);  // columns 78 and 79
  win_move(stdscr, 0, 0);
  // The shift by one would leave the left half in column 79 without its partner, so that cell is
  // blanked instead.
  EXPECT_EQ(win_insch_cell(stdscr, "x", 1, 1), 1);
  EXPECT_EQ(cell(0, 0), 0x24000078u);
  EXPECT_EQ(cell(0, 79), SCR_BLANK);  // its right half fell off the line
}

TEST_F(WindowTest, PendingBufferHoldsFourBytes) {
  for (unsigned char b : {1, 2, 3, 4}) EXPECT_EQ(scr_mbbuf_add(b), 1);
  // A fifth byte is refused and the four already held stay as they were.
  EXPECT_EQ(scr_mbbuf_add(5), 0);
  unsigned char out[4];
  EXPECT_EQ(scr_mbbuf_copy(out), 4);
  EXPECT_EQ(out[3], 4);
  scr_mbbuf_reset();
  EXPECT_EQ(scr_mbbuf_count(), 0);
}

}  // namespace
