/*
 * Checks the three screen dump files byte by byte. A test points the environment variables at
 * files in a temporary directory, draws on stdscr and refreshes, because the dump reads curscr,
 * the image of what was sent to the console. It then calls scr_dump and compares the files, whose
 * sizes follow from a screen of 25 rows and 80 columns. The variables are unset after each test so
 * that they do not reach the next one.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "screen/scr_testing.h"

namespace {

class DumpTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_FALSE(dir_.root.empty());
  }
  void TearDown() override {
    for (const char* v : {"DBSCREENOUT", "DBSCREENDUMP", "DBSCREENDUMPMB"}) unsetenv(v);
    ScreenTest::TearDown();
  }
  std::string path(const std::string& name) const { return dir_.path(name); }
  // The variable's name doubles as the name of its file in the temporary directory.
  void set(const char* variable) { setenv(variable, path(variable).c_str(), 1); }
  // A file that does not exist also reads as "", so a test for absence needs exists() instead.
  std::string file(const char* variable) const {
    std::ifstream in(path(variable), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const char* variable) const { return access(path(variable).c_str(), F_OK) == 0; }
  // SELECT in standout at the start of the first row, on the console image.
  void show_select() {
    draw(0, 0, "SELECT");
    win_move(stdscr, 0, 0);
    win_standout_run(stdscr, 6, 1);
    win_refresh(stdscr);
  }
  static std::string blank_rows(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(80, ' ') + "\n";
    return s;
  }

  TempDir dir_;
};

TEST_F(DumpTest, TextImageHasOneLinePerRow) {
  set("DBSCREENOUT");
  show_select();
  scr_dump();
  // 6 letters and 74 blanks fill the first row of 80; 24 blank rows follow.
  EXPECT_EQ(file("DBSCREENOUT"), "SELECT" + std::string(74, ' ') + "\n" + blank_rows(24));
}

TEST_F(DumpTest, AttributeImagePutsAByteBeforeEveryCharacter) {
  set("DBSCREENOUT");
  set("DBSCREENDUMP");
  show_select();
  scr_dump();
  std::string first;
  for (char c : std::string("SELECT")) first += std::string("\x08") + c;
  // The NUL is built by count, since a "\0" literal would convert to an empty string.
  for (int i = 6; i < 80; ++i) first += std::string(1, '\0') + ' ';
  std::string rest;
  for (int i = 0; i < 80; ++i) rest += std::string(1, '\0') + ' ';
  std::string expected = first + "\n";
  for (int r = 1; r < 25; ++r) expected += rest + "\n";
  EXPECT_EQ(file("DBSCREENDUMP"), expected);
  EXPECT_EQ(file("DBSCREENOUT").substr(0, 7), "SELECT ");
}

// A line has 55 bytes: 14 up to the bracket, 39 for the bits, the closing bracket and the newline.
// In the first cell 0x53 is the "S" and 0x08 above it the standout attribute.
TEST_F(DumpTest, BitListingHasALinePerCell) {
  set("DBSCREENOUT");
  set("DBSCREENDUMPMB");
  show_select();
  scr_dump();
  std::string bits = file("DBSCREENDUMPMB");
  EXPECT_NE(bits.find("(000, 010) = [0010 0100 0000 0000 0000 0000 0010 0000]\n"),
            std::string::npos);
  EXPECT_EQ(bits.substr(0, 55), "(000, 000) = [0010 0100 0000 1000 0000 0000 0101 0011]\n");
  EXPECT_EQ(bits.size(), 25u * 80u * 55u);
}

TEST_F(DumpTest, BitListingAloneWritesNothing) {
  set("DBSCREENDUMPMB");
  show_select();
  scr_dump();
  EXPECT_FALSE(exists("DBSCREENDUMPMB"));
}

TEST_F(DumpTest, DumpsAccumulate) {
  set("DBSCREENOUT");
  show_select();
  scr_dump();
  scr_dump();
  // Two dumps of 25 rows, each 80 characters and a newline: the second is appended to the first.
  EXPECT_EQ(file("DBSCREENOUT").size(), 2u * 25u * 81u);
  struct stat st {};
  ASSERT_EQ(stat(path("DBSCREENOUT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DumpTest, AFileThatCannotBeOpenedCancelsTheDump) {
  set("DBSCREENOUT");
  // The parent directories are missing, so opening fails. DBSCREENOUT comes first in the opening
  // order and has been created by then.
  setenv("DBSCREENDUMP", path("no/such/dir").c_str(), 1);
  show_select();
  scr_dump();
  EXPECT_EQ(file("DBSCREENOUT"), "");  // opened before the failure, never written
}

// The link dangles, so following it would create the target; its absence afterwards shows that the
// open was refused.
TEST_F(DumpTest, ASymbolicLinkIsNotFollowed) {
  ASSERT_EQ(symlink(path("target").c_str(), path("DBSCREENOUT").c_str()), 0);
  set("DBSCREENOUT");
  show_select();
  scr_dump();
  EXPECT_NE(access(path("target").c_str(), F_OK), 0);
}

TEST_F(DumpTest, NothingWithoutTheScreen) {
  set("DBSCREENOUT");
  scr_window* saved = curscr;
  curscr = nullptr;
  scr_dump();
  // Restored before the check and the teardown, so that only the dump sees a null screen.
  curscr = saved;
  EXPECT_FALSE(exists("DBSCREENOUT"));
}

TEST_F(DumpTest, WideCharacterOnceInTextTwiceInBits) {
  ASSERT_NO_FATAL_FAILURE(locale.use("xx_XX.sjis"));
  set("DBSCREENOUT");
  set("DBSCREENDUMPMB");
  draw(0, 0, "\x81\x41z");
  win_refresh(stdscr);
  scr_dump();
  // 81 bytes for 80 columns: the wide character has 2 bytes and 2 columns, then come "z", 77
  // blanks and the newline.
  EXPECT_EQ(file("DBSCREENOUT").substr(0, 81),
            "\x81\x41z" + std::string(77, ' ') + "\n");
  std::string bits = file("DBSCREENDUMPMB");
  EXPECT_EQ(bits.substr(0, 110),
            "(000, 000) = [0100 1001 0000 0000 0100 0001 1000 0001]\n"
            "(000, 001) = [0110 1110 0000 0000 0000 0000 0010 0000]\n");
  EXPECT_EQ(bits.substr(110, 55), "(000, 002) = [0010 0100 0000 0000 0000 0000 0111 1010]\n");
  EXPECT_EQ(bits.size(), 25u * 80u * 55u);
}

TEST_F(DumpTest, CharactersOfThreeBytesAreWrittenWhole) {
  ASSERT_NO_FATAL_FAILURE(locale.use("en_US.utf8"));
  set("DBSCREENOUT");
  set("DBSCREENDUMP");
  draw(0, 0, "\xe2\x82\xac\xe4\xb8\xad");  // U+20AC, U+4E2D
  win_refresh(stdscr);
  scr_dump();
  EXPECT_EQ(file("DBSCREENOUT").substr(0, 8), "\xe2\x82\xac\xe4\xb8\xad  ");
  // The length 9 is given because the text contains NULs: an attribute byte before each three-byte
  // character, and the one of the blank that follows.
  EXPECT_EQ(file("DBSCREENDUMP").substr(0, 9), std::string("\0\xe2\x82\xac\0\xe4\xb8\xad\0", 9));
}

TEST(DumpCellBits, ThirtyTwoDigitsInGroupsOfFour) {
  EXPECT_STREQ(scr_cell_bits(SCR_BLANK), "0010 0100 0000 0000 0000 0000 0010 0000");
  EXPECT_STREQ(scr_cell_bits(0xffffffffu), "1111 1111 1111 1111 1111 1111 1111 1111");
  EXPECT_EQ(std::string(scr_cell_bits(0)).size(), 39u);
}

}  // namespace
