/*
 * Runs qvreg as a child process on a sandbox registry and compares its exit status and output with
 * the expected text. The qvreg helper puts the input in a file, starts the program through the
 * shell and returns both output streams in a QvregRun. Each call is a new process, so one call
 * sees the work of an earlier one only through what was stored. Tests therefore change the
 * registry with one command and look at the result with another, often a full export.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace {

// status is -1 when the shell did not exit normally. The two streams are kept apart so that a test
// can show that a failed command put nothing on standard output.
struct QvregRun {
  int status;
  std::string out, err;
};

// A file that cannot be opened gives an empty string, not an error, so a caller that depends on
// the file has to check for that.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole file and closes it before returning, so a child process started next reads
// the complete text.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs qvreg with the arguments (shell words) and the given standard input.
QvregRun qvreg(const RegSandbox& reg, const std::string& args, const std::string& input = "") {
  std::string in = reg.root() + "/in", out = reg.root() + "/out", err = reg.root() + "/err";
  write_file(in, input);
  // args is pasted in without quoting, so the tests put keys in single quotes to keep their
  // backslashes. The redirections empty out and err first, so nothing of an earlier run remains.
  std::string cmd = std::string(QVREG_PROGRAM) + " " + args + " <" + in + " >" + out + " 2>" + err;
  int status = std::system(cmd.c_str());
  return QvregRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// Written exactly as export prints it, in key order and spacing, because tests compare an export
// with it byte for byte. One level of backslashes belongs to C++: four here are two in the text,
// which stand for one in the value. The dword 00000065 is 101, the number in the name UID101.
const char SEED[] =
    "QVREG 1\n"
    "\n[HKLM\\Software\\Quorvane\\SQLHOSTS\\srv1]\n"
    "class \"Quorvane Registry Info\"\n"
    "\"HOST\"=\"127.0.0.1\"\n"
    "\"Say\"=\"a \\\"b\\\" c\\\\d\\te\"\n"
    "\"Blob\"=hex:01,02,ff\n"
    "\n[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users]\n"
    "\"UIDSeed\"=dword:00000064\n"
    "\n[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Lock] volatile\n"
    "\n[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Usernames]\n"
    "\"VM\\\\alice\"=dword:00000065\n"
    "\"UID101\"=\"VM\\\\alice\"\n";

}  // namespace

TEST(Qvreg, ImportExportRoundTripsByteForByte) {
  RegSandbox reg;
  std::string file = reg.root() + "/seed.reg";
  write_file(file, SEED);
  QvregRun r = qvreg(reg, "import " + file);
  ASSERT_EQ(r.status, 0) << r.err;
  r = qvreg(reg, "export");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, SEED);
  // The value is stored as "Blob" and asked for as "blob": lookup ignores case, while the export
  // above keeps the stored spelling.
  r = qvreg(reg, "get 'HKLM\\Software\\Quorvane\\SQLHOSTS\\srv1' blob");
  EXPECT_EQ(r.out, "hex:01,02,ff\n");
  r = qvreg(reg, "ls 'HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Usernames'");
  EXPECT_EQ(r.out, "\"VM\\\\alice\"=dword:00000065\n\"UID101\"=\"VM\\\\alice\"\n");
}

TEST(Qvreg, DefaultSeedRoundTrips) {
  RegSandbox reg;
  std::string seed = slurp(QVREG_DEFAULT_SEED);
  // Without this check a missing seed file would be read as empty text and the failure would show
  // up later, as a puzzling import error or mismatch.
  ASSERT_FALSE(seed.empty());
  ASSERT_EQ(qvreg(reg, "import -", seed).status, 0);
  EXPECT_EQ(qvreg(reg, "export").out, seed);
  // get prints a string bare, while ls and export put it in quotes.
  QvregRun r = qvreg(reg, "get 'HKLM\\Software\\Quorvane\\SQLHOSTS\\qvlocal' PROTOCOL");
  EXPECT_EQ(r.out, "zesoctcp\n");
  r = qvreg(reg, "get 'HKLM\\Software\\Quorvane\\SQLHOSTS\\qvlocal_pipe' protocol");
  EXPECT_EQ(r.out, "zeipcnmp\n");
}

TEST(Qvreg, SetGetListDelete) {
  RegSandbox reg;
  // The quotes are part of the string. Appending another quoted piece makes the shell join both
  // into one word: 'HKLM\Software\T''\Sub' arrives as HKLM\Software\T\Sub.
  const std::string key = "'HKLM\\Software\\T'";
  struct Step {
    std::string args;
    int status;
    std::string out;
  } steps[] = {
      {"set " + key + " Host sz 'db one'", 0, ""},
      {"set " + key + " Seed dword 0x10", 0, ""},
      {"set " + key + "'\\Sub' A sz x", 0, ""},
      {"get " + key + " host", 0, "db one\n"},
      {"get " + key + " SEED", 0, "16\n"},
      {"ls " + key, 0, "Sub\\\n\"Host\"=\"db one\"\n\"Seed\"=dword:00000010\n"},
      {"set " + key + " Seed dword -1", 2, ""},
      {"set " + key + " Seed dword 4294967296", 2, ""},
      {"set " + key + " Seed qword 1", 2, ""},
      {"del " + key, 1, ""},
      {"del " + key + " Host", 0, ""},
      {"get " + key + " Host", 1, ""},
      {"del " + key + "'\\Sub'", 0, ""},
      {"del " + key, 0, ""},
      {"ls " + key, 1, ""},
      {"get 'HKXX\\a' b", 1, ""},
      {"get '\\\\nowhere\\HKLM\\a' b", 1, ""},
      {"frobnicate", 2, ""},
      {"get only-one", 2, ""},
  };
  // The steps build on each other, so their order matters. Seed is set as 0x10, which get prints
  // as 16 and ls as 00000010. Deleting the key gives 1 while Sub exists and 0 once Sub is gone.
  // Status 2 marks arguments that are refused, such as 4294967296, one more than a dword holds;
  // status 1 marks work that failed.
  for (const Step& s : steps) {
    QvregRun r = qvreg(reg, s.args);
    EXPECT_EQ(r.status, s.status) << s.args << "\n" << r.err;
    EXPECT_EQ(r.out, s.out) << s.args;
  }
  QvregRun r = qvreg(reg, "get '\\\\nowhere\\HKLM\\a' b");
  EXPECT_EQ(r.err, "qvreg: get: no such machine (code 53)\n");
  // The parent key that set created on the way stays after its child is deleted, and the refused
  // steps left no trace.
  EXPECT_EQ(qvreg(reg, "export").out, "QVREG 1\n\n[HKLM\\Software]\n");
}

TEST(Qvreg, BadImportReportsTheLineAndChangesNothing) {
  RegSandbox reg;
  ASSERT_EQ(qvreg(reg, "import -", SEED).status, 0);
  // The key and the value "x" before the bad line are well formed, so an import that applied lines
  // as it read them would leave HKLM\A behind. The export below shows that it does not.
  QvregRun r = qvreg(reg, "import -", "QVREG 1\n[HKLM\\A]\n\"x\"=\"1\"\n\"y\"=bogus\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 4: malformed value"), std::string::npos) << r.err;
  EXPECT_EQ(qvreg(reg, "export").out, SEED);
  r = qvreg(reg, "import /nonexistent/file.reg");
  EXPECT_EQ(r.status, 1);
}

// A missing key or value names the hive file that was looked in; the id
// table's keys lie in their own file.
TEST(Qvreg, NotFoundNamesTheFileLookedIn) {
  RegSandbox reg;
  ASSERT_EQ(qvreg(reg, "import -", SEED).status, 0);
  // The expected text includes the file's full path. The one for HKCU depends on the account that
  // runs the test, so its name is asked for instead of written out.
  struct Case {
    std::string args, err;
  } cases[] = {
      {"get 'HKLM\\Software\\Nothing' A",
       "qvreg: get: not found in " + reg.root() + "/local/HKLM.reg (code 2)\n"},
      {"get 'HKLM\\Software\\Quorvane\\SQLHOSTS\\srv1' Nothing",
       "qvreg: get: not found in " + reg.root() + "/local/HKLM.reg (code 2)\n"},
      {"ls 'HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Nothing'",
       "qvreg: ls: not found in " + reg.root() + "/local/shared/HKLM.reg (code 2)\n"},
      {"del 'HKCU\\Software\\Nothing'",
       "qvreg: del: not found in " + reg.root() + "/local/HKCU/" + pw_process_account_name() +
           ".reg (code 2)\n"},
      {"export 'HKLM\\Nothing'",
       "qvreg: export: not found in " + reg.root() + "/local/HKLM.reg (code 2)\n"},
  };
  for (const Case& c : cases) {
    QvregRun r = qvreg(reg, c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

// A key deeper than a hive allows is refused in an import and makes a hive
// file damaged, without crashing.
TEST(Qvreg, DeepKeysAreRefused) {
  RegSandbox reg;
  std::string deep = "k";
  // Gives 100000 one-letter parts, 199999 characters in all. That is more than Linux takes as a
  // single program argument, so the path goes in through standard input or a file.
  for (int i = 1; i < 100000; ++i) deep += "\\k";
  QvregRun r = qvreg(reg, "import -", "QVREG 1\n[HKLM\\" + deep + "]\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qvreg: import: -: line 2: bad key path\n"
                   "qvreg: import: invalid key, name or value (code 87)\n");
  // This set creates the hive file and its folder, which write_file could not do, since opening a
  // stream makes no folders.
  ASSERT_EQ(qvreg(reg, "set 'HKLM\\Software' A sz 1").status, 0);
  // Keys in a hive file are written without their root, so HKLM is missing from the brackets here.
  write_file(reg.root() + "/local/HKLM.reg", "QVREG 1\nboot x\n\n[" + deep + "]\n");
  r = qvreg(reg, "export");
  EXPECT_EQ(r.status, 1);
  // A damaged hive makes the export fail; it is not treated as an empty one.
  EXPECT_EQ(r.err, "qvreg: export: registry file is damaged (code 1009)\n");
}
