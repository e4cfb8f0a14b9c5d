// The query buffer: loading and growth, writing, the error file, the name
// check, the text check and saving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sqltool/editor_testing.h"

namespace {

// The query is a global that outlives each test. Its buffer is freed before the fresh state
// overwrites the pointer, both before and after a test, so that no text or size carries over.
struct QueryBuffer : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    tool_test_reset_session();
    session.menu_mode = 0;
    ASSERT_EQ(init_tool_state(), 0);
    std::free(query.buffer);
    query = query_state{};
  }
  void TearDown() override {
    std::free(query.buffer);
    query = query_state{};
  }
};

// 1022 bytes fall short of the first request of 1023, so the size stays 1024. 1023 bytes fill it
// and cost one more step, though the next read finds nothing. 5000 bytes need four steps: 1023 + 3
// * 1024 = 4095 is still full, and the last read brings 905.
TEST_F(QueryBuffer, GrowsBy1024BytesWhileAReadFillsTheRequest) {
  struct {
    std::size_t length;
    int32_t size;
  } cases[] = {{0, 1024}, {1022, 1024}, {1023, 2048}, {2047, 3072}, {5000, 5120}};
  for (const auto& c : cases) {
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text += i % 40 == 39 ? '\n' : 'a' + i % 26;
    std::string path = dir.write("q.sql", text);
    // Stale values, set before each load to show that the load clears them.
    session.error_offset = 3;
    query.error_code = -201;
    ASSERT_EQ(read_query_buffer(path.c_str()), 0);
    EXPECT_EQ(query.size, c.size) << c.length;
    EXPECT_EQ(std::string(query.buffer), text) << c.length;
    EXPECT_EQ(session.error_offset, 0);
    EXPECT_EQ(query.error_code, 0);
  }
}

// The file is opened before the buffer is touched, so a failed open cannot harm the text.
TEST_F(QueryBuffer, AFileThatCannotBeReadLeavesTheBufferAsItWas) {
  ASSERT_EQ(query_buffer_ensure(), 0);
  std::snprintf(query.buffer, query.size, "select 1;\n");
  stderr_capture err;
  EXPECT_EQ(read_query_buffer(dir.path("none.sql").c_str()), -1);
  EXPECT_EQ(err.text(), "\n  808: Cannot open the file for reading.\n");
  EXPECT_STREQ(query.buffer, "select 1;\n");
}

TEST_F(QueryBuffer, WritesTheTextWithOneFinalNewline) {
  ASSERT_EQ(query_buffer_ensure(), 0);
  // Pairs of buffer text and file content: a newline is added only where the last one is missing,
  // and an empty text becomes a lone newline.
  const char* texts[][2] = {{"select 1;", "select 1;\n"}, {"a;\nb;\n", "a;\nb;\n"}, {"", "\n"}};
  for (auto& t : texts) {
    std::snprintf(query.buffer, query.size, "%s", t[0]);
    std::string path = dir.path("w.sql");
    ASSERT_EQ(write_query_buffer(path.c_str()), 0);
    EXPECT_EQ(read_file(path), t[1]);
  }
  stderr_capture err;
  EXPECT_EQ(write_query_buffer(dir.path("no/such/dir.sql").c_str()), -1);
  EXPECT_EQ(err.text(), "\n  810: Cannot create the file for writing.\n");
}

TEST_F(QueryBuffer, SavingAddsTheSuffixOnceAndWritesTheFileOnce) {
  ASSERT_EQ(query_buffer_ensure(), 0);
  std::snprintf(query.buffer, query.size, "select * from orders;\n");
  // The first two names lead to the same file. The suffix is recognized in capitals as well, and
  // such a name is kept as typed.
  for (const char* name : {"orders", "orders.sql", "ORDERS.SQL"}) {
    std::string full = dir.path(name);
    stderr_capture err;
    ASSERT_EQ(save_query_named(full.c_str()), 0) << name;
    std::string expected = std::string(name) == "ORDERS.SQL" ? full : dir.path("orders.sql");
    EXPECT_STREQ(query.file_path, expected.c_str());
    EXPECT_EQ(read_file(expected), "select * from orders;\n");
    EXPECT_EQ(err.text(), "\nThe statements were saved in " + expected + ".\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path("orders.sql.sql")));
}

TEST_F(QueryBuffer, NamesAreIdentifiersWithinTheirLimit) {
  struct {
    const char* name;
    int limit;
    const char* errors;
  } cases[] = {
      {"orders", 18, ""},
      {"_tmp@site2", 18, ""},
      {"a", 1, ""},
      {"9lives", 18, "\n  841: A name must begin"},
      {"@x", 18, "\n  841: A name must begin"},
      {"my-table", 18, "\n  841: A name must begin"},
      {"", 18, "\n  841: A name must begin"},
      {"abcdefghij", 9, "\n  840: The name is too long.\n"},
  };
  for (const auto& c : cases) {
    stderr_capture err;
    EXPECT_EQ(check_name(c.name, c.limit), c.errors[0] ? -1 : 0) << c.name;
    std::string text = err.text();
    // Only the start of the message is compared. For a good name that start is empty, so the
    // return value alone decides.
    EXPECT_EQ(text.substr(0, std::strlen(c.errors)), c.errors) << c.name;
  }
}

TEST_F(QueryBuffer, AnInvalidTextOfTheClientCodeSetEmptiesTheBuffer) {
  client_locale_swap utf8;
  utf8.use("en_US.utf8");
  ASSERT_EQ(query_buffer_ensure(), 0);
  std::snprintf(query.buffer, query.size, "select 'caf\xc3\xa9';\n");
  EXPECT_EQ(check_query_text(), 0);
  EXPECT_STREQ(query.buffer, "select 'caf\xc3\xa9';\n");
  // In UTF-8 the byte C3 opens a character of two bytes, and "(" cannot be its second. The text
  // above has A9 there, which makes it valid.
  std::snprintf(query.buffer, query.size, "select '\xc3(';\n");
  stderr_capture err;
  EXPECT_EQ(check_query_text(), -1);
  EXPECT_STREQ(query.buffer, "");
  EXPECT_EQ(err.text().substr(0, 8), "\n34389: ");
}

// The marker line: "#", a fill for each of the columns 2 to column - 1 that
// mirrors the line's tabs, "^", then the error lines after "#".
TEST_F(QueryBuffer, MarkerLinesMirrorTheTabsOfTheLineUpToTheColumn) {
  // The "#" takes the place of column 1, which is why columns 1 and 2 both give "#^". For column 9
  // of the line with two tabs, the leading tab is mirrored after the "#", columns 2 to 7 become
  // six blanks, column 8 its tab, and then comes "^".
  struct {
    const char* line;
    int column;
    const char* second;
    const char* marks;
  } cases[] = {
      {"select x from t\n", 1, "", "#^\n#E\n#\n"},
      {"select x from t\n", 2, "", "#^\n#E\n#\n"},
      {"select x from t\n", 8, "", "#      ^\n#E\n#\n"},
      {"\tselect\tx\n", 9, "", "#\t      \t^\n#E\n#\n"},
      {"\t\tx\n", 3, "", "#\t\t^\n#E\n#\n"},
      {"\tx\n", 1, "", "#^\n#E\n#\n"},
      {"ab\tc\n", 4, "", "# \t^\n#E\n#\n"},
      {"ab\n", 6, "", "#    ^\n#E\n#\n"},  // past the line's end: blanks
      {"x\n", 1, "  111: ISAM error\n", "#^\n#E\n#  111: ISAM error\n#\n"},
  };
  for (const auto& c : cases) {
    char out[512];
    error_marker_lines(c.line, c.column, "E\n", c.second, out, sizeof out);
    EXPECT_EQ(std::string(out), c.marks) << c.line << " column " << c.column;
  }
}

TEST_F(QueryBuffer, TheErrorFileHoldsTheMarkersUnderTheFailingLine) {
  std::string work = dir.write("rsq1", "select a,\n\tb\nfrom t;\n");
  std::snprintf(error_line, sizeof error_line, "  217: Column (b) not found.\n");
  second_error_line[0] = '\0';
  // The position is start plus offset, counted from 1, with 0 taken as 1. The first line has 10
  // bytes, so 12 and 10 + 2 both mean column 2 of the second line. Position 26 lies beyond the 21
  // bytes of the text; it is counted from the start of the last line, at 13, and gives column 13,
  // or eleven blanks before the "^".
  struct {
    int start, offset;
    const char* file;
  } cases[] = {
      {0, 12, "select a,\n\tb\n#\t^\n#  217: Column (b) not found.\n#\nfrom t;\n"},
      {10, 2, "select a,\n\tb\n#\t^\n#  217: Column (b) not found.\n#\nfrom t;\n"},
      {0, 1, "select a,\n#^\n#  217: Column (b) not found.\n#\n\tb\nfrom t;\n"},
      {0, 0, "select a,\n#^\n#  217: Column (b) not found.\n#\n\tb\nfrom t;\n"},
      {0, 26, "select a,\n\tb\nfrom t;\n#           ^\n#  217: Column (b) not found.\n#\n"},
  };
  for (const auto& c : cases) {
    session.statement_start = c.start;
    session.error_offset = c.offset;
    ASSERT_EQ(write_error_file(work.c_str()), 0);
    EXPECT_EQ(read_file(work + ".err"), c.file) << c.start << "+" << c.offset;
  }
  // The markers never split a line: not the last line without its newline,
  // nor a line longer than one read of 1023 characters (counted from the
  // start of the read that holds the position).
  std::string open_end = dir.write("rsq2", "select x");
  session.statement_start = 0;
  // The position is the last byte, and the line has no newline. One is added first, so the markers
  // start on a line of their own.
  session.error_offset = 8;
  ASSERT_EQ(write_error_file(open_end.c_str()), 0);
  EXPECT_EQ(read_file(open_end + ".err"),
            "select x\n#      ^\n#  217: Column (b) not found.\n#\n");
  std::string long_line = std::string(1500, 'a') + "\nb\n";
  std::string wide = dir.write("rsq3", long_line);
  // The first read ends at 1023, so the position is column 77 of the second read, which makes 75
  // blanks. The markers still wait until the whole line of 1500 has been written.
  session.error_offset = 1100;
  ASSERT_EQ(write_error_file(wide.c_str()), 0);
  EXPECT_EQ(read_file(wide + ".err"), std::string(1500, 'a') + "\n#" + std::string(75, ' ') +
                                          "^\n#  217: Column (b) not found.\n#\nb\n");
  // An old error file is replaced by one that only this user may read.
  namespace fs = std::filesystem;
  // Rewriting the old file in place would keep these wide permissions; they go away only because
  // the file is removed and created anew.
  fs::permissions(work + ".err", fs::perms::owner_all | fs::perms::others_all);
  ASSERT_EQ(write_error_file(work.c_str()), 0);
  EXPECT_EQ(fs::status(work + ".err").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  stderr_capture err;
  EXPECT_EQ(write_error_file(dir.path("none").c_str()), -1);
  EXPECT_EQ(err.text(), "\n  843: Cannot read the work file.\n");
}

}  // namespace

namespace {

// Save asks for the name on the last line, the command file's name offered.
struct SavePrompt : tool_screen {
  TempDir dir;
  // The working directory belongs to the whole process, so it is noted before SetUp moves into the
  // temporary directory, and TearDown goes back to it. The move lets a plain name such as "loan"
  // be saved there.
  std::string saved_cwd = std::filesystem::current_path().string();
  void SetUp() override {
    tool_screen::SetUp();
    std::free(query.buffer);
    query = query_state{};
    ASSERT_EQ(query_buffer_ensure(), 0);
    std::snprintf(query.buffer, query.size, "select 1;\n");
    std::filesystem::current_path(dir.root);
  }
  void TearDown() override {
    std::filesystem::current_path(saved_cwd);
    std::free(query.buffer);
    query = query_state{};
    tool_screen::TearDown();
  }
};

TEST_F(SavePrompt, TheOfferedNameIsSavedWithItsSuffix) {
  std::snprintf(query.file_name, sizeof query.file_name, "loan");
  // The key is queued before the call, which does not return until the prompt has its answer.
  // Return alone accepts the offered name.
  feed({fake_vk(PW_VK_RETURN)});
  // The keys are read after the prompt is drawn: its two lines are there.
  EXPECT_EQ(save_query_buffer(), 0);
  EXPECT_EQ(row_text(LINES - 1), "SAVE >> loan");
  EXPECT_EQ(read_file(dir.path("loan.sql")), "select 1;\n");
  EXPECT_STREQ(query.file_path, "loan.sql");
}

TEST_F(SavePrompt, AnInterruptedOrEmptyAnswerSavesNothing) {
  // Character 3 is Ctrl-C, which ends the prompt without an answer.
  feed({fake_char(3)});
  EXPECT_EQ(save_query_buffer(), -1);
  feed({fake_vk(PW_VK_RETURN)});  // nothing offered, nothing typed
  EXPECT_EQ(save_query_buffer(), -1);
  // An empty directory shows that neither attempt got as far as creating a file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.root));
}

TEST_F(SavePrompt, ATextInTheChosenCommandFileIsNotSavedAgain) {
  // The text lives in a command file that is not the work file. The save is refused before the
  // prompt, so no keys are queued here.
  query.run_from_file = 1;
  query.source_is_work_file = 0;
  stderr_capture err;
  EXPECT_EQ(save_query_buffer(), -1);
  EXPECT_EQ(err.text(), "\n  822: The text is in a command file; save it under another name.\n");
}

}  // namespace
