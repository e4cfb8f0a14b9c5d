// The tests' communication support module, copied once per test process
// into a private directory, so that it passes the loader's trust check
// whatever the build tree's modes are.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/pw_testing.h"

inline const std::string& csm_test_module() {
  static TempDir dir;
  static const std::string path = [] {
    chmod(dir.root.c_str(), 0700);
    std::string p = dir.write("csm_test_module.so", pwtest::read_file(QV_CSM_TEST_MODULE));
    chmod(p.c_str(), 0644);
    return p;
  }();
  return path;
}
