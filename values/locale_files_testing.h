// Test support of the start-up and conversion tests: an installation tree
// holding the locale files a case names, the files the locale library opens
// (seen through its fopen hook), allocations that fail (through its malloc
// hook), conversion objects over test converters, and the environment each
// case starts from.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "locale/zm.h"
#include "values/conversion_testing.h"
#include "values/values_testing.h"

namespace lctest {

namespace fs = std::filesystem;

// Process environment of one case: the locale variables unset, restored at
// the end.
struct saved_environment {
  std::vector<std::pair<std::string, std::string>> saved;
  std::vector<std::string> unset_names;
  saved_environment() {
    static const char* const names[] = {
        "CLIENT_LOCALE", "DB_LOCALE",   "SERVER_LOCALE", "DBNLS",       "DBCODESET", "DBCONNECT",
        "LC_CTYPE",      "LC_COLLATE",  "LC_NUMERIC",    "LC_MONETARY", "LC_TIME",   "LANG",
        "DBLANG",        "LC_MESSAGES", "ZM_ALL",        "DBDATE",      "DBTODAY",   "QUORVANEDIR"};
    for (const char* n : names) {
      if (const char* v = std::getenv(n))
        saved.emplace_back(n, v);
      else
        unset_names.push_back(n);
      if (std::strcmp(n, "QUORVANEDIR") != 0) unsetenv(n);
    }
  }
  ~saved_environment() {
    for (auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
    for (auto& n : unset_names) unsetenv(n.c_str());
  }
};

// What the locale library asks of its fopen and malloc hooks during a case.
struct hook_log {
  std::string zms;                  // the tree's "zms/" directory
  std::vector<std::string> opened;  // paths asked for, from below zms/
  std::string refused_suffix;       // paths ending so do not open
  bool fail_memory_after_conversion_file = false;
  bool failing_memory = false;
};
inline hook_log* hooks = nullptr;

inline FILE* logging_fopen(const char* path, const char* mode) {
  std::string p = path;
  if (hooks != nullptr && p.compare(0, hooks->zms.size(), hooks->zms) == 0) {
    std::string rest = p.substr(hooks->zms.size());
    hooks->opened.push_back(rest);
    if (!hooks->refused_suffix.empty() && rest.size() >= hooks->refused_suffix.size() &&
        rest.compare(rest.size() - hooks->refused_suffix.size(), std::string::npos,
                     hooks->refused_suffix) == 0)
      return nullptr;
    if (hooks->fail_memory_after_conversion_file && rest.compare(0, 4, "cv9/") == 0)
      hooks->failing_memory = true;
  }
  return std::fopen(path, mode);
}

inline void* failing_malloc(size_t n) {
  if (hooks != nullptr && hooks->failing_memory) return nullptr;
  return std::malloc(n);
}

// The files of one directory kind ("lc11/", "cv9/") the locale library
// opened, in order, with the directory dropped; the second try of a missing
// file below the kind without its version ("lc/") is not listed. Setting a
// locale opens one file per category.
inline std::vector<std::string> opened(const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& p : hooks->opened)
    if (p.compare(0, kind.size(), kind) == 0) out.push_back(p.substr(kind.size()));
  return out;
}

// Each case: a fresh start-up over its own installation tree, whose locale
// directory holds the files the case puts there (at first the shipped en_US
// ones); the usual start-up afterwards.
class fixture : public ::testing::Test {
 protected:
  saved_environment* env = nullptr;
  std::string installed;
  std::string tree;
  hook_log log;

  void SetUp() override {
    values_test_reset_locale();
    env = new saved_environment;
    const char* q = std::getenv("QUORVANEDIR");
    installed = q ? q : "";
    char pattern[] = "/tmp/lcfilesXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    tree = pattern;
    // Everything of the installation but the locale files is shared.
    for (const auto& e : fs::directory_iterator(installed)) {
      if (e.path().filename() == "zms") continue;
      fs::create_directory_symlink(e.path(), tree + "/" + e.path().filename().string());
    }
    fs::create_directories(tree + "/zms/lc11");
    for (const auto& e : fs::directory_iterator(installed + "/zms")) {
      if (e.path().filename() == "lc11") continue;
      fs::create_directory_symlink(e.path(), tree + "/zms/" + e.path().filename().string());
    }
    add_locale_file("en_us/0333.lco");
    add_locale_file("en_us/e01c.lco");
    setenv("QUORVANEDIR", tree.c_str(), 1);
    log.zms = tree + "/zms/";
    hooks = &log;
    _zm_setextfunc(nullptr, ZM_EXT_FOPEN, reinterpret_cast<zm_extfunc>(&logging_fopen));
    _zm_setextfunc(nullptr, ZM_EXT_MALLOC, reinterpret_cast<zm_extfunc>(&failing_malloc));
  }
  void TearDown() override {
    log.failing_memory = false;
    values_test_reset_locale();
    locale_hooks_install(1);
    hooks = nullptr;
    delete env;
    fs::remove_all(tree);
    values_test_start_locale();
  }

  // A locale file of the tree, copied from a shipped one (en_US ISO 8859-1
  // unless another file is named).
  void add_locale_file(const std::string& name, const std::string& from = "") {
    fs::path to = tree + "/zms/lc11/" + name;
    fs::create_directories(to.parent_path());
    fs::copy_file(from.empty() ? installed + "/zms/lc11/" + name : from, to,
                  fs::copy_options::overwrite_existing);
  }
  void remove_locale_files() {
    fs::remove_all(tree + "/zms/lc11");
    fs::create_directories(tree + "/zms/lc11");
  }
  std::vector<std::string> locale_files() const { return opened("lc11/"); }
  std::vector<std::string> conversion_files() const { return opened("cv9/"); }
};

}  // namespace lctest
