/*
 * Each function writes one line to standard error and returns the status for its caller to pass
 * on.
 */
#include "tools/tool_report.h"

#include <cstdio>

int tool_usage(const std::string& text) {
  std::fprintf(stderr, "usage: %s\n", text.c_str());
  return 2;
}

int tool_fail(const char* program, const std::string& message, int status) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  return status;
}
