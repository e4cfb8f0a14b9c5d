// Test support: an installation tree whose message files are the build's,
// but for the help texts of numbers 48000 to 48999, which are compiled from a
// source the test gives. The tree is removed at scope end.
//
//   help_tree tree(getenv("QUORVANEDIR"), MSGC_PATH, "@48001 kind=help\n...");
//   if (tree.made) ... QUORVANEDIR=tree.dir ...
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/pw_testing.h"

struct help_tree {
  TempDir temp;
  std::string dir = temp.root;
  bool made = false;

  help_tree(const std::string& installation, const std::string& msgc,
            const std::string& help_source) {
    namespace fs = std::filesystem;
    if (dir.empty()) return;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(installation, ec))
      if (e.path().filename() != "msg") fs::create_directory_symlink(e.path(), link(e), ec);
    const std::string messages = "/msg/en_us/0333";
    fs::create_directories(dir + messages, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(installation + messages, ec))
      if (e.path().filename() != "dbkordh.xmf") fs::create_symlink(e.path(), link(e, messages), ec);
    std::string source = temp.write("help.msg", help_source);
    std::string command =
        msgc + " -o '" + dir + messages + "/dbkordh.xmf' '" + source + "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    made = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  std::string link(const std::filesystem::directory_entry& e, const std::string& sub = "") const {
    return dir + sub + "/" + e.path().filename().string();
  }
};
