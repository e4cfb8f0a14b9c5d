// Test support: a private registry store for one test.
#include "platform/pw_regsandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"

namespace {

void save_env(const char* name, std::string* old, bool* had) {
  const char* v = std::getenv(name);
  *had = v != nullptr;
  if (v != nullptr) *old = v;
}

void restore_env(const char* name, const std::string& old, bool had) {
  if (had)
    setenv(name, old.c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

RegSandbox::RegSandbox(const std::string& computer_name) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qvreg-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary registry root";
    return;
  }
  root_ = tmpl;
  save_env("QVREG_ROOT", &old_root_, &had_root_);
  save_env("QVPW_COMPUTERNAME", &old_computer_, &had_computer_);
  setenv("QVREG_ROOT", root_.c_str(), 1);
  setenv("QVPW_COMPUTERNAME", computer_name.c_str(), 1);
  pw_reg_flush_cache();
}

RegSandbox::~RegSandbox() {
  pw_reg_flush_cache();
  restore_env("QVREG_ROOT", old_root_, had_root_);
  restore_env("QVPW_COMPUTERNAME", old_computer_, had_computer_);
  if (!root_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
}

uint32_t RegSandbox::seed(const std::string& text) {
  std::string error;
  uint32_t rc = pw_reg_import_text(text, &error);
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
  std::filesystem::path dir = std::filesystem::path(root_) / "remote" / name;
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / "state";
  if (state.empty()) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return;
  }
  std::ofstream(file) << state << "\n";
}

void RegSandbox::seed_minimal(const std::string& server) {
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
