// Test support: a private registry store for one test.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "platform/pw_testing.h"

// Tests get a registry store of their own in a temporary directory, reached through environment
// variables that the member guards set. Texts go in and out through the public import and export
// calls, and a remote machine is imitated by a directory with an optional state file. The registry
// cache outlives a change of root, so it is flushed when the sandbox starts and ends, and on both
// sides of the fork that runs a function as another user.
RegSandbox::RegSandbox(const std::string& computer_name)
    : root_env_("QVREG_ROOT", dir_.root.c_str()),
      computer_env_("QVPW_COMPUTERNAME", computer_name.c_str()) {
  pw_test_reg_flush_cache();
}

// The guards then restore the environment and the directory goes.
RegSandbox::~RegSandbox() { pw_test_reg_flush_cache(); }

uint32_t RegSandbox::seed(const std::string& text) {
  std::string error;
  uint32_t rc = pw_reg_import_text(text, &error);
  // ADD_FAILURE does not stop the test, so the caller also gets the code.
  if (rc != 0) ADD_FAILURE() << "registry seed failed: " << rc << " " << error;
  return rc;
}

std::string RegSandbox::dump(const std::string& hive) {
  std::string out;
  uint32_t rc = pw_reg_export_text(hive.c_str(), &out);
  if (rc != 0) ADD_FAILURE() << "registry dump of " << hive << " failed: " << rc;
  return out;
}

void RegSandbox::machine_state(const std::string& name, const std::string& state) {
  std::filesystem::path dir = std::filesystem::path(dir_.root) / "remote" / name;
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / "state";
  if (state.empty()) {
    // The error_code form does not throw, and an absent state file already means the machine is
    // up.
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return;
  }
  std::ofstream(file) << state << "\n";
}

void RegSandbox::seed_minimal(const std::string& server) {
  // The bracket stays open here, so each use adds its subkey and the closing bracket. Parent keys
  // need no sections, as the import creates them.
  std::string base = "[HKLM\\Software\\Quorvane\\Zentor\\" + server;
  seed("QVREG 1\n\n" + base + "\\Environment]\n" + "\"ZEZEVEVEZIZIVO\"=\"" + server + "\"\n" +
       "\"QUORVANESQLHOSTS\"=\"\"\n"
       "\"Domain Authentication Server\"=\"\"\n\n" +
       base + "\\Security\\QVAAO Group]\n\"Name\"=\"qvaao\"\n\n" + base +
       "\\Security\\QVDBSA Group]\n\"Name\"=\"qvdbsa\"\n\"Domain\"=\"\"\n\n" + base +
       "\\Security\\QVDBSSO Group]\n\"Name\"=\"qvdbsso\"\n\n" + base +
       "\\Security\\QVUSERS Group]\n\"Name\"=\"qvusers\"\n\n" + base +
       "\\Security\\Users]\n\"UIDSeed\"=dword:00000064\n\n" + base +
       "\\Security\\Users\\Usernames]\n");
}

int RegSandbox::as_other_user(const std::function<int()>& fn) {
  const std::string local = dir_.root + "/local", shared = local + "/shared";
  const std::string main_file = local + "/HKLM.reg", table = shared + "/HKLM.reg";
  const bool root = geteuid() == 0;
  std::filesystem::create_directories(shared);
  // Another user must be able to pass through the temporary root to reach the store.
  chmod(dir_.root.c_str(), 0755);
  if (root) {
    for (const std::string& p : {shared, table})
      if (access(p.c_str(), F_OK) == 0 && chown(p.c_str(), 0, 65534) != 0) return 99;
    // The set-group-ID bit makes files created in the directory take its group, so a replaced
    // table stays in the shared group.
    chmod(shared.c_str(), 02775);
    chmod(table.c_str(), 0664);
  } else {
    chmod(main_file.c_str(), 0444);
    // A read-only directory also stops files being created or renamed in it, while shared below it
    // keeps its own rights.
    chmod(local.c_str(), 0555);
  }
  // Buffered output would otherwise be copied into the child and could appear twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Groups are dropped before the user ID, because after setuid the process no longer has the
    // right to change them.
    if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 ||
                 access(dir_.root.c_str(), X_OK) != 0))
      _exit(99);  // no other user, or one that cannot reach the store
    pw_test_reg_flush_cache();
    // Leaves without running destructors or exit handlers, so the child does not remove the
    // parent's temporary directory.
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!root) {
    // Write access must return before the parent uses or removes the store.
    chmod(local.c_str(), 0755);
    chmod(main_file.c_str(), 0644);
  }
  // The child may have changed the files, so the parent must read them again.
  pw_test_reg_flush_cache();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
