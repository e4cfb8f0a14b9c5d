/*
 * Tests how parse_options turns a command line into session settings, a database name and a file
 * list, and how read_environment fills the session from environment variables. Both leave their
 * results in global state, so the fixture resets the session before each test and the tests remove
 * the variables they set. The terminal state of standard input is forced, as the expected menu
 * mode depends on it.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "sqltool/tool_unit_testing.h"
#include "values/values.h"

namespace {

struct options_test : ::testing::Test {
  void SetUp() override { tool_test_reset_session(); }
  void TearDown() override { tool_test_force_stdin_terminal(0); }
};

TEST_F(options_test, ParseOptionsTable) {
  struct row {
    std::vector<std::string> args;
    bool terminal;
    int menu, echo, ansi, hex;
    const char* script;
    const char* answer;
    const char* database;
    std::vector<std::string> files;
  };
  // The same word can end up in different places. "-e" means echo in the seventh row, but is the
  // keystroke script "e" in the next two, where "db" after it becomes the first answer instead of
  // the database. "-TQ" is expected in lower case, and "more" behind its answer appears in no
  // result.
  const row rows[] = {
      {{}, true, 1, 0, 0, 0, nullptr, nullptr, nullptr, {}},
      {{}, false, 0, 0, 0, 0, nullptr, nullptr, nullptr, {}},
      {{"-", "file"}, true, 0, 0, 0, 0, nullptr, nullptr, "-", {"file"}},
      {{"db"}, false, 0, 0, 0, 0, nullptr, nullptr, "db", {}},
      {{"db"}, true, 1, 0, 0, 0, nullptr, nullptr, "db", {}},
      {{"db", "--"}, false, 1, 0, 0, 0, "-", nullptr, "db", {}},
      {{"-e", "-ansi", "-X", "db", "a", "b"}, true, 0, 1, 1, 1, nullptr, nullptr, "db", {"a", "b"}},
      {{"-ansi", "-e", "db"}, false, 1, 0, 1, 0, "e", "db", nullptr, {}},
      {{"-X", "-e"}, false, 1, 0, 0, 1, "e", nullptr, nullptr, {}},
      {{"-v", "x"}, false, 1, 0, 0, 0, "v", "x", nullptr, {}},
      {{"db", "-TQ", "ans", "more"}, false, 1, 0, 0, 0, "tq", "ans", "db", {}},
      {{"-", "-", "--", "f.sql"}, false, 0, 0, 0, 0, nullptr, nullptr, "-", {"-", "--", "f.sql"}},
  };
  for (const row& r : rows) {
    // Without a fresh session, a flag set by one row would still be on in the next.
    tool_test_reset_session();
    tool_test_force_stdin_terminal(r.terminal ? 1 : 0);
    // argv points into these copies, so storage must not grow or be changed once the pointers are
    // taken.
    std::vector<std::string> storage = r.args;
    std::vector<char*> argv{const_cast<char*>("dalvq")};
    for (std::string& a : storage) argv.push_back(a.data());
    // The closing null is left out of the argument count, as it is for main.
    argv.push_back(nullptr);
    const char* database = nullptr;
    int count = -1;
    char** files = nullptr;
    std::string label = ::testing::PrintToString(r.args);
    ASSERT_EQ(
        parse_options(static_cast<int>(argv.size() - 1), argv.data(), &database, &count, &files),
        0);
    EXPECT_EQ(session.menu_mode, r.menu) << label;
    EXPECT_EQ(session.echo_input, r.echo) << label;
    EXPECT_EQ(session.ansi_warn, r.ansi) << label;
    EXPECT_EQ(session.hex_escapes, r.hex) << label;
    EXPECT_STREQ(session.keystroke_script, r.script) << label;
    EXPECT_STREQ(session.first_answer, r.answer) << label;
    EXPECT_STREQ(database, r.database) << label;
    std::vector<std::string> got;
    for (int i = 0; i < count; ++i) got.push_back(files[i]);
    EXPECT_EQ(got, r.files) << label;
  }
}

TEST_F(options_test, EnvironmentDefaults) {
  // Cleared first, so that values from the shell that runs the tests cannot hide the defaults.
  for (const char* name :
       {"DBPRINT", "DBPATH", "TMP", "TEMP", "DBANSIWARN", "DALVQNOIGN", "DBDELIMITER", "DBTEMP"})
    unsetenv(name);
  read_environment();
  EXPECT_STREQ(session.print_command, "lpr");
  EXPECT_STREQ(session.command_path, ".");
  EXPECT_STREQ(session.temp_dir, "/tmp");
  EXPECT_STREQ(session.field_delimiter, "|");
  EXPECT_EQ(session.ansi_warn, 0);
  EXPECT_EQ(session.stop_at_first_error, 0);

  // Empty values on purpose: for these two switches it is enough that the variable exists.
  setenv("DBANSIWARN", "", 1);
  setenv("DALVQNOIGN", "", 1);
  setenv("TEMP", "/var/tmp", 1);
  setenv("DBDELIMITER", ";", 1);
  setenv("DBPATH", "/d1:/d2", 1);
  // Read again into the same session, so the new values must replace the defaults stored by the
  // first call.
  read_environment();
  EXPECT_EQ(session.ansi_warn, 1);
  EXPECT_EQ(session.stop_at_first_error, 1);
  EXPECT_STREQ(session.temp_dir, "/var/tmp");
  EXPECT_STREQ(session.field_delimiter, ";");
  EXPECT_STREQ(session.command_path, "/d1:/d2");
  for (const char* name : {"DBANSIWARN", "DALVQNOIGN", "TEMP", "DBDELIMITER", "DBPATH"})
    unsetenv(name);
}

TEST_F(options_test, FloatMaskSetsTheValueLibrarysFloatPlaces) {
  // The places are kept by the value library, so the old value is put back at the end.
  int32_t saved = value_float_places();
  struct row {
    const char* mask;
    int32_t places;
  };
  // The order of the rows matters. A mask that is not wholly a number changes nothing, so "x"
  // still expects the 3 of the row before, and "4y" and "" expect 12.
  const row rows[] = {{"3", 3}, {"x", 3}, {"12", 12}, {"4y", 12}, {"", 12}, {"0", 0}};
  for (const row& r : rows) {
    setenv("DBFLTMASK", r.mask, 1);
    read_environment();
    EXPECT_EQ(value_float_places(), r.places) << r.mask;
  }
  unsetenv("DBFLTMASK");
  // With the variable gone, reading the environment must leave a value set directly alone.
  value_set_float_places(7);
  read_environment();
  EXPECT_EQ(value_float_places(), 7);
  value_set_float_places(saved);
}

}  // namespace
