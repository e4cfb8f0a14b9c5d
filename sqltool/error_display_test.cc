/*
 * Checks how status numbers and plain texts become the lines a batch user reads on standard error.
 * The tests on SQL errors fill sqli_ca by hand, call a show function and compare the captured
 * stream, so they run no statement. That area is global, and those tests zero it first, as a
 * leftover errd[1] would add a second line. In batch mode a newline comes before each text, which
 * is why the expected strings begin with one.
 */
#include <cstring>
#include <string>

#include "sqlclient/sqlclient.h"
#include "sqltool/tool_unit_testing.h"

namespace {

struct error_display_test : tool_fixture {};

TEST_F(error_display_test, FormatErrorText) {
  char line[ERROR_LINE_MAX + 1];
  format_error_text(-802, line, nullptr, nullptr);
  EXPECT_STREQ(line, "  802: Cannot open the command file.\n");
  format_error_text(-201, line, nullptr, nullptr);
  EXPECT_STREQ(line, "  201: A syntax error has occurred.\n");
  // A positive number has no prefix.
  format_error_text(32338, line, nullptr, nullptr);
  EXPECT_STREQ(line, "Error in line \n");
  // '%' and its conversion letter take the arguments in turn.
  format_error_text(-847, line, "12", nullptr);
  EXPECT_STREQ(line, "  847: Error in LOAD file row 12.\n");
  // A six-digit status keeps its colon.
  format_error_text(-100001, line, nullptr, nullptr);
  EXPECT_EQ(std::strncmp(line, "100001: ", 8), 0) << line;
}

TEST_F(error_display_test, LongArgumentIsCutAt360) {
  char line[ERROR_LINE_MAX + 1];
  std::string arg(500, 'x');
  // The argument is copied character by character until the next one does not fit. The line is
  // then full, so the rest of the message, its newline included, is lost as well.
  format_error_text(-847, line, arg.c_str(), nullptr);
  EXPECT_EQ(std::strlen(line), static_cast<std::size_t>(ERROR_LINE_MAX));
  EXPECT_EQ(std::string(line).substr(0, 29), "  847: Error in LOAD file row");
}

TEST_F(error_display_test, SqlErrorWithAndWithoutIsamLine) {
  std::memset(&sqli_ca, 0, sizeof sqli_ca);
  sqli_ca.code = -201;
  sqli_ca.errd[4] = 7;
  {
    stderr_capture err;
    show_sql_error();
    EXPECT_EQ(err.text(), "\n  201: A syntax error has occurred.\n");
  }
  EXPECT_EQ(session.last_code, -201);
  EXPECT_EQ(session.error_offset, 7);
  // A nonzero errd[1] brings the second line in show_sql_error; show_sql_error_line leaves it out
  // even though the value is still set.
  sqli_ca.errd[1] = -111;
  {
    stderr_capture err;
    show_sql_error();
    std::string text = err.text();
    EXPECT_EQ(text.rfind("\n  201: A syntax error has occurred.\n\n  111: ", 0), 0u) << text;
  }
  {
    stderr_capture err;
    show_sql_error_line();
    EXPECT_EQ(err.text(), "\n  201: A syntax error has occurred.\n");
  }
}

TEST_F(error_display_test, MessagesAndNotes) {
  stderr_capture err;
  show_message("hello", 0);
  show_message_number("%d row(s) unloaded.", 12, 0);
  show_message_number("no %s here", 12, 0);  // a text that does not take a number
  show_note("%d of %d", 3, 4);
  // show_message ends its text with a newline and show_note does not, so the last note stops at
  // the 4.
  EXPECT_EQ(err.text(), "\nhello\n\n12 row(s) unloaded.\n\nno %s here\n\n3 of 4");
}

TEST_F(error_display_test, IntToText) {
  // Twelve bytes just hold the longest value: a sign, ten digits and the terminating NUL.
  char buffer[12];
  EXPECT_STREQ(int_to_text(0, buffer, sizeof buffer), "0");
  EXPECT_STREQ(int_to_text(-2147483647 - 1, buffer, sizeof buffer), "-2147483648");
  EXPECT_STREQ(int_to_text(4711, buffer, sizeof buffer), "4711");
  // Digits are written backwards from the end of the buffer, so the result points inside it and
  // not at its start.
  EXPECT_EQ(int_to_text(4711, buffer, sizeof buffer) + 4, buffer + sizeof buffer - 1);
}

}  // namespace

namespace {

struct load_row_error_test : tool_fixture {};

TEST_F(load_row_error_test, IsamTextJoinsTheMainLine) {
  std::memset(&sqli_ca, 0, sizeof sqli_ca);
  sqli_ca.code = -201;
  sqli_ca.errd[1] = -111;
  stderr_capture err;
  show_load_row_error(7);
  std::string text = err.text();
  std::string main_line = "  201: A syntax error has occurred. ";
  EXPECT_EQ(text.rfind("\n" + main_line + "  111: ", 0), 0u) << text;
  // The joined line loses its own final newline; the one before "  847" is written ahead of the
  // second text.
  EXPECT_NE(text.find("found.\n  847: Error in LOAD file row 7.\n"), std::string::npos) << text;
}

}  // namespace
