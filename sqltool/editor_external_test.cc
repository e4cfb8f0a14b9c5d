// The external editor: its arguments, the command line that carries them
// without a shell, and a run of a recording editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "sqltool/editor_testing.h"

namespace {

using args = std::vector<std::string>;

// The marker goes in only when the base name of the first word is exactly "vi" and error_file is
// set, so "/usr/bin/vi" gets it and "vim" does not. It follows the user's own options, as with "vi
// -R". Runs of blanks give no empty words, and a command without words gives an empty vector,
// without even the file, which run_editor takes as a program not started.
TEST(EditorArguments, TheCommandsWordsTheMarkerForViThenTheFile) {
  struct {
    const char* command;
    int error_file;
    args expected;
  } cases[] = {
      {"vi", 1, {"vi", "+/^#/", "/tmp/rsq1.err"}},
      {"vi -R", 1, {"vi", "-R", "+/^#/", "/tmp/rsq1.err"}},
      {"/usr/bin/vi", 1, {"/usr/bin/vi", "+/^#/", "/tmp/rsq1.err"}},
      {"vi", 0, {"vi", "/tmp/rsq1.err"}},
      {"vim", 1, {"vim", "/tmp/rsq1.err"}},
      {"  ed   -s ", 0, {"ed", "-s", "/tmp/rsq1.err"}},
      {"", 1, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(editor_arguments(c.command, "/tmp/rsq1.err", c.error_file), c.expected) << c.command;
}

// Each case begins with a plain word because build_command_line writes the program without quotes.
// Backslashes are doubled only before a quote: two of them and a quote become five backslashes and
// the quote, while "back\slash" keeps its single one. An empty argument survives as a pair of
// quotes.
TEST(EditorArguments, TheCommandLineSplitsBackIntoTheSameArguments) {
  args cases[] = {
      {"vi", "+/^#/", "/tmp/my work file.err"},
      {"ed", "a \"quoted\" name", "back\\slash", "trailing\\", "two\\\\\"", ""},
      {"nano", "$(rm -rf x); `y` | z > w"},
  };
  for (const args& a : cases) EXPECT_EQ(pw_split_command_line(build_command_line(a).c_str()), a);
}

// The editor's command outlives a test, so it is emptied on both sides of each one; a command left
// over would make run_editor skip DBEDIT and the prompt.
struct ExternalEditor : tool_screen {
  TempDir dir;
  std::string log = dir.path("argv.log");
  // In this script the empty loop leaves f at the last argument, which is the file to edit.
  std::string script;
  void SetUp() override {
    tool_screen::SetUp();
    editor_set_command("");
    // Records its arguments, one a line, and adds a line to the file.
    script = dir.write("editor.sh", "printf '%s\\n' \"$@\" > '" + log +
                                        "'\nfor f; do :; done\necho edited >> \"$f\"\n");
  }
  void TearDown() override {
    editor_set_command("");
    tool_screen::TearDown();
  }
};

TEST_F(ExternalEditor, DbeditRunsOnTheFileAsOneArgumentAndIsKept) {
  std::string command = "sh " + script;
  EnvGuard dbedit("DBEDIT", command.c_str());
  std::string file = dir.write("my work", "select 1;\n");
  // Drops the log of the setup, so that the modes found below come from the run.
  con.take_log();
  EXPECT_EQ(run_editor(file.c_str(), "", 0), 0);
  // The terminal is in its saved mode while the editor runs.
  std::string modes = con.take_log();
  std::size_t cooked = modes.find("cooked");
  ASSERT_NE(cooked, std::string::npos) << modes;
  EXPECT_NE(modes.find("raw", cooked), std::string::npos) << modes;
  EXPECT_EQ(read_file(log), file + "\n");
  EXPECT_EQ(read_file(file), "select 1;\nedited\n");
  EXPECT_EQ(editor_command(), command);
  EXPECT_EQ(curscr->clear, 1);
  // The suffix is part of the file's one argument.
  dir.write("my work.err", "#\n");
  // The marker is not added although error_file is 1, since the first word is "sh".
  EXPECT_EQ(run_editor(file.c_str(), ".err", 1), 0);
  EXPECT_EQ(read_file(log), file + ".err\n");
}

TEST_F(ExternalEditor, WithoutDbeditThePromptOffersTheUsualEditor) {
  // A short name, found along PATH: the prompt's answer holds 49 bytes.
  std::string command = "qv-test-editor";
  std::string program = dir.write(command, "#!/bin/sh\n. '" + script + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::string path = dir.root + ":" + std::getenv("PATH");
  EnvGuard search("PATH", path.c_str());
  EnvGuard dbedit("DBEDIT", nullptr);
  EnvGuard visual("VISUAL", command.c_str());
  std::string file = dir.write("q.sql", "select 1;\n");
  // Return alone accepts the offered answer, here the value of VISUAL.
  con.keys({fake_vk(PW_VK_RETURN)});
  EXPECT_EQ(run_editor(file.c_str(), "", 0), 0);
  EXPECT_EQ(editor_command(), command);
  EXPECT_EQ(read_file(log), file + "\n");
  // Kept: the next edit asks nothing.
  EXPECT_EQ(run_editor(file.c_str(), "", 0), 0);
  EXPECT_EQ(read_file(file), "select 1;\nedited\nedited\n");
}

TEST_F(ExternalEditor, AnInterruptedPromptAnswersMinus2) {
  EnvGuard dbedit("DBEDIT", nullptr);
  con.keys({fake_char(3)});
  // The prompt fails before the command is stored or the screen is left, so nothing is kept.
  EXPECT_EQ(run_editor(dir.path("q.sql").c_str(), "", 0), -2);
  EXPECT_EQ(editor_command(), "");
}

TEST_F(ExternalEditor, AProgramThatCannotStartIsReportedAndForgotten) {
  std::string missing = dir.path("no-such-editor");
  EnvGuard dbedit("DBEDIT", missing.c_str());
  std::string file = dir.write("q.sql", "select 1;\n");
  stderr_capture err;
  EXPECT_EQ(run_editor(file.c_str(), "", 0), -1);
  EXPECT_EQ(err.text(), "\n  826: Cannot start the utility program.\n");
  // DBEDIT's value was stored before the start was tried; the failure clears it, so the next edit
  // looks for an editor afresh.
  EXPECT_EQ(editor_command(), "");
  EXPECT_EQ(read_file(file), "select 1;\n");
}

}  // namespace
