/*
 * Checks the console side of the screen library against a fake console that records calls as a
 * text log. The tests start the screen themselves, since failed starts are among the cases, and
 * compare the log after a step with the exact calls expected. Reading the log with take_log also
 * empties it, so the order of the checks matters. Capability output is gathered through a put
 * function instead.
 */
#include <string>

#include "screen/scr_testing.h"

namespace {

class TerminalTest : public ::testing::Test {
 protected:
  void TearDown() override {
    win_free(stdscr);
    win_free(curscr);
    stdscr = curscr = nullptr;
    // The windows and this flag are globals and would otherwise carry over into the next test.
    scr_reinit = false;
  }
  FakeConsole con;
};

TEST_F(TerminalTest, StartTakesTheConsoleOnceAndResumesAfterwards) {
  EXPECT_EQ(scr_start(), 1);
  // The first raw comes from con_prepare, the second from scr_resume.
  EXPECT_EQ(con.take_log(), "open title(Dalvoq) raw raw");
  ASSERT_NE(stdscr, nullptr);
  ASSERT_NE(curscr, nullptr);
  EXPECT_EQ(curscr->clear, 1);
  EXPECT_EQ(curscr->attributes, 0u);
  // 14 is 2 + 4 + 8: full width, full screen and bottom.
  EXPECT_EQ(stdscr->flags, 14u);
  scr_window* first = stdscr;
  scr_end();
  EXPECT_EQ(con.take_log(), "cooked");
  EXPECT_FALSE(con.state().raw);
  EXPECT_TRUE(scr_reinit);
  EXPECT_EQ(scr_start(), 1);
  // No second open: curscr still exists, so the start goes straight to scr_resume.
  EXPECT_EQ(con.take_log(), "raw");
  EXPECT_EQ(stdscr, first);
  win_refresh(stdscr);
  EXPECT_FALSE(scr_reinit);
}

TEST_F(TerminalTest, StartFailsQuietlyWithoutATerminal) {
  con.state().open_failure = "-";
  testing::internal::CaptureStderr();
  EXPECT_EQ(scr_start(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(curscr, nullptr);
  EXPECT_EQ(scr_init(), nullptr);
}

TEST_F(TerminalTest, StartFailsWithTheTerminalsReason) {
  con.state().open_failure = "the terminal has 24 lines and 80 columns; the screen needs 25";
  testing::internal::CaptureStderr();
  EXPECT_EQ(scr_start(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "the terminal has 24 lines and 80 columns; the screen needs 25\n");
  EXPECT_FALSE(con.state().raw);
}

TEST_F(TerminalTest, CapabilitiesByName) {
  struct {
    const char* name;
    const char* log;
  } cases[] = {{"SO", "SO"}, {"SE", "SE"}, {"CL", "CL"}, {"BL", "BEL"},
               {"so", ""},   {"", ""},     {"SOX", ""}};
  for (const auto& c : cases) {
    con_put_capability(c.name, 1);
    EXPECT_EQ(con.take_log(), c.log) << c.name;
  }
  con_put_capability(nullptr, 1);
  // The attribute capability is null and expands to an empty string, which con_put_capability
  // ignores.
  scr_set_attributes(SCR_STANDOUT | 0x30000u);
  EXPECT_EQ(con.take_log(), "");
  con_goto(0, 0, 7, 3);
  con_write_byte('z', 1);
  scr_bell();
  EXPECT_EQ(con.take_log(), "@7,3 'z' BEL flush");
}

std::string sent;
int collect(int byte) {
  sent += static_cast<char>(byte);
  return byte;
}

TEST_F(TerminalTest, TputsReadsTheDelayAndPadsOnlyAtAKnownLineSpeed) {
  sent.clear();
  // At the initial speed of -1 the delay and the star are still taken off the text, but no pads
  // follow.
  scr_tputs("10.5*abc", 3, collect);
  EXPECT_EQ(sent, "abc");
  scr_line_speed = 13;  // 15 tenths of a millisecond per character
  sent.clear();
  scr_tputs("10.57*ab", 3, collect);  // (315 + 7) / 15 pads
  EXPECT_EQ(sent, "ab" + std::string(21, '\0'));
  sent.clear();
  // 5 is 50 tenths, and (50 + 7) / 15 gives 3 pads.
  scr_tputs("5x", 1, collect);
  EXPECT_EQ(sent, "x" + std::string(3, '\0'));
  scr_line_speed = -1;
  sent.clear();
  EXPECT_EQ(scr_tputs(nullptr, 1, collect), 0);
  EXPECT_EQ(sent, "");
}

TEST_F(TerminalTest, TparmExpandsByTheTerminfoRules) {
  // %i adds one to the first two parameters, turning 4 and 9 into 5 and 10.
  EXPECT_STREQ(scr_tparm("\033[%i%p1%d;%p2%dH", 4, 9), "\033[5;10H");
  EXPECT_STREQ(scr_tparm("%p9%d%?%p2%t+%;", 0, 1, 0, 0, 0, 0, 0, 0, 42), "42+");
  EXPECT_STREQ(scr_tparm(nullptr, 1), "");
}

}  // namespace
