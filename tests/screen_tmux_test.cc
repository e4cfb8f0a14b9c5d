// The screen library on a terminal: scrdemo runs in a pane of a private tmux
// server (80 x 25), is typed at with send-keys and read back with
// capture-pane. Each test starts its own server on its own socket and stops
// only that one.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pw_testing.h"
#include "screen/help_tree_testing.h"

namespace {

// Makes one shell word of any text. Inside single quotes nothing is special but the quote itself,
// so each one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command: its standard output and error, and its status.
std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // This is the wait status of pclose, not the plain exit code, so callers should compare it with
  // 0 only. When popen fails, the caller's status is left unchanged.
  int rc = pclose(p);
  if (status != nullptr) *status = rc;
  return out;
}

// Polls the condition every 20 ms for up to 20 seconds, then tries a last time. The condition runs
// many times, so it must not change what it looks at.
bool eventually(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// Blank lines in the middle are kept, while the newline at the end adds no further empty line.
// This is why the row numbers of a capture are the screen's rows.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Owns one tmux server and the temporary directory with its socket, its configuration and the
// files the script writes. The destructor stops the server before dir_ is destroyed. A test must
// check started() first, because a constructor cannot fail the test by itself.
class Pane {
 public:
  // Runs the shell script in a pane whose working directory is a fresh
  // temporary directory.
  explicit Pane(const std::string& script, const std::string& size = "-x 80 -y 25") {
    static int serial = 0;
    if (dir_.root.empty()) return;
    // The process id keeps parallel test programs apart, the serial number the panes of one
    // program.
    socket_ = "dalvq-scr-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    // remain-on-exit keeps the pane readable after its program has ended, and without the status
    // line the pane has the full 25 rows. The temporary stream is closed at the end of the
    // statement, so the file is complete before tmux reads it.
    std::ofstream(dir_.path("tmux.conf")) << "set -g remain-on-exit on\n"
                                          "set -g default-terminal tmux-256color\n"
                                          "set -g status off\n";
    std::string env = "QUORVANEDIR=" + quote(getenv("QUORVANEDIR") ? getenv("QUORVANEDIR") : "") +
                      " CLIENT_LOCALE=en_us.utf8 SCRDEMO=" + quote(SCRDEMO_PATH);
    int status = 0;
    // The script goes through several shells, so it is quoted once for sh -c and the whole command
    // once more for the shell that popen starts.
    std::string out = tmux("new-session -d " + size + " -c " + quote(dir_.root) + " " +
                               quote("env " + env + " sh -c " + quote(script)),
                           &status);
    started_ = status == 0;
    EXPECT_TRUE(started_) << out;
  }
  ~Pane() {
    if (!dir_.root.empty()) tmux("kill-server");
  }

  bool started() const { return started_; }
  std::string tmux(const std::string& args, int* status = nullptr) const {
    // TMUX is removed so that the tests also run from inside a tmux session. The socket name, the
    // socket directory and -f keep the user's own server and settings out of it.
    return run("env -u TMUX TMUX_TMPDIR=" + quote(dir_.root) + " tmux -u -L " + socket_ +
                   " -f " + quote(dir_.path("tmux.conf")) + " " + args,
               status);
  }
  void keys(const std::string& names) const { tmux("send-keys " + names); }
  void hex(const std::string& bytes) const { tmux("send-keys -H " + bytes); }
  // With attributes the lines contain the escape sequences for colour and reverse video, which
  // reverse_mask reads. Without them they are plain text to compare directly.
  std::vector<std::string> screen(bool attributes = false) const {
    return split_lines(tmux(std::string("capture-pane -p") + (attributes ? " -e" : "")));
  }
  bool shows(const std::string& text) const {
    for (const std::string& line : screen())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::string file(const std::string& name) const { return pwtest::read_file(dir_.path(name)); }
  std::string path(const std::string& name) const { return dir_.path(name); }

 private:
  TempDir dir_;
  std::string socket_;
  bool started_ = false;
};

// The program in draw mode between two readings of the terminal's modes.
const char draw_script[] =
    "stty -g > before; \"$SCRDEMO\" draw pid; echo $? > rc; stty -g > after";

// The 25 rows that draw mode leaves: rows 0 to 7, sixteen empty ones, and the bottom line in row
// 24.
const std::vector<std::string> picture = {
    "SELECT FROM t",
    "",
    "Dalvoq screen test",
    "",
    "",
    "          a line in the middle          standout",
    "",
    "\xe4\xb8\xad\xe6\x96\x87 \xe2\x82\xac 12",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "bottom line",
};

// The bottom line stands in the last row, so its arrival is taken as the sign that the picture is
// on the screen.
bool drawn(const Pane& pane) { return pane.shows("bottom line"); }

// Per character of a captured line: 'S' in reverse video, '.' otherwise.
std::string reverse_mask(const std::string& line) {
  std::string mask;
  bool reverse = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Reads an attribute sequence up to its closing "m". Its parameters are split at semicolons
    // and applied in order, so "1;7" turns reverse on and "0" turns it off.
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t end = line.find('m', i);
      std::string params = line.substr(i + 2, end - i - 2);
      std::istringstream in(params);
      std::string p;
      // An empty parameter list means reset. It needs its own test, since getline yields nothing
      // from an empty string.
      if (params.empty()) reverse = false;
      while (std::getline(in, p, ';')) {
        if (p == "7") reverse = true;
        if (p == "0" || p == "27" || p.empty()) reverse = false;
      }
      // Leaves i on the "m", and the loop's ++i steps past it.
      i = end;
      continue;
    }
    // Skips the continuation bytes of UTF-8, so a character of three bytes adds one mark to the
    // mask.
    if ((static_cast<unsigned char>(line[i]) & 0xc0) == 0x80) continue;
    mask += reverse ? 'S' : '.';
  }
  return mask;
}

TEST(ScreenOnTmux, DrawnScreenReadsBackExactly) {
  Pane pane(draw_script);
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(eventually([&] { return drawn(pane); })) << pane.tmux("capture-pane -p");
  // Also: the bottom-right cell, drawn as "x", never reaches the terminal.
  EXPECT_EQ(pane.screen(), picture);
  EXPECT_EQ(pane.tmux("display -p '#{pane_width}x#{pane_height}'"), "80x25\n");
}

TEST(ScreenOnTmux, StandoutIsTheTerminalsReverseVideo) {
  Pane pane(draw_script);
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(eventually([&] { return drawn(pane); }));
  std::vector<std::string> rows = pane.screen(true);
  ASSERT_GE(rows.size(), 6u);
  // The six letters of SELECT are lit, and the seven characters of " FROM t" are plain.
  EXPECT_EQ(reverse_mask(rows[0]), "SSSSSS.......");
  EXPECT_EQ(reverse_mask(rows[2]), std::string(18, '.'));
  // Ten blanks, the twenty characters of the middle text and ten more blanks make the 40 plain
  // cells before "standout".
  EXPECT_EQ(reverse_mask(rows[5]), std::string(40, '.') + "SSSSSSSS");
}

TEST(ScreenOnTmux, KeysDecodeToTheirCodes) {
  Pane pane("\"$SCRDEMO\" keys keys.log");
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(eventually([&] { return pane.shows("keys:"); }));
  struct {
    const char* hex;   // bytes to send, or null
    const char* keys;  // tmux key names
    const char* logged;
  } cases[] = {
      {nullptr, "Up", "1 2000"},
      {nullptr, "Down", "1 2001"},
      {nullptr, "Left", "1 2002"},
      {nullptr, "Right", "1 2003"},
      {"1b 5b 41", nullptr, "1 2000"},
      {"1b 4f 41", nullptr, "1 2000"},
      {"1b 4f 44", nullptr, "1 2002"},
      {"1b 5b 31 3b 35 43", nullptr, "1 2003"},
      {nullptr, "Escape", "1 2016"},
      {nullptr, "BSpace", "1 2004"},
      {nullptr, "C-h", "1 2004"},
      {nullptr, "Enter", "1 13"},
      {nullptr, "Tab", "1 17"},
      {nullptr, "C-c", "1 2011"},
      {nullptr, "C-b", "1 17"},
      {nullptr, "C-a", "1 2009"},
      {nullptr, "C-x", "1 2010"},
      {nullptr, "C-d", "1 4"},
      {nullptr, "C-z", "1 17"},
      {nullptr, "F1 Home DC NPage C-w C-r a", "1 97"},
      {"c3 a9", nullptr, "2 195 169"},
      {nullptr, "C-p", "1 16"},
  };
  // Grows with each case, and the whole log is compared each time, so a stray record from one key
  // fails at that case or the next. The case that sends seven keys expects the single line for
  // "a": the six before it must log nothing.
  std::string expected;
  for (const auto& c : cases) {
    if (c.hex != nullptr)
      pane.hex(c.hex);
    else
      pane.keys(c.keys);
    expected += std::string(c.logged) + "\n";
    // Waits for the length only. The exact comparison follows as an ASSERT, because after one
    // wrong line the later cases could not match either.
    EXPECT_TRUE(eventually([&] { return pane.file("keys.log").size() >= expected.size(); }))
        << (c.hex ? c.hex : c.keys);
    ASSERT_EQ(pane.file("keys.log"), expected) << (c.hex ? c.hex : c.keys);
  }
  pane.keys("q");
  EXPECT_TRUE(eventually([&] { return pane.file("keys.log").size() > expected.size(); }));
}

TEST(ScreenOnTmux, NormalEndRestoresTheTerminal) {
  Pane pane(draw_script);
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(eventually([&] { return drawn(pane); }));
  pane.keys("q");
  // The script writes "after" last, so once it has content the exit status in "rc" is complete
  // too.
  ASSERT_TRUE(eventually([&] { return !pane.file("after").empty(); }));
  EXPECT_EQ(pane.file("rc"), "0\n");
  EXPECT_EQ(pane.file("after"), pane.file("before"));
}

TEST(ScreenOnTmux, TerminateSignalRestoresTheTerminal) {
  Pane pane(draw_script);
  ASSERT_TRUE(pane.started());
  // The process id file is written after the drawing calls but before the first key is read, and
  // the picture is seen separately, so both are waited for.
  ASSERT_TRUE(eventually([&] { return drawn(pane) && !pane.file("pid").empty(); }));
  pid_t pid = std::stoi(pane.file("pid"));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(eventually([&] { return !pane.file("after").empty(); }));
  // 143 is 128 + 15, the shell's status for a program ended by SIGTERM.
  EXPECT_EQ(pane.file("rc"), "143\n");
  EXPECT_EQ(pane.file("after"), pane.file("before"));
}

TEST(ScreenOnTmux, LostTerminalEndsTheProgram) {
  // With hang-up ignored only the reads tell that the terminal is gone.
  Pane pane("trap '' HUP; \"$SCRDEMO\" keys keys.log; echo $? > rc");
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(eventually([&] { return pane.shows("keys:"); }));
  // Takes the terminal away while the program waits for a key. The temporary directory belongs to
  // the pane object, so the files can still be read afterwards.
  pane.tmux("kill-server");
  ASSERT_TRUE(eventually([&] { return !pane.file("rc").empty(); }));
  EXPECT_EQ(pane.file("rc"), "1\n");
  // The failed read must end the program before it logs a key line.
  EXPECT_EQ(pane.file("keys.log"), "");
}

TEST(ScreenOnTmux, StartFailsWithTheReasonOnAnUnfitTerminal) {
  struct {
    const char* size;
    const char* script;
    const char* message;
  } cases[] = {
      {"-x 70 -y 20", "\"$SCRDEMO\" draw 2> err; echo $? > rc",
       "the terminal has 20 lines and 70 columns; the screen needs 25 lines and 80 columns\n"},
      {"-x 80 -y 25", "TERM=no-such-terminal \"$SCRDEMO\" draw 2> err; echo $? > rc",
       "the terminal type \"no-such-terminal\" is not known\n"},
      {"-x 80 -y 25", "\"$SCRDEMO\" draw < /dev/null 2> err; echo $? > rc", ""},
  };
  for (const auto& c : cases) {
    // Made inside the loop, because the size belongs to the server's session and each case needs
    // fresh "err" and "rc" files.
    Pane pane(c.script, c.size);
    ASSERT_TRUE(pane.started());
    // The shell creates "rc" after the program has ended, so the error text in "err" is complete
    // by then.
    ASSERT_TRUE(eventually([&] { return !pane.file("rc").empty(); })) << c.script;
    EXPECT_EQ(pane.file("rc"), "1\n") << c.script;
    EXPECT_EQ(pane.file("err"), c.message) << c.script;
  }
}

TEST(ScreenOnTmux, OneChangedCellSendsAFewBytes) {
  Pane pane(draw_script);
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(eventually([&] { return drawn(pane); }));
  // The pipe is opened only after the picture has been drawn, so the file receives just the output
  // that follows the "x" key.
  pane.tmux("pipe-pane -o " + quote("cat > " + quote(pane.path("bytes"))));
  pane.keys("x");
  ASSERT_TRUE(eventually([&] { return pane.screen().at(10) == std::string(40, ' ') + "Z"; }));
  // The cursor placement, the byte, and the cursor back where the program left it.
  const std::string sent = "\x1b[11;41HZ\x1b[11;42H";
  // Waits for enough bytes and then closes the pipe, so the exact comparison also catches surplus
  // output that came by then.
  EXPECT_TRUE(eventually([&] { return pane.file("bytes").size() >= sent.size(); }));
  pane.tmux("pipe-pane");
  EXPECT_EQ(pane.file("bytes"), sent);
  EXPECT_EQ(sent.size(), 17u);
}

// --- Dialogues: ring menus, prompts, pick lists, help and the shell escape ---

std::string help_source() {
  // The 25 lines, numbered 101 to 125, are more than the 21 rows a help page has here, so the text
  // needs a second page.
  std::string s = "@48001 kind=help\n";
  for (int i = 1; i <= 25; ++i) s += "help line " + std::to_string(100 + i) + "\n";
  s += "@48002 kind=help\nThe Run and Exit items.\n";
  return s;
}

// scrdemo in the given mode with its help texts, logging to "log".
std::string demo(const help_tree& tree, const std::string& mode) {
  // Sets QUORVANEDIR again for the program alone, in place of the value the pane exported, so that
  // it finds the test's help texts. The file names are relative to the pane's temporary directory.
  return "stty -g > before; QUORVANEDIR=" + quote(tree.dir) + " \"$SCRDEMO\" " + mode +
         " log; echo $? > rc";
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The reverse-video mask of a captured line without its plain tail.
std::string lit(const std::string& line) {
  // Without the plain tail the result does not depend on how far a line is padded. An empty result
  // means that nothing in the line is highlighted.
  std::string mask = reverse_mask(line);
  while (!mask.empty() && mask.back() == '.') mask.pop_back();
  return mask;
}

// The log is compared as a whole, so the text passed in must repeat the lines logged earlier in
// the test.
bool logged(const Pane& pane, const std::string& lines) {
  return eventually([&] { return pane.file("log") == lines; });
}

// Each test gets its own message tree. The pane is a local of the test body, so its server is
// stopped before the tree goes away.
class DialogueOnTmux : public ::testing::Test {
 protected:
  // scrdemo in the mode once it shows the text; null when it does not.
  std::unique_ptr<Pane> start(const std::string& mode, const std::string& shown) {
    if (!tree.made) return nullptr;
    auto pane = std::make_unique<Pane>(demo(tree, mode));
    if (!pane->started() || !eventually([&] { return pane->shows(shown); })) return nullptr;
    return pane;
  }
  static bool ended(const Pane& pane) {
    return eventually([&] { return pane.file("rc") == "0\n"; });
  }

  help_tree tree{getenv("QUORVANEDIR"), MSGC_PATH, help_source()};
};

TEST_F(DialogueOnTmux, MenuChoosesByLetterAndArrows) {
  std::unique_ptr<Pane> started = start("menu", "DEMO:");
  ASSERT_NE(started, nullptr);
  const Pane& pane = *started;
  std::vector<std::string> rows = pane.screen(true);
  EXPECT_EQ(trimmed(pane.screen().at(0)), "DEMO:   New  Run  Info  Exit");
  // The highlight covers the name and the blank on either side: seven plain cells, then the five
  // of " New ".
  EXPECT_EQ(lit(rows.at(0)), ".......SSSSS");
  EXPECT_EQ(pane.screen().at(1), "Makes a new statement.");
  pane.keys("Right");
  ASSERT_TRUE(eventually([&] { return pane.screen().at(1) == "Runs the statement."; }));
  EXPECT_EQ(lit(pane.screen(true).at(0)), "............SSSSS");
  pane.keys("i");
  ASSERT_TRUE(logged(pane, "choice 3 raw\n"));
  // The choice by letter left Info as the current item, so two steps to the left reach New.
  pane.keys("Left Left Enter");
  ASSERT_TRUE(logged(pane, "choice 3 raw\nchoice 1 raw\n"));
  pane.keys("Left Enter");  // round the ring to the last item
  ASSERT_TRUE(logged(pane, "choice 3 raw\nchoice 1 raw\nchoice 4 raw\n"));
  ASSERT_TRUE(ended(pane));
}

TEST_F(DialogueOnTmux, PromptHidesThePassword) {
  std::unique_ptr<Pane> started = start("prompt", "PASSWORD >>");
  ASSERT_NE(started, nullptr);
  const Pane& pane = *started;
  EXPECT_EQ(pane.screen().at(1), "Enter the password of the user.");
  pane.keys("s3cret");
  pane.keys("Enter");
  // The log proves that the answer arrived in full. The program then waits for "q", which leaves
  // the screen in place for the checks below.
  ASSERT_TRUE(logged(pane, "answer s3cret 0\n"));
  EXPECT_FALSE(pane.shows("s3cret"));
  EXPECT_FALSE(pane.shows("*"));
  EXPECT_EQ(trimmed(pane.screen().at(0)), "PASSWORD >>");
  pane.keys("q");
  ASSERT_TRUE(ended(pane));
}

TEST_F(DialogueOnTmux, PickListPagesAndChooses) {
  std::unique_ptr<Pane> started = start("pick", "table_100");
  ASSERT_NE(started, nullptr);
  const Pane& pane = *started;
  // 60 names of 9 bytes in columns 11 wide, 5 rows: 34 names and " ..." on
  // page 1, the default name highlighted.
  std::vector<std::string> rows = pane.screen();
  EXPECT_EQ(trimmed(rows.at(5)),
            " table_100  table_105  table_110  table_115  table_120  table_125  table_130");
  EXPECT_EQ(trimmed(rows.at(9)),
            " table_104  table_109  table_114  table_119  table_124  table_129  ...");
  // The default table_112 is entry 12 counted from 0. With 5 rows to a column that is column 2,
  // row 2: screen row 5 + 2 = 7 and 2 * 11 = 22 plain cells before it.
  EXPECT_EQ(lit(pane.screen(true).at(7)), std::string(22, '.') + std::string(11, 'S'));
  pane.keys("Down");
  ASSERT_TRUE(eventually(
      [&] { return lit(pane.screen(true).at(8)) == std::string(22, '.') + std::string(11, 'S'); }));
  EXPECT_EQ(lit(pane.screen(true).at(7)), "");
  // "." shows the next page with its first name highlighted.
  pane.keys(".");
  pane.keys("Enter");
  // On the second page " ..." takes the first place, so table_134, the first name not on page 1,
  // moves down to row 6.
  ASSERT_TRUE(eventually([&] { return pane.screen().at(5).substr(0, 4) == " ..."; }));
  EXPECT_EQ(trimmed(pane.screen().at(6)),
            " table_134  table_139  table_144  table_149  table_154  table_159");
  EXPECT_EQ(lit(pane.screen(true).at(6)), std::string(11, 'S'));
  // One column to the right is five names further: from table_134 to table_139.
  pane.keys("Right Enter");
  ASSERT_TRUE(logged(pane, "picked table_139 0\n"));
  pane.keys("q");
  ASSERT_TRUE(ended(pane));
}

TEST_F(DialogueOnTmux, HelpScreenAndBackToTheSameScreen) {
  std::unique_ptr<Pane> started = start("menu", "DEMO:");
  ASSERT_NE(started, nullptr);
  const Pane& pane = *started;
  // Captured with attributes, so the later comparisons also check that the highlight is back on
  // the same item.
  std::vector<std::string> before = pane.screen(true);
  pane.keys("?");
  ASSERT_TRUE(eventually([&] { return pane.shows("help line 121"); }));
  std::vector<std::string> rows = pane.screen();
  EXPECT_EQ(trimmed(rows.at(0)), "HELP:   Screen  Resume");
  EXPECT_EQ(rows.at(1), "Shows the next page of help.");
  EXPECT_EQ(rows.at(3), std::string(79, '-'));
  EXPECT_EQ(rows.at(4), "help line 101");
  // Rows 4 to 24 hold 21 lines, which are 101 to 121. The remaining four come on the next page.
  EXPECT_EQ(rows.at(24), "help line 121");
  // Help inside help is refused on the bottom line.
  pane.keys("C-w");
  ASSERT_TRUE(eventually([&] { return pane.shows("Help is already being shown."); }));
  pane.keys("Enter");
  ASSERT_TRUE(eventually([&] { return pane.shows("End of help text."); }));
  rows = pane.screen();
  EXPECT_EQ(rows.at(4), "help line 122");
  EXPECT_EQ(rows.at(7), "help line 125");
  // On the last page the highlight has moved to Resume, so the next Enter ends the help without an
  // arrow key.
  EXPECT_EQ(rows.at(1), "Ends help and goes back.");
  pane.keys("Enter");
  ASSERT_TRUE(eventually([&] { return pane.screen(true) == before; }))
      << pane.tmux("capture-pane -p");
  // CTRL_W in the menu shows the same help; Resume ends it at once.
  pane.keys("C-w");
  ASSERT_TRUE(eventually([&] { return pane.shows("help line 101"); }));
  pane.keys("r");
  ASSERT_TRUE(eventually([&] { return pane.screen(true) == before; }));
  pane.keys("e");
  // The log holds this line alone, so neither the help keys nor the choices inside the help were
  // reported as choices of the menu.
  ASSERT_TRUE(logged(pane, "choice 4 raw\n"));
}

TEST_F(DialogueOnTmux, ShellEscapeRunsTheCommandAndComesBack) {
  std::unique_ptr<Pane> started = start("menu", "DEMO:");
  ASSERT_NE(started, nullptr);
  const Pane& pane = *started;
  std::vector<std::string> before = pane.screen(true);
  pane.keys("!");
  ASSERT_TRUE(eventually([&] { return pane.screen().at(24) == "!"; }));
  // Quoted so that tmux receives the command as one argument and types it with its blanks.
  pane.keys(quote("echo shell-said-hi; stty -g > during"));
  pane.keys("Enter");
  ASSERT_TRUE(eventually([&] { return pane.shows("Press RETURN to continue."); }))
      << pane.tmux("capture-pane -p");
  EXPECT_TRUE(pane.shows("shell-said-hi"));
  // The command ran with the terminal in the modes the program found.
  EXPECT_EQ(pane.file("during"), pane.file("before"));
  pane.keys("Enter");
  // The mode is logged after the escape has returned, so "raw" shows that the program took the
  // terminal back.
  ASSERT_TRUE(logged(pane, "shell raw\n"));
  ASSERT_TRUE(eventually([&] { return pane.screen(true) == before; }))
      << pane.tmux("capture-pane -p");
  // The same menu, reading keys one by one again.
  pane.keys("r");
  ASSERT_TRUE(logged(pane, "shell raw\nchoice 2 raw\n"));
  pane.keys("e");
  ASSERT_TRUE(ended(pane));
  EXPECT_EQ(pane.file("log"), "shell raw\nchoice 2 raw\nchoice 4 raw\n");
}

}  // namespace
