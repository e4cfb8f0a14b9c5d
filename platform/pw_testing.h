// Test support for every suite (the platform_testing library): temporary
// directories, environment guards, captured descriptors, a private registry
// store, the in-memory console, and the platform layer's test controls.
//
//   TempDir dir;                          // a new directory under $TMPDIR
//   dir.write("sub/a.sql", "select 1;");  // parents made; answers the path
//   EnvGuard path("DBPATH", "/x");        // set (nullptr: unset) until scope end
//   SavedEnvironment env({"LANG"});       // the whole environment back at scope end
//   CapturedFd err(2);                    // err.finish(): what went to descriptor 2
//   RegSandbox reg;                       // a private store, QVREG_ROOT set
//   reg.seed("QVREG 1\n\n[HKLM\\Software\\X]\n\"A\"=\"1\"\n");
//   FakeConsole con;                      // pw_console points at it
//
// Everything a helper makes lies under $TMPDIR (else /tmp) and is removed
// when the helper goes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/pw_console.h"

// ---------------------------------------------------------------------------
// Files and descriptors.

// A private directory removed with everything in it. A directory that cannot
// be made is a test failure (root is then empty).
struct TempDir {
  std::string root;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // root + "/" + relative.
  std::string path(const std::string& relative) const;
  // Writes the bytes exactly, making the parent directories; the path.
  std::string write(const std::string& relative, const std::string& bytes) const;
};

// Collects what is written to a descriptor (1 or 2, say) while it lives; the
// C streams are flushed on the way in and out.
class CapturedFd {
 public:
  explicit CapturedFd(int fd);
  ~CapturedFd();
  CapturedFd(const CapturedFd&) = delete;
  CapturedFd& operator=(const CapturedFd&) = delete;
  // Puts the descriptor back and answers everything written to it meanwhile
  // (the same text on later calls).
  std::string finish();

 private:
  int fd_;
  int saved_ = -1;
  int file_ = -1;
  std::string text_;
};

namespace pwtest {

// The whole file, empty when it cannot be read.
std::string read_file(const std::string& path);

// Runs fn on a new thread and waits for it (per-thread state starts afresh).
template <typename Fn>
void on_fresh_thread(Fn fn) {
  std::thread t(std::move(fn));
  t.join();
}

}  // namespace pwtest

// ---------------------------------------------------------------------------
// The process environment.

// Sets (value null: unsets) one variable and restores it when it goes.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_;
};

// Saves the whole process environment, unsets the names given, and puts the
// saved environment back (and nothing else) when it goes.
class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::initializer_list<const char*> unset = {});
  ~SavedEnvironment();
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;

 private:
  std::vector<std::string> entries_;
};

// ---------------------------------------------------------------------------
// A private registry store for one test.

class RegSandbox {
 public:
  // Makes a temporary store root and points QVREG_ROOT at it; the computer
  // name (QVPW_COMPUTERNAME) becomes computer_name. Both are restored when the
  // sandbox goes.
  explicit RegSandbox(const std::string& computer_name = "QVTESTHOST");
  ~RegSandbox();
  RegSandbox(const RegSandbox&) = delete;
  RegSandbox& operator=(const RegSandbox&) = delete;

  const std::string& root() const { return dir_.root; }
  // Imports a registry text; a failure is a test failure. Returns the code.
  uint32_t seed(const std::string& text);
  // The export text of a hive ("HKLM", "HKCU" or "\\NAME\HKLM") or of a key.
  std::string dump(const std::string& hive = "HKLM");
  // Makes the remote machine's directory; state "down", "deny" or "" (up).
  void machine_state(const std::string& name, const std::string& state);
  // The keys the tool needs to start for a server: its Environment key, the
  // four Security group keys, Users with UIDSeed 100, and Usernames.
  void seed_minimal(const std::string& server);
  // Runs fn in a child process as another user of the tool. With root rights
  // that is nobody in the group nogroup, which owns the id table's directory
  // and file (group-writable, as the installation leaves them); without, this
  // user with the main hive and its directory made read-only meanwhile. The
  // exit status of fn, or 99 when the rights cannot be dropped or the other
  // user cannot reach the store.
  int as_other_user(const std::function<int()>& fn);

 private:
  TempDir dir_;
  EnvGuard root_env_;
  EnvGuard computer_env_;
};

// ---------------------------------------------------------------------------
// The in-memory console in place of the terminal.
//
//   FakeConsole con;
//   con.keys({fake_vk(PW_VK_UP), fake_char('a')});
//   ... draw, refresh, read keys ...
//   EXPECT_EQ(con.log(), "@0,0 SO 'SELECT' SE @5,0 flush");
//
// The log names each operation: open, raw, cooked, title(T), SO, SE, CL,
// @row,column for a cursor placement, a quoted run of the bytes written
// (other than printable ASCII as \xNN), BEL, flush and key (a key event read).

struct fake_console_state {
  // open fails when this is not empty ("-" for "not a terminal").
  std::string open_failure;
  bool raw = false;
  std::string title;
  uint16_t attribute = PW_ATTR_NORMAL;
  int x = 0;
  int y = 0;
  bool scrolled = false;  // a byte was written past the bottom-right cell
  unsigned char text[PW_CONSOLE_ROWS][PW_CONSOLE_COLUMNS];
  uint16_t attributes[PW_CONSOLE_ROWS][PW_CONSOLE_COLUMNS];
  std::string log;
  long bytes_written = 0;
  std::deque<pw_key_event> keys;  // read_event answers -1 when it is empty
  bool interrupt_key_watched = false;  // CTRL-C typed would raise SIGINT
};

class FakeConsole {
 public:
  FakeConsole();
  ~FakeConsole();
  FakeConsole(const FakeConsole&) = delete;
  FakeConsole& operator=(const FakeConsole&) = delete;

  fake_console_state& state();
  void keys(std::initializer_list<pw_key_event> events);
  // The log so far, and a fresh log from here on.
  std::string log() const;
  std::string take_log();
  // One screen row as bytes, and whether a cell shows in standout.
  std::string row(int y) const;
  bool standout(int y, int x) const;

 private:
  const pw_console_ops* saved_;
};

pw_key_event fake_char(char c);
pw_key_event fake_vk(uint16_t virtual_key);
// A key-up event, which the reader skips.
pw_key_event fake_key_up(char c);

// ---------------------------------------------------------------------------
// Test controls of the platform library.

// Forgets the parsed registry hives, so that the next call reads the files.
void pw_test_reg_flush_cache();
// Puts the clock ops in place of the current ones (null: the system's) and
// returns those; the ops must outlive their use.
const pw_clock_ops* pw_test_clock_set(const pw_clock_ops* ops);
// The system's clock with the entries that are not null replaced.
pw_clock_ops pw_test_clock_with(const pw_clock_ops& replaced);
// Puts a clock in place for its lifetime.
class ClockGuard {
 public:
  explicit ClockGuard(const pw_clock_ops* ops) : saved_(pw_test_clock_set(ops)) {}
  ~ClockGuard() { pw_test_clock_set(saved_); }
  ClockGuard(const ClockGuard&) = delete;
  ClockGuard& operator=(const ClockGuard&) = delete;

 private:
  const pw_clock_ops* saved_;
};
