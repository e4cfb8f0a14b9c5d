// What the compilers and the registry tool print on standard error.
#pragma once

#include <string>

// Prints "usage: TEXT" and a newline; returns 2, the status of a usage error.
int tool_usage(const std::string& text);
// Prints "PROGRAM: MESSAGE" and a newline; returns status (1: the work failed).
int tool_fail(const char* program, const std::string& message, int status = 1);
