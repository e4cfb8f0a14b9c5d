/*
 * Drives the batch reader through run_batch, run_command_file and read_statements, and tests its
 * file helpers. run() passes names relative to a temporary working directory; a handler double
 * takes the statements, and texts() and handler_calls() show what reached it, adding up over the
 * runs of a test until cleared. Settings go in through the shared session, and failures show in
 * return values, session.last_code and standard error. The statements meant to fail contain the
 * word bad.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sqltool/tool_unit_testing.h"

namespace {

struct batch_test : tool_fixture {
  temp_dir dir;
  std::string cwd;
  // The working directory belongs to the process, so it is saved here and restored in TearDown.
  // Input counts as redirected unless a test forces a terminal.
  void SetUp() override {
    tool_fixture::SetUp();
    tool_test_force_stdin_terminal(0);
    char buffer[4096];
    cwd = getcwd(buffer, sizeof buffer);
    ASSERT_EQ(chdir(dir.root.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    tool_fixture::TearDown();
  }
  int run(std::vector<std::string> args, const char* database = nullptr) {
    std::vector<char*> files;
    // By reference, because the pointers must refer to the strings in args, which live until run
    // returns; a copy would die at the end of its round.
    for (std::string& a : args) files.push_back(a.data());
    int result = run_batch(database, static_cast<int>(files.size()), files.data());
    tool_output.stream = out;  // run_batch points the layer at standard output
    return result;
  }
};

// The suffix is added even after another extension, so three.txt opens three.txt.sql, while
// two.sql stays as it is. The connection is closed after the last file.
TEST_F(batch_test, FilesRunInCommandLineOrder) {
  dir.write("one.sql", "select 1;");
  dir.write("two.sql", "select 2;");
  dir.write("three.txt.sql", "select 3;");
  EXPECT_EQ(run({"one", "two.sql", "three.txt"}), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"select 1", "select 2", "select 3"}));
  EXPECT_EQ(session.command_file_used, 1);
  EXPECT_EQ(handler_calls().back().handler, "end_session_connection");
}

TEST_F(batch_test, FileNamesKeepTheirCaseAndTheSuffixIsFoundInAnyCase) {
  dir.write("Report.sql", "select 'R';");
  dir.write("x.SQL", "select 'X';");
  dir.write("y.Sql", "select 'Y';");
  EXPECT_EQ(run({"Report", "x.SQL", "y.Sql"}), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"select 'R'", "select 'X'", "select 'Y'"}));
}

TEST_F(batch_test, DbpathIsSearched) {
  std::filesystem::create_directories(dir.path("d1"));
  std::filesystem::create_directories(dir.path("d2"));
  dir.write("d2/found.sql", "select 'd2';");
  std::string path = dir.path("d1") + ":" + dir.path("d2");
  session.command_path = path.c_str();
  EXPECT_EQ(run({"found"}), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"select 'd2'"}));
}

TEST_F(batch_test, MissingFileStopsTheRun) {
  dir.write("later.sql", "select 1;");
  stderr_capture err;
  EXPECT_EQ(run({"missing", "later"}), -1);
  EXPECT_EQ(err.text(), "\n  802: Cannot open the command file.\n");
  EXPECT_EQ(session.last_code, -802);
  EXPECT_EQ(texts(), std::vector<std::string>{});
}

TEST_F(batch_test, OverlongNameIsRefusedAsTooLong) {
  // 123 bytes and ".sql" fill the 128-byte name buffer; one more does not fit.
  dir.write(std::string(123, 'n') + ".sql", "select 1;");
  EXPECT_EQ(run({std::string(123, 'n')}), 0);
  // The first name fits by itself but not with the suffix, 124 + 4 + 1 = 129; the second has its
  // suffix already and is 134 bytes long.
  for (const std::string& name : {std::string(124, 'n'), std::string(130, 'n') + ".sql"}) {
    stderr_capture err;
    EXPECT_EQ(run({name}), -1);
    EXPECT_EQ(session.last_code, -802);
    EXPECT_EQ(err.text(),
              "\n  802: Cannot open the command file.\n\n  840: The name is too long.\n");
  }
  EXPECT_EQ(texts(), std::vector<std::string>{"select 1"});
}

// A directory can be opened for reading but not read, so the failure comes with the first read.
// For a named file, message 802 precedes the system's error 21; standard input shows 21 alone.
TEST_F(batch_test, ReadErrorsFailTheRun) {
  std::filesystem::create_directories(dir.path("folder.sql"));
  dir.write("later.sql", "select 1;");
  {
    stderr_capture err;
    EXPECT_EQ(run({"folder", "later"}), -1);
    EXPECT_EQ(err.text(), "\n  802: Cannot open the command file.\n\n   21: Is a directory.\n");
  }
  {
    // Standard input that cannot be read.
    ASSERT_NE(std::freopen(dir.root.c_str(), "r", stdin), nullptr);
    stderr_capture err;
    EXPECT_EQ(run({}), -1);
    EXPECT_EQ(err.text(), "\n   21: Is a directory.\n");
    std::freopen("/dev/null", "r", stdin);
  }
  EXPECT_EQ(texts(), std::vector<std::string>{});
}

// stop_at_first_error is not set, yet a result of -2 ends the file before select 2, unlike the
// failure in StopAtFirstErrorEndsTheFile.
TEST_F(batch_test, OnlyMinusOneFromAStatementReadsOn) {
  dir.write("f.sql", "select bad;\nselect 2;");
  stderr_capture err;
  handler_double().fail_result = -2;
  EXPECT_EQ(run({"f"}), -1);
  EXPECT_EQ(texts(), std::vector<std::string>{"select bad"});
  EXPECT_EQ(output(), "");  // no position lines
}

TEST_F(batch_test, OverlongShellLineIsRefused) {
  std::string mark = dir.path("ran");
  // The command buffer holds 255 bytes: a command of 255 runs, one of 256 does not.
  auto shell_line = [&](std::size_t size) {
    // The trailing # makes the x filler a shell comment, so the line can grow while the command
    // still just touches the mark. size leaves out the ! and the newline.
    std::string command = "touch " + mark + " #";
    return "!" + command + std::string(size - command.size(), 'x') + "\n";
  };
  dir.write("fits.sql", shell_line(255) + "select 1;");
  EXPECT_EQ(run({"fits"}), 0);
  EXPECT_TRUE(std::filesystem::exists(mark));
  // The first run made the mark; it has to go, or the check after the second run would find it.
  std::filesystem::remove(mark);

  dir.write("long.sql", "select 1;\n" + shell_line(256) + "select 2;");
  {
    stderr_capture err;
    EXPECT_EQ(run({"long"}), -1);
    EXPECT_EQ(err.text(),
              "\n  826: Cannot start the utility program.\n\n    7: Argument list too long.\n");
  }
  EXPECT_FALSE(std::filesystem::exists(mark));
  // The first text is from fits.sql. The other two show that a refused line fails the run but
  // reading goes on to select 2.
  EXPECT_EQ(texts(), (std::vector<std::string>{"select 1", "select 1", "select 2"}));
  // With DALVQNOIGN nothing after the refused line runs.
  handler_calls().clear();
  session.stop_at_first_error = 1;
  stderr_capture err;
  EXPECT_EQ(run({"long"}), -1);
  EXPECT_EQ(texts(), std::vector<std::string>{"select 1"});
}

TEST_F(batch_test, FailedWritesOfTheStandardStreamsStopTheRun) {
  dir.write("f.sql", "select bad;\nselect 2;");
  {
    // Standard error on a full device: the first error message cannot be written.
    CapturedFd err(2);
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // Writes to /dev/full fail for lack of space. stop_at_first_error is off, so it is the lost
    // message that keeps select 2 from running.
    dup2(full, 2);
    close(full);
    EXPECT_EQ(run({"f"}), -1);
    // The failed write sets the stream's error flag, which would outlast the redirection.
    std::clearerr(stderr);
  }
  EXPECT_EQ(texts(), std::vector<std::string>{"select bad"});
  EXPECT_EQ(tool_output.standard_streams_broken, 1);
}

TEST_F(batch_test, StandardInputForDashesAndNoFiles) {
  {
    stdin_from in("select 'in';");
    EXPECT_EQ(run({}), 0);
  }
  {
    stdin_from in("select 'dd';");
    EXPECT_EQ(run({"--"}), 0);
  }
  {
    stdin_from in("select 'x';");
    EXPECT_EQ(run({"-x"}), 0);
  }
  EXPECT_EQ(texts(), (std::vector<std::string>{"select 'in'", "select 'dd'", "select 'x'"}));
}

// With redirected input there is nothing more to ask for, so a close failing with -255 gives -1
// just as the four other codes do. At a terminal, -255 leads to another read.
TEST_F(batch_test, DashArgumentStopsAtTheEndOfARedirectedInput) {
  handler_double().close_current_result = -1;
  handler_double().close_current_code = -255;
  stdin_from in("select 1;");
  EXPECT_EQ(run_command_file("-"), -1);
  for (int code : {-457, -377, -1800, -853}) {
    handler_double().close_current_code = code;
    EXPECT_EQ(run_command_file("-"), -1) << code;
  }
}

TEST_F(batch_test, DashArgumentAtATerminalReadsAgainUntilTheCloseSucceeds) {
  tool_test_force_stdin_terminal(1);
  handler_double().close_current_result = -1;
  handler_double().close_current_code = -255;
  // Two closes fail and the third ends the loop; with the statement that makes four handler calls.
  handler_double().close_current_failures = 2;
  stdin_from in("select 1;\n");
  stdout_capture out;
  EXPECT_EQ(run_command_file("-"), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{"select 1"});
  EXPECT_EQ(handler_calls().size(), 4u);  // one statement, three closes
  // A prompt before each input line and after each failed close; the input
  // that ended left no line to prompt for.
  EXPECT_EQ(out.text(), "> > \n> \n> \n");
}

// These four codes end the reading even at a terminal. The calls are cleared for each code, so the
// count of 2 is one statement and one close.
TEST_F(batch_test, DashArgumentEndsAtOnceWhenTheWorkIsLost) {
  tool_test_force_stdin_terminal(1);
  handler_double().close_current_result = -1;
  for (int code : {-457, -377, -1800, -853}) {
    handler_calls().clear();
    handler_double().close_current_code = code;
    stdin_from in("select 1;\n");
    stdout_capture out;
    EXPECT_EQ(run_command_file("-x"), -1) << code;
    EXPECT_EQ(handler_calls().size(), 2u) << code;  // read once, closed once
  }
}

TEST_F(batch_test, FailingStatementShowsItsPosition) {
  dir.write("pos.sql", "select 1;\n\nselect a,\n  bad from t;\nselect 3;");
  stderr_capture err;
  stdout_capture out;
  // never.sql does not exist, yet no 802 message appears: a failure in the first file keeps the
  // second from being opened, although the rest of pos.sql still runs.
  EXPECT_EQ(run({"pos", "never"}), -1);
  // The statement begins on line 3; the error is two bytes into its second line.
  EXPECT_EQ(out.text(), "Error in line 4\nNear character position 2\n");
  EXPECT_EQ(texts(), (std::vector<std::string>{"select 1", "select a,\n  bad from t", "select 3"}));
  EXPECT_EQ(err.text(), "\n  201: A syntax error has occurred.\n");
}

TEST_F(batch_test, StandardInputCountsLinesFromTheStatement) {
  stdin_from in("select 1;\n\nselect a,\n  bad from t;");
  stderr_capture err;
  EXPECT_EQ(read_statements(nullptr), -1);
  EXPECT_EQ(output(), "Error in line 2\nNear character position 2\n");
}

TEST_F(batch_test, ErrorOffsetPastTheEndIsClamped) {
  int line = 1, column = 1;
  error_position("ab\ncd", 1000, &line, &column);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 2);
  line = 5, column = 3;
  error_position("abc", 0, &line, &column);
  EXPECT_EQ(line, 5);
  EXPECT_EQ(column, 3);
}

// The run returns -1 either way; the setting decides whether select 2 still runs.
TEST_F(batch_test, StopAtFirstErrorEndsTheFile) {
  dir.write("e.sql", "select bad;\nselect 2;");
  stderr_capture err;
  EXPECT_EQ(run({"e"}), -1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"select bad", "select 2"}));
  handler_calls().clear();
  session.stop_at_first_error = 1;
  EXPECT_EQ(run({"e"}), -1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"select bad"}));
}

TEST_F(batch_test, DatabaseArgument) {
  dir.write("f.sql", "select 1;");
  EXPECT_EQ(run({"f"}, "db"), 0);
  EXPECT_EQ(handler_calls()[0].handler, "open_database");
  EXPECT_EQ(handler_calls()[0].text, "db");
  handler_calls().clear();
  // A dash means no database, so the first call is the statement, with no open before it.
  EXPECT_EQ(run({"f"}, "-"), 0);
  EXPECT_EQ(handler_calls()[0].handler, "run_select");
  // A database that cannot be opened runs no command file.
  handler_calls().clear();
  handler_double().open_database_result = -1;
  EXPECT_EQ(run({"f"}, "db"), -1);
  EXPECT_EQ(handler_calls().size(), 2u);
}

TEST_F(batch_test, FinalCloseFailureFailsTheRun) {
  dir.write("f.sql", "select 1;");
  handler_double().close_current_result = -1;
  handler_double().close_current_code = -255;
  EXPECT_EQ(run({"f"}), -1);
  // With a pending transaction state the connection is left alone.
  handler_calls().clear();
  session.last_code = -377;
  handler_double().close_current_result = 0;
  EXPECT_EQ(run({"f"}), 0);
  // The one call is the select. A close would now succeed and give 0 as well, so it is the count
  // that shows it was left out.
  EXPECT_EQ(handler_calls().size(), 1u);
}

// Masking touches the echo alone: the handler still gets the password as written. The comment
// before the connect is echoed but is not part of the statement.
TEST_F(batch_test, EchoShowsTheInputWithTheConnectPasswordMasked) {
  session.echo_input = 1;
  dir.write("e.sql", "{c} select 1;\n-- note\nconnect to 'db' user 'joe' using 'secret';\n");
  stdout_capture out;
  EXPECT_EQ(run({"e"}), 0);
  EXPECT_EQ(out.text(), "{c} select 1;\n-- note\nconnect to 'db' user 'joe' using '****';\n");
  EXPECT_EQ(texts()[1], "connect to 'db' user 'joe' using 'secret'");
}

TEST_F(batch_test, AppendSuffix) {
  char name[12] = "a.txt";
  EXPECT_TRUE(append_suffix(name, sizeof name, ".sql"));
  EXPECT_STREQ(name, "a.txt.sql");
  EXPECT_TRUE(append_suffix(name, sizeof name, ".sql"));
  EXPECT_STREQ(name, "a.txt.sql");
  char upper[12] = "B.SQL";
  EXPECT_TRUE(append_suffix(upper, sizeof upper, ".sql"));
  EXPECT_STREQ(upper, "B.SQL");
  // The result would need 8 + 4 + 1 = 13 bytes, so the call fails and leaves the name unchanged.
  char full[10] = "abcdefgh";
  EXPECT_FALSE(append_suffix(full, sizeof full, ".sql"));
  EXPECT_STREQ(full, "abcdefgh");
}

// A last argument of 1 drops the lines that begin with #, and 0 copies them too. A null source
// name gives an empty target.
TEST_F(batch_test, CopyTextFile) {
  dir.write("src", "# comment\nselect 1;\n#x\nselect 2;\n");
  EXPECT_EQ(copy_text_file(nullptr, dir.path("src").c_str(), nullptr, dir.path("dst").c_str(), 1),
            0);
  EXPECT_EQ(read_file(dir.path("dst")), "select 1;\nselect 2;\n");
  EXPECT_EQ(copy_text_file(nullptr, dir.path("src").c_str(), nullptr, dir.path("dst").c_str(), 0),
            0);
  EXPECT_EQ(read_file(dir.path("dst")), read_file(dir.path("src")));
  EXPECT_EQ(copy_text_file(nullptr, nullptr, nullptr, dir.path("empty").c_str(), 0), 0);
  EXPECT_EQ(read_file(dir.path("empty")), "");
  stderr_capture err;
  std::string target = dir.root + "/";
  // A missing source gives -817 and leaves no target behind; -816 is for a target that cannot be
  // created, below for want of the directory no.
  EXPECT_EQ(copy_text_file(nullptr, dir.path("none").c_str(), target.c_str(), "t", 0), -1);
  EXPECT_EQ(session.last_code, -817);
  EXPECT_FALSE(std::filesystem::exists(dir.path("t")));
  EXPECT_EQ(copy_text_file(nullptr, nullptr, nullptr, dir.path("no/dir").c_str(), 0), -1);
  EXPECT_EQ(session.last_code, -816);
}

}  // namespace
