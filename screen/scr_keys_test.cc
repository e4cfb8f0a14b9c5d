/*
 * Exercises key input from end to end: events are queued on the fixture's console, read back
 * through scr_getkey(), and compared with the expected code, record or console log. The log shows
 * the order of drawing, flushing and waiting for a key. Two tests leave the console out and work
 * directly on the pending bytes or on a record. The pending bytes and the table switch are globals
 * shared with the reader, so a test that sets them has to put them back.
 */
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oslib/oslib.h"
#include "screen/scr_testing.h"

namespace {

using KeysTest = ScreenTest;

int32_t next_key() {
  key_record r{};
  return scr_getkey(&r);
}

// 17 is 0x11, the prefix left when a control character has no table row: 9 is stored as 0x11 0x09
// and only the first byte comes back. 4 has a row, and 27 gets no prefix but is mapped to the
// escape code afterwards.
TEST_F(KeysTest, KeyEventsGiveTheirCodes) {
  struct {
    pw_key_event event;
    int32_t code;
  } cases[] = {
      {fake_vk(PW_VK_UP), 2000},    {fake_vk(PW_VK_DOWN), 2001},
      {fake_vk(PW_VK_LEFT), 2002},  {fake_vk(PW_VK_RIGHT), 2003},
      {fake_vk(PW_VK_BACK), 2004},  {fake_vk(PW_VK_ESCAPE), 2016},
      {fake_vk(PW_VK_RETURN), 13},  {fake_char(3), 2011},
      {fake_char(1), 2009},         {fake_char(24), 2010},
      {fake_char(4), 4},            {fake_char(9), 17},
      {fake_char(2), 17},           {fake_char(10), 17},
      {fake_char(26), 17},          {fake_char(27), 2016},
      {fake_char(28), 28},          {fake_char(0x7f), 127},
      {fake_char('a'), 'a'},        {fake_char(' '), ' '},
  };
  for (const auto& c : cases) {
    con.keys({c.event});
    key_record r{};
    EXPECT_EQ(scr_getkey(&r), c.code) << int(c.event.virtual_key) << "/" << int(c.event.character);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.value[0], c.code);
  }
}

TEST_F(KeysTest, KeysWithoutCharacterAndKeyUpsAreSkipped) {
  con.keys({fake_char(0), fake_key_up('x'), pw_key_event{1, 0x70, 0}, fake_char('z')});
  EXPECT_EQ(next_key(), 'z');
}

TEST_F(KeysTest, RedrawAndHelpKeysNeverReachTheCaller) {
  draw(0, 0, "q");
  // Takes the first full drawing out of the log, so the CL below comes from CTRL_R alone.
  refresh();
  con.keys({fake_char(18), fake_char(23), fake_char('a')});
  EXPECT_EQ(next_key(), 'a');
  // After CTRL_R the wait for the next key redraws the whole screen; CTRL_W
  // shows help (without a help menu nothing) and then the caller's screen.
  EXPECT_EQ(con.take_log(), "@0,1 flush key CL @0,0 'q' @0,1 flush key @0,1 flush @0,1 flush key");
}

TEST_F(KeysTest, AResizeThatFitsRedrawsTheWholeScreenAndIsNoKey) {
  draw(0, 0, "q");
  refresh();
  con.keys({fake_vk(PW_VK_RESIZED), fake_char('a')});
  EXPECT_EQ(next_key(), 'a');
  EXPECT_EQ(con.take_log(), "@0,1 flush key CL @0,0 'q' @0,1 flush key");
}

TEST_F(KeysTest, EveryWaitRefreshesStdscrFirst) {
  refresh();
  draw(3, 0, "ab");
  con.keys({fake_char('1')});
  EXPECT_EQ(next_key(), '1');
  EXPECT_EQ(con.take_log(), "@3,0 'ab' @3,2 flush key");
}

TEST_F(KeysTest, CtrlPDumpsTheScreenAndIsReturned) {
  TempDir dir;
  std::string out = dir.path("out");
  {
    EnvGuard screen_out("DBSCREENOUT", out.c_str());
    draw(0, 0, "dumped");
    con.keys({fake_char(16)});
    EXPECT_EQ(next_key(), 16);
  }
  FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[100] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  std::fclose(f);
  // The dump keeps trailing blanks: 6 letters and 74 blanks fill the 80 columns.
  EXPECT_EQ(std::string(line), "dumped" + std::string(74, ' ') + "\n");
}

TEST_F(KeysTest, ADoubleByteCharacterComesAsOneRecord) {
  ASSERT_NO_FATAL_FAILURE(locale.use("xx_XX.sjis"));
  con.keys({fake_char('\x81'), fake_char('\x41'), fake_char('b')});
  key_record r{};
  // Only the lead byte is returned; 0x41 is found in the record alone. The 'b' read later shows
  // that no byte too many was taken.
  EXPECT_EQ(scr_getkey(&r), 0x81);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.value[1], 0x41);
  char bytes[4];
  EXPECT_EQ(key_copy_bytes(&r, bytes), 2);
  EXPECT_EQ(std::string(bytes, 2), "\x81\x41");
  EXPECT_EQ(key_byte_count(&r), 2);
  EXPECT_EQ(next_key(), 'b');
}

TEST_F(KeysTest, AOneByteLocaleTakesHighBytesAlone) {
  con.keys({fake_char('\xe9')});
  key_record r{};
  EXPECT_EQ(scr_getkey(&r), 0xe9);
  EXPECT_EQ(r.count, 1);
}

TEST_F(KeysTest, UnicodeCharactersAreGathered) {
  ASSERT_NO_FATAL_FAILURE(locale.use("en_US.utf8"));
  // The continuation bytes are not matched against the key table, even
  // when one looks like a control key.
  con.keys({fake_char('\xe2'), fake_char('\x82'), fake_char('\xac'), fake_char('\xc3'),
            fake_char('\xa9')});
  key_record r{};
  EXPECT_EQ(scr_getkey(&r), 0xe2);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.value[2], 0xac);
  EXPECT_EQ(scr_getkey(&r), 0xc3);
  EXPECT_EQ(r.count, 2);
}

TEST_F(KeysTest, FourBytesThatAreNoCharacterAreDropped) {
  ASSERT_NO_FATAL_FAILURE(locale.use("en_US.utf8"));
  // 0xe2 wants continuation bytes, so 'a' to 'c' go down with it as the four bytes of a failed
  // character, and 'd' is the first key returned.
  con.keys({fake_char('\xe2'), fake_char('a'), fake_char('b'), fake_char('c'), fake_char('d')});
  key_record r{};
  EXPECT_EQ(scr_getkey(&r), 'd');
  EXPECT_EQ(r.count, 1);
  EXPECT_TRUE(scr_key_table_on);
}

TEST_F(KeysTest, CaughtInterruptBecomesTheInterruptKeyWithTheBell) {
  jmp_buf before;
  std::memcpy(before, *os_intr_jmpbuf(), sizeof before);
  os_set_intr_state(OS_INTR_CAUGHT);
  con.keys({fake_char('a')});
  // The interrupt is tested before the refresh and before an event is read. So the log has only
  // the bell, and 'a' is still queued for the next call.
  EXPECT_EQ(next_key(), SCR_KEY_INTERRUPT);
  EXPECT_EQ(con.take_log(), "BEL flush");
  EXPECT_EQ(std::memcmp(before, *os_intr_jmpbuf(), sizeof before), 0);
  EXPECT_EQ(os_intr_state(), OS_INTR_NONE);
  EXPECT_EQ(next_key(), 'a');
}

TEST_F(KeysTest, KeyTableMatchesWholeSequencesAndPrefixes) {
  const unsigned char up[] = {0x01, 0x26};
  std::memcpy(scr_pending, up, 2);
  scr_pending_count = 2;
  EXPECT_EQ(key_table_match(), SCR_KEY_UP);
  EXPECT_EQ(scr_pending_count, 0);
  // A match resets the count but not the bytes, so 0x01 is still there as the start of a sequence.
  scr_pending_count = 1;
  EXPECT_EQ(key_table_match(), 0);
  scr_key_table_on = false;
  EXPECT_EQ(key_table_match(), -1);
  scr_key_table_on = true;
  scr_pending[0] = 'x';
  EXPECT_EQ(key_table_match(), -1);
  // The pending bytes are global; a count left at 1 would give 'x' to the next reader.
  scr_pending_count = 0;
  EXPECT_STREQ(key_table[7].name, "CTRL_C");
}

TEST_F(KeysTest, ARecordWithoutBytesCopiesNothing) {
  key_record r{0, {'x', 0, 0, 0}};
  char out[4] = {'-', '-', '-', '-'};
  EXPECT_EQ(key_copy_bytes(&r, out), 0);
  EXPECT_EQ(out[0], '-');
}

TEST_F(KeysTest, AGoneTerminalEndsTheProgramWithOne) {
  // With no event queued, read_event() fails and the program exits. The threadsafe style runs the
  // child by starting the test program again.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(next_key(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
