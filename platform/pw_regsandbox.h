// Test support: a private registry store for one test.
//
//   RegSandbox reg;                       // temp root, QVREG_ROOT set
//   reg.seed("QVREG 1\n\n[HKLM\\Software\\X]\n\"A\"=\"1\"\n");
//   EXPECT_EQ(reg.dump("HKLM"), ...);
#pragma once

#include <functional>
#include <string>

class RegSandbox {
 public:
  // Makes a temporary store root and points QVREG_ROOT at it; the computer
  // name (QVPW_COMPUTERNAME) becomes computer_name. Both are restored when the
  // sandbox goes.
  explicit RegSandbox(const std::string& computer_name = "QVTESTHOST");
  ~RegSandbox();
  RegSandbox(const RegSandbox&) = delete;
  RegSandbox& operator=(const RegSandbox&) = delete;

  const std::string& root() const { return root_; }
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
  std::string root_;
  std::string old_root_, old_computer_;
  bool had_root_ = false, had_computer_ = false;
};
