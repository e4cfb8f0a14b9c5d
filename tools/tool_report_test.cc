// What the compilers and the registry tool print on standard error, and their
// exit statuses, for a usage error and for a failure of the work.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/pw_testing.h"

namespace {

// err is the complete expected text of standard error, newline included, so an extra line fails
// the case too.
struct report_case {
  const char* program;
  std::string args;  // shell words, run in the test's folder
  std::string err;
  int status;
};

// Gives empty text when the file cannot be opened.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(ToolReport, UsageAndFailureLinesAndStatuses) {
  TempDir dir;
  dir.write("bad.msg", "@x\n");
  dir.write("bad.lms", "nonsense\n");
  dir.write("bad.map", "bad row\n");
  // The child processes inherit this setting, so the qvreg cases work on a registry inside the
  // temporary folder.
  EnvGuard store("QVREG_ROOT", dir.path("registry").c_str());
  // Pasted unquoted into commands that run after a cd, so it has to be an absolute path without
  // spaces.
  const std::string data = TOOLS_DATA;
  // Outputs below /dev/null cannot be created, because /dev/null is not a folder; this holds even
  // for root, whom file permissions would not stop. Two sqlstate_map messages start with the
  // source's path and not the program's name, because its main prints the errors of the reader as
  // they stand.
  const report_case cases[] = {
      {MSGC_PROGRAM, "",
       "usage: msgc -o FILE.xmf SOURCE | msgc --dump FILE.xmf | msgc --names FILE.h SOURCE...\n",
       2},
      {MSGC_PROGRAM, "--dump missing.xmf", "msgc: missing.xmf: cannot be read\n", 1},
      {MSGC_PROGRAM, "-o out.xmf bad.msg", "msgc: bad.msg:1: bad message number 'x'\n", 1},
      {MSGC_PROGRAM, "-o /dev/null/os.xmf " + data + "/messages/os.msg",
       "msgc: /dev/null/os.xmf: cannot be written\n", 1},
      {MSGC_PROGRAM, "--names /dev/null/x.h " + data + "/messages/os.msg",
       "msgc: /dev/null/x.h: cannot be written\n", 1},
      {LMKC_PROGRAM, "",
       "usage: lmkc -o FILE.lmk SOURCE | lmkc --keys SOURCE | lmkc --check-keys FILE SOURCE\n", 2},
      {LMKC_PROGRAM, "--keys bad.lms", "lmkc: bad.lms:1: 'nonsense' outside a menu\n", 1},
      {LMKC_PROGRAM, "--check-keys missing.keys " + data + "/menus/dalvq.lms",
       "lmkc: missing.keys: cannot be read\n", 1},
      {LMKC_PROGRAM, "-o /dev/null/x.lmk " + data + "/menus/dalvq.lms",
       "lmkc: /dev/null/x.lmk: cannot be written\n", 1},
      {ZMLC_PROGRAM, "", "usage: zmlc lco SOURCE [--charmaps DIR] -o OUTPUT\n", 2},
      {ZMLC_PROGRAM, "lco", "usage: zmlc lco SOURCE [--charmaps DIR] -o OUTPUT\n", 2},
      {ZMLC_PROGRAM, "cvo", "usage: zmlc cvo --from CHARMAP|utf-8 --to CHARMAP|utf-8 -o OUTPUT\n",
       2},
      {ZMLC_PROGRAM, "cvo --from utf-8 --to utf-8 -o x", "zmlc: a conversion needs two code sets\n",
       2},
      {ZMLC_PROGRAM, "lco missing.zls -o out", "zmlc: missing.zls: cannot open the source\n", 1},
      {ZMLC_PROGRAM, "lco " + data + "/locale/src/en_US.819.zls -o /dev/null/x",
       "zmlc: /dev/null/x: cannot write the output: Not a directory\n", 1},
      {ZMLC_PROGRAM,
       "cvo --from " + data + "/locale/charmaps/iso8859-1.zcm --to utf-8 -o /dev/null/x",
       "zmlc: /dev/null/x: cannot write the output: Not a directory\n", 1},
      {SQLSTATE_MAP_PROGRAM, "", "usage: sqlstate_map SOURCE OUTPUT\n", 2},
      {SQLSTATE_MAP_PROGRAM, "missing.txt out", "missing.txt: cannot open\n", 1},
      {SQLSTATE_MAP_PROGRAM, "bad.map out", "bad.map:1: expected \"code value SQLSTATE\"\n", 1},
      {SQLSTATE_MAP_PROGRAM, data + "/sqlstate/qtoxmsg.txt /dev/null/x",
       "sqlstate_map: cannot write /dev/null/x\n", 1},
      {QVREG_PROGRAM, "import missing.reg",
       "qvreg: import: cannot read missing.reg: No such file or directory\n", 1},
      {QVREG_PROGRAM, "set 'HKLM\\X' v dword zz", "qvreg: set: bad dword value: zz\n", 2},
  };
  for (const report_case& c : cases) {
    // The redirections belong to the program alone, not to cd. Standard output is dropped, so a
    // message printed there by mistake would be absent from err and fail the comparison. The err
    // file is emptied at each run.
    std::string command = "cd " + dir.root + " && " + c.program + " " + c.args +
                          " >/dev/null 2>" + dir.path("err");
    int status = std::system(command.c_str());
    // The exit status has a meaning only after a normal exit, so the test stops here otherwise.
    // The checks after it let the remaining cases run, and the command in the message tells which
    // one failed.
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << command;
    EXPECT_EQ(slurp(dir.path("err")), c.err) << command;
  }
}
